import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslator } from '../i18n/translator';
import { Button } from '../ui/Button';
import { Notice } from '../ui/Notice';
import { UndoContext, useUndo, type UndoNotifier } from '../ui/undoContext';
import { reportFailure } from '../data/reportFailure';

/** How long an undo notice stays, counted afresh for every notice and every failed restore. */
export const UNDO_TOAST_MS = 5000;

interface UndoNotice {
  readonly id: number;
  readonly message: string;
  readonly restore: () => Promise<unknown>;
  readonly failed: boolean;
}

export { UndoContext, useUndo, type UndoNotifier };

export interface UndoToastProviderProps {
  /** Called after every successful restore. */
  onRestored?: () => void;
  children?: ReactNode;
}

// Text boxes keep Ctrl+Z for their own typing.
function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target instanceof HTMLTextAreaElement) return true;
  return target instanceof HTMLInputElement && !['checkbox', 'radio', 'button', 'submit', 'reset'].includes(target.type);
}

/** Holds the one undo notice of the page. A new notice replaces the one on screen. */
export function UndoToastProvider({ onRestored, children }: UndoToastProviderProps) {
  const { t } = useTranslator();
  const [notice, setNotice] = useState<UndoNotice | null>(null);
  const counter = useRef(0);
  const restoring = useRef(false);
  const latestOnRestored = useRef(onRestored);
  const shown = useRef<UndoNotice | null>(null);

  useEffect(() => {
    latestOnRestored.current = onRestored;
  }, [onRestored]);

  useEffect(() => {
    shown.current = notice;
  }, [notice]);

  const show = useCallback<UndoNotifier>((message, restore) => {
    counter.current += 1;
    setNotice({ id: counter.current, message, restore, failed: false });
  }, []);

  // While the pointer or the focus is on the notice it stays; its time runs afresh once both have left.
  const [held, setHeld] = useState(false);
  const noticeId = notice?.id ?? null;
  useEffect(() => {
    if (noticeId === null || held) return;
    // Removes only the notice it was armed for: a newer one keeps its own time.
    const timer = setTimeout(() => setNotice((now) => (now?.id === noticeId ? null : now)), UNDO_TOAST_MS);
    return () => clearTimeout(timer);
  }, [noticeId, held]);

  const undo = useCallback(async () => {
    const target = shown.current;
    if (target === null || restoring.current) return;
    restoring.current = true;
    try {
      await target.restore();
      setNotice((now) => (now?.id === target.id ? null : now));
      latestOnRestored.current?.();
    } catch (error) {
      reportFailure('failed to undo', error);
      // The notice stays with the same restore to try again, under a new id so that it gets a fresh 5 s.
      counter.current += 1;
      const retryId = counter.current;
      setNotice((now) => (now?.id === target.id ? { ...now, id: retryId, failed: true } : now));
    } finally {
      restoring.current = false;
    }
  }, []);

  // Ctrl+Z (Cmd+Z) outside text boxes undoes the latest notice, without walking to its button.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key.toLowerCase() !== 'z' || !(event.ctrlKey || event.metaKey) || event.shiftKey || event.altKey) return;
      if (shown.current === null || isTextEntry(event.target)) return;
      event.preventDefault();
      void undo();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [undo]);

  return (
    <UndoContext.Provider value={show}>
      {children}
      <Notice wrapperClassName="undo-toast-wrapper" className="undo-toast" noticeKey={notice?.id} onHoldChange={setHeld}>
        {notice ? (
          <>
            <span className="undo-toast-message" dir="auto">
              {notice.failed ? t('board.saveFailed') : notice.message}
            </span>
            <span className="undo-toast-separator" aria-hidden="true">
              ·
            </span>
            <Button variant="text" className="undo-toast-action" onPress={() => void undo()}>
              {t('undo.action')}
            </Button>
          </>
        ) : null}
      </Notice>
    </UndoContext.Provider>
  );
}
