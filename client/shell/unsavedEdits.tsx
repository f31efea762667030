// Edits that wait on a refused save, as the whole window sees them: a notice above every
// screen, the host told whether any wait (so a close or a quit asks first), and the question
// itself: keep the window open, or quit and lose those words.
import { useEffect, useState } from 'react';
import {
  subscribePendingSaves,
  useWaitingSaves,
  waitingSaves,
  type PendingFailure,
  type WaitingSave,
} from '../data/pendingSaves';
import { emitToHost, listen, stopWhenMade } from '../host';
import type { TextKey } from '../i18n/en';
import { useTranslator } from '../i18n/translator';
import { Button, ModalDialog } from '../ui';

/** The host asks before it ends the program while edits wait. */
export const QUIT_ASKED_EVENT = 'app://quit-asked';
/** The page's answers to the host, and what it tells it beforehand. */
export const EDITS_WAITING_EVENT = 'app://edits-waiting';
export const EDITS_SAVED_EVENT = 'app://edits-saved';
export const QUIT_HELD_EVENT = 'app://quit-held';
export const QUIT_CONFIRMED_EVENT = 'app://quit-confirmed';
export const QUIT_KEPT_EVENT = 'app://quit-kept';

/** The cause the user can mend comes first: it is the one worth naming. */
function causeOf(waiting: readonly WaitingSave[]): PendingFailure | null {
  if (waiting.length === 0) return null;
  const causes = new Set(waiting.map((save) => save.failure));
  if (causes.has('diskFull')) return 'diskFull';
  if (causes.has('readOnly')) return 'readOnly';
  return 'other';
}

const kNoticeKeys: Record<PendingFailure, TextKey> = {
  diskFull: 'shell.unsaved.diskFull',
  readOnly: 'shell.unsaved.readOnly',
  other: 'shell.unsaved.otherFailure',
};

const kQuitKeys: Record<PendingFailure, TextKey> = {
  diskFull: 'shell.quit.diskFull',
  readOnly: 'shell.quit.readOnly',
  other: 'shell.quit.otherFailure',
};

/** Above every screen while an edit waits: why, and that it is saved by itself. */
export function UnsavedEditsNotice() {
  const { t } = useTranslator();
  const cause = causeOf(useWaitingSaves());
  if (cause === null) return null;
  return (
    <div role="status" className="shell-block shell-notice shell-unsaved">
      <span>{t(kNoticeKeys[cause])}</span>
    </div>
  );
}

/** Keeps the host told whether edits wait, and asks the user when the host is about to end. */
export function QuitQuestion() {
  const { t } = useTranslator();
  const waiting = useWaitingSaves();
  const cause = causeOf(waiting);
  const [asking, setAsking] = useState(false);

  useEffect(() => emitToHost(cause === null ? EDITS_SAVED_EVENT : EDITS_WAITING_EVENT), [cause]);
  useEffect(
    () =>
      stopWhenMade(
        listen(QUIT_ASKED_EVENT, () => {
          if (waitingSaves().length === 0) {
            emitToHost(QUIT_CONFIRMED_EVENT);
            return;
          }
          setAsking(true);
          emitToHost(QUIT_HELD_EVENT);
        }),
      ),
    [],
  );
  // Saved while the question was open: nothing is lost any more, so the quit goes ahead.
  useEffect(() => {
    if (!asking) return undefined;
    return subscribePendingSaves(() => {
      if (waitingSaves().length > 0) return;
      setAsking(false);
      emitToHost(QUIT_CONFIRMED_EVENT);
    });
  }, [asking]);

  if (!asking || cause === null) return null;
  const keep = () => {
    setAsking(false);
    emitToHost(QUIT_KEPT_EVENT);
  };
  const quit = () => {
    setAsking(false);
    emitToHost(QUIT_CONFIRMED_EVENT);
  };
  return (
    <ModalDialog
      label={t('shell.quit.title')}
      onClose={keep}
      overlayClassName="question-scrim"
      className="question"
      dialogClassName="question-dialog quit-question"
    >
      <h2 className="question-title">{t('shell.quit.title')}</h2>
      <p className="question-text">{t(kQuitKeys[cause])}</p>
      <div className="question-actions">
        {/* The safe answer has the focus when it opens. */}
        <Button variant="primary" autoFocus onPress={keep}>
          {t('shell.quit.keepOpen')}
        </Button>
        <Button variant="danger" onPress={quit}>
          {t('shell.quit.quit')}
        </Button>
      </div>
    </ModalDialog>
  );
}
