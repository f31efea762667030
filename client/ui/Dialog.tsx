import type { ReactNode } from 'react';
import { Dialog, Heading, Modal, ModalOverlay } from 'react-aria-components';

export interface ModalDialogProps {
  isOpen: boolean;
  /** Called with false when the user dismisses the dialog (Escape, or outside when allowed). */
  onOpenChange: (isOpen: boolean) => void;
  /** Shown as the dialog's heading and used as its name. */
  title?: string;
  /** Names the dialog when it has no visible title. */
  ariaLabel?: string;
  /** Whether a press outside closes it; Escape always does. */
  closeOnOutsidePress?: boolean;
  className?: string;
  children: ReactNode;
}

/** A modal popup: the rest of the page is inert while it is open; focus returns on close. */
export function ModalDialog(props: ModalDialogProps) {
  return (
    <ModalOverlay
      isOpen={props.isOpen}
      onOpenChange={props.onOpenChange}
      isDismissable={props.closeOnOutsidePress ?? false}
      className="ui-modal-overlay"
    >
      <Modal className="ui-modal">
        <Dialog
          aria-label={props.title ? undefined : props.ariaLabel}
          className={['ui-dialog', props.className].filter(Boolean).join(' ')}
        >
          {props.title ? (
            <Heading slot="title" className="ui-dialog-title">
              {props.title}
            </Heading>
          ) : null}
          {props.children}
        </Dialog>
      </Modal>
    </ModalOverlay>
  );
}
