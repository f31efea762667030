import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslator } from '../i18n/translator';
import { Button } from './Button';
import { Notice } from './Notice';

/** How long an undo notice stays, counted afresh for every notice and every failed restore. */
export const UNDO_TOAST_MS = 5000;

/** Shows the undo notice: the message, and what Undo runs. */
export type UndoNotifier = (message: string, restore: () => Promise<unknown>) => void;

interface UndoNotice {
  readonly id: number;
  readonly message: string;
  readonly restore: () => Promise<unknown>;
  readonly failed: boolean;
}

// Outside a provider there is nothing to show the notice on, so it does nothing.
export const UndoContext = createContext<UndoNotifier>(() => {});

export function useUndo(): UndoNotifier {
  return useContext(UndoContext);
}

export interface UndoToastProviderProps {
  /** Called after every successful restore. */
  onRestored?: () => void;
  children?: ReactNode;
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

  const noticeId = notice?.id ?? null;
  useEffect(() => {
    if (noticeId === null) return;
    // Removes only the notice it was armed for: a newer one keeps its own time.
    const timer = setTimeout(() => setNotice((now) => (now?.id === noticeId ? null : now)), UNDO_TOAST_MS);
    return () => clearTimeout(timer);
  }, [noticeId]);

  const undo = async () => {
    const target = shown.current;
    if (target === null || restoring.current) return;
    restoring.current = true;
    try {
      await target.restore();
      setNotice((now) => (now?.id === target.id ? null : now));
      latestOnRestored.current?.();
    } catch {
      // The notice stays with the same restore to try again, under a new id so that it gets a fresh 5 s.
      counter.current += 1;
      const retryId = counter.current;
      setNotice((now) => (now?.id === target.id ? { ...now, id: retryId, failed: true } : now));
    } finally {
      restoring.current = false;
    }
  };

  return (
    <UndoContext.Provider value={show}>
      {children}
      <Notice wrapperClassName="undo-toast-wrapper" className="undo-toast" noticeKey={notice?.id}>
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
