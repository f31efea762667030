// What the checklist and the comments share: their list, loaded again after every write and on
// demand, dropping answers that arrive late; one wrapper for their writes, and their delete with undo.
import { useCallback, useMemo, useState } from 'react';
import { useUndo } from '../../ui/undoContext';
import { reportFailure } from '../../data/reportFailure';
import { useLatestRun } from '../../data/useLatestLoad';

export interface SectionList<T> {
  /** Null until the first answer. */
  readonly items: readonly T[] | null;
  readonly setItems: (items: readonly T[]) => void;
  readonly loadFailed: boolean;
  readonly writeFailed: boolean;
  readonly retry: () => void;
  /** Runs a write: on success clears the error and reports it; either way reloads. Resolves to success. */
  readonly write: (run: () => Promise<unknown>) => Promise<boolean>;
  /** Runs a delete as a write and, once it went through, offers `restore` on the undo notice. */
  readonly remove: (run: () => Promise<unknown>, message: string, restore: () => Promise<unknown>) => Promise<void>;
}

export function useSectionList<T>(
  load: (() => Promise<readonly T[]>) | null,
  reloadToken: number | undefined,
  onWrote: (() => void) | undefined,
  /** Items already read for the first draw; the first load still runs and replaces them. */
  initialItems: readonly T[] | null = null,
): SectionList<T> {
  const [items, setItems] = useState<readonly T[] | null>(initialItems);
  const [loadFailed, setLoadFailed] = useState(false);
  const [writeFailed, setWriteFailed] = useState(false);
  const [writes, setWrites] = useState(0);
  const [retries, setRetries] = useState(0);

  useLatestRun(
    load,
    useMemo(() => [reloadToken, writes, retries], [reloadToken, writes, retries]),
    (rows) => {
      setItems(rows);
      setLoadFailed(false);
    },
    (error) => {
      reportFailure('failed to load a task section', error);
      setLoadFailed(true);
    },
  );

  const write = useCallback(
    async (run: () => Promise<unknown>) => {
      let ok = false;
      try {
        await run();
        ok = true;
        setWriteFailed(false);
        onWrote?.();
      } catch (error) {
        reportFailure('failed to save a task section', error);
        setWriteFailed(true);
      }
      setWrites((n) => n + 1);
      return ok;
    },
    [onWrote],
  );

  const undo = useUndo();
  const remove = useCallback(
    async (run: () => Promise<unknown>, message: string, restore: () => Promise<unknown>) => {
      if (await write(run)) undo(message, restore);
    },
    [write, undo],
  );

  return { items, setItems, loadFailed, writeFailed, retry: () => setRetries((n) => n + 1), write, remove };
}
