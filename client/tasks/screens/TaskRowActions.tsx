import { useEffect, useRef, type KeyboardEvent } from 'react';
import { useTranslator } from '../../i18n/translator';
import { MoreIcon } from '../../ui/icons';

export interface TaskRowActionsProps {
  taskTitle: string;
  onEdit: () => void;
  onDelete: () => void;
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

/**
 * The "more" menu of a task row: a bottom sheet on the phone, a drop-down from 768 px (the
 * style sheet decides). The caller owns the open state, so a right click can open it too.
 */
export function TaskRowActions({ taskTitle, onEdit, onDelete, open, onOpenChange }: TaskRowActionsProps) {
  const { t, tFormat } = useTranslator();
  const trigger = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (open) menu.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
  }, [open]);

  const close = (refocus: boolean) => {
    onOpenChange(false);
    if (refocus) trigger.current?.focus();
  };
  const choose = (action: () => void) => {
    close(false);
    action();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape') {
      event.stopPropagation();
      close(true);
      return;
    }
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const items = [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    const step = event.key === 'ArrowDown' ? 1 : -1;
    items[(at + step + items.length) % items.length]?.focus();
  };

  return (
    <div className={open ? 'task-row-actions is-open' : 'task-row-actions'}>
      <button
        ref={trigger}
        type="button"
        className="task-row-actions-trigger"
        aria-label={tFormat('taskList.row.actionsAriaLabel', { title: taskTitle })}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={(event) => {
          event.stopPropagation();
          onOpenChange(!open);
        }}
      >
        <MoreIcon />
      </button>
      {open ? (
        <>
          <div
            className="task-row-actions-scrim"
            aria-hidden="true"
            onMouseDown={(event) => {
              event.stopPropagation();
              close(false);
            }}
            onClick={(event) => event.stopPropagation()}
          />
          <div
            ref={menu}
            role="menu"
            aria-label={t('taskList.row.actionsSheetAriaLabel')}
            className="task-row-actions-menu"
            onKeyDown={onKeyDown}
            onClick={(event) => event.stopPropagation()}
          >
            <span className="task-row-actions-grabber" aria-hidden="true" />
            <p className="task-row-actions-title" dir="auto">
              {taskTitle}
            </p>
            <button type="button" role="menuitem" className="task-row-actions-item" onClick={() => choose(onEdit)}>
              {t('taskList.row.editAction')}
            </button>
            <button
              type="button"
              role="menuitem"
              className="task-row-actions-item is-danger"
              onClick={() => choose(onDelete)}
            >
              {t('taskList.row.deleteAction')}
            </button>
            <button
              type="button"
              role="menuitem"
              className="task-row-actions-item task-row-actions-cancel"
              onClick={() => close(true)}
            >
              {t('app.cancel')}
            </button>
          </div>
        </>
      ) : null}
    </div>
  );
}
