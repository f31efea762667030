import { useEffect, type ReactNode } from 'react';
import { Button } from '../../ui/Button';
import { ModalDialog } from '../../ui/Dialog';
import { ErrorBoundary } from '../../ui/ErrorBoundary';
import { useTranslator } from '../../i18n/translator';

export interface BoardSheetProps {
  title: string;
  description?: string;
  children?: ReactNode;
  error?: string | null;
  /** Absent: no primary button (a sheet whose rows act at once). */
  confirmLabel?: string;
  confirmDisabled?: boolean;
  onConfirm?: () => void;
  secondaryLabel: string;
  onSecondary: () => void;
  onDismiss: () => void;
}

/**
 * The frame of the board's question sheets: modal, not closed by a press outside, Escape
 * anywhere dismisses it. The secondary action comes before the primary one.
 */
export function BoardSheet(props: BoardSheetProps) {
  const { onDismiss } = props;
  const { t } = useTranslator();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onDismiss();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [onDismiss]);

  return (
    <ModalDialog
      label={props.title}
      onClose={onDismiss}
      isKeyboardDismissDisabled
      overlayClassName="ui-modal-overlay board-sheet-overlay"
      className="ui-modal board-sheet"
      dialogClassName="board-sheet-dialog"
    >
      <div className="board-sheet-body">
        <h2 className="board-sheet-title">{props.title}</h2>
        {props.description !== undefined ? <p className="board-sheet-description">{props.description}</p> : null}
        {/* A question that fails to draw leaves the sheet, and its way out, in place. */}
        <ErrorBoundary message={t('shell.dialogError.message')} actionLabel={t('shell.screenError.reload')}>
          {props.children}
        </ErrorBoundary>
        {props.error ? (
          <p role="alert" className="board-sheet-error">
            {props.error}
          </p>
        ) : null}
      </div>
      <div
        className={
          props.confirmLabel === undefined ? 'board-sheet-actions board-sheet-actions-centred' : 'board-sheet-actions'
        }
      >
        <Button variant="secondary" onPress={props.onSecondary}>
          {props.secondaryLabel}
        </Button>
        {props.confirmLabel !== undefined ? (
          <Button variant="primary" isDisabled={props.confirmDisabled} onPress={props.onConfirm}>
            {props.confirmLabel}
          </Button>
        ) : null}
      </div>
    </ModalDialog>
  );
}
