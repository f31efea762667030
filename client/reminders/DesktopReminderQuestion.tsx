// Asked once per computer and account: shall reminders show here, with the window closed too?
import { useRef, useState } from 'react';
import { useTranslator } from '../i18n/translator';
import { Button } from '../ui/Button';
import { ModalDialog } from '../ui/Dialog';
import { BellIcon } from '../ui/icons';

export interface DesktopReminderQuestionProps {
  onAnswer: (yes: boolean) => Promise<void>;
}

export function DesktopReminderQuestion({ onAnswer }: DesktopReminderQuestionProps) {
  const { t } = useTranslator();
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const inFlight = useRef(false);

  const answer = (yes: boolean) => {
    // A second answer while one is being stored is ignored.
    if (inFlight.current) return;
    inFlight.current = true;
    setBusy(true);
    setFailed(false);
    onAnswer(yes).then(
      () => undefined,
      () => {
        inFlight.current = false;
        setBusy(false);
        setFailed(true);
      },
    );
  };

  return (
    <ModalDialog
      label={t('reminder.desktop.question')}
      onClose={() => answer(false)}
      overlayClassName="question-scrim"
      className="question"
      dialogClassName="question-dialog"
    >
      <BellIcon className="question-icon" />
      <h2 className="question-title">{t('reminder.desktop.question')}</h2>
      <p className="question-text">{t('reminder.desktop.body')}</p>
      <p className="question-hint">{t('reminder.desktop.hint')}</p>
      {failed ? (
        <p role="alert" className="question-error">
          {t('board.saveFailed')}
        </p>
      ) : null}
      <div className="question-actions">
        {/* The safe answer has the focus when it opens. */}
        <Button variant="secondary" autoFocus isDisabled={busy} onPress={() => answer(false)}>
          {t('reminder.desktop.notNow')}
        </Button>
        <Button variant="primary" isDisabled={busy} onPress={() => answer(true)}>
          {t('reminder.desktop.yes')}
        </Button>
      </div>
    </ModalDialog>
  );
}
