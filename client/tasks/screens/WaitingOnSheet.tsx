import { useState } from 'react';
import { cutText } from '../../data/text';
import { useTranslator } from '../../i18n/translator';
import { TextBox } from '../../ui';
import { BoardSheet } from './BoardSheet';
import { reportFailure } from '../../data/reportFailure';

export const WAITING_ON_MAX_LENGTH = 120;

export interface WaitingOnSheetProps {
  initialText: string | null;
  onConfirm: (text: string | null) => Promise<unknown>;
  onCancel: () => void;
}

/** Asks what a task moved to Blocked/Waiting waits for; skipping moves it without a text. */
export function WaitingOnSheet({ initialText, onConfirm, onCancel }: WaitingOnSheetProps) {
  const { t } = useTranslator();
  const [text, setText] = useState(cutText(initialText ?? '', WAITING_ON_MAX_LENGTH));
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState(false);
  const trimmed = text.trim();

  const send = async (value: string | null) => {
    setSaving(true);
    setFailed(false);
    try {
      await onConfirm(value);
    } catch (error) {
      reportFailure('failed to save what the task waits on', error);
      setFailed(true);
    } finally {
      setSaving(false);
    }
  };
  const placeholder = t('board.waiting.placeholder');

  return (
    <BoardSheet
      title={t('board.waiting.title')}
      error={failed ? t('board.saveFailed') : null}
      confirmLabel={t('board.waiting.confirm')}
      confirmDisabled={trimmed === '' || saving}
      onConfirm={() => void send(trimmed)}
      secondaryLabel={t('board.waiting.skip')}
      onSecondary={() => void send(null)}
      onDismiss={onCancel}
    >
      <form
        className="waiting-on-form"
        onSubmit={(event) => {
          event.preventDefault();
          if (trimmed !== '' && !saving) void send(trimmed);
        }}
      >
        <TextBox
          value={text}
          onChange={(value) => setText(cutText(value, WAITING_ON_MAX_LENGTH))}
          label={placeholder}
          labelHidden
          placeholder={placeholder}
          inputClassName="ui-input waiting-on-input"
          autoFocus
        />
      </form>
    </BoardSheet>
  );
}
