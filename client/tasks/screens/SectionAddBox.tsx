// The box under the checklist and the comments that adds a step or posts a comment: Enter or the
// button sends the trimmed text, one send at a time, and the box empties once it went through.
import { useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { MAX_TEXT_LENGTH } from '../../changelog/limits';
import { Button, isCommitEnter } from '../../ui';

export interface SectionAddBoxProps {
  readonly className: string;
  readonly placeholder: string;
  readonly ariaLabel: string;
  readonly buttonAriaLabel?: string;
  readonly buttonContent: ReactNode;
  /** Sends the text; resolves to whether it went through. */
  readonly onSend: (text: string) => Promise<boolean> | boolean;
}

export function SectionAddBox(props: SectionAddBoxProps) {
  const [text, setText] = useState('');
  const sending = useRef(false);
  const [sendingShown, setSendingShown] = useState(false);

  const send = async () => {
    const next = text.trim();
    if (next === '' || sending.current) return;
    sending.current = true;
    setSendingShown(true);
    if (await props.onSend(next)) setText('');
    sending.current = false;
    setSendingShown(false);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (isCommitEnter(event)) {
      event.preventDefault();
      void send();
    }
  };

  return (
    <div className={props.className}>
      <input
        className="ui-input"
        dir="auto"
        value={text}
        maxLength={MAX_TEXT_LENGTH}
        placeholder={props.placeholder}
        aria-label={props.ariaLabel}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={onKeyDown}
      />
      <Button variant="secondary" isDisabled={sendingShown} aria-label={props.buttonAriaLabel} onPress={() => void send()}>
        {props.buttonContent}
      </Button>
    </div>
  );
}
