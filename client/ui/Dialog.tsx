import { useLayoutEffect, useRef, type CSSProperties, type ReactNode } from 'react';
import { Dialog as AriaDialog, Modal, ModalOverlay } from 'react-aria-components';

export interface ModalDialogProps {
  /** The dialog's accessible name. */
  label: string;
  onClose: () => void;
  /** A press on the backdrop closes it too; Escape always does. */
  isDismissable?: boolean;
  /** Escape is left to an element inside (a sheet of its own, say). */
  isKeyboardDismissDisabled?: boolean;
  overlayClassName?: string;
  className?: string;
  dialogClassName?: string;
  /** Places the dialog (a drop-down under its button, say). */
  style?: CSSProperties;
  /** When given, a scrim button with this name lies behind the dialog and closes it. */
  scrimLabel?: string;
  scrimClassName?: string;
  children: ReactNode;
}

/**
 * A modal dialog above the page: the rest of the page is hidden from assistive technology,
 * focus stays inside while it is open and goes back where it was when it closes.
 * Render it while it is open.
 */
export function ModalDialog(props: ModalDialogProps) {
  const dialogRef = useRef<HTMLElement>(null);
  // The kit's dialog hides the outside from assistive technology; aria-modal says so as well,
  // for readers that look at the dialog alone.
  useLayoutEffect(() => {
    dialogRef.current?.setAttribute('aria-modal', 'true');
  });
  return (
    <ModalOverlay
      isOpen
      onOpenChange={(open) => {
        if (!open) props.onClose();
      }}
      isDismissable={props.isDismissable ?? false}
      isKeyboardDismissDisabled={props.isKeyboardDismissDisabled}
      className={props.overlayClassName ?? 'ui-modal-overlay'}
    >
      {props.scrimLabel !== undefined ? (
        <button
          type="button"
          className={props.scrimClassName ?? 'ui-scrim'}
          aria-label={props.scrimLabel}
          onClick={props.onClose}
        />
      ) : null}
      <Modal className={props.className ?? 'ui-modal'} style={props.style}>
        <AriaDialog ref={dialogRef} aria-label={props.label} className={props.dialogClassName ?? 'ui-dialog'}>
          {props.children}
        </AriaDialog>
      </Modal>
    </ModalOverlay>
  );
}

export interface BottomSheetProps extends Omit<ModalDialogProps, 'overlayClassName' | 'className'> {
  /** The sheet's heading, shown under the grab bar. */
  title?: string;
  className?: string;
}

/**
 * A modal sheet fixed to the bottom edge (a drop-down or a panel on wide screens, by the
 * caller's classes), over a scrim that closes it.
 */
export function BottomSheet({ title, className, children, ...rest }: BottomSheetProps) {
  return (
    <ModalDialog
      {...rest}
      isDismissable={rest.isDismissable ?? true}
      overlayClassName="ui-sheet-overlay"
      className={['ui-sheet', className].filter(Boolean).join(' ')}
    >
      <div className="ui-sheet-grab" aria-hidden="true" />
      {title !== undefined ? <h2 className="ui-sheet-title">{title}</h2> : null}
      {children}
    </ModalDialog>
  );
}
