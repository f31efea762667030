// The brainstorm as stored: its load, and the writes the board makes, shown at once and put back
// on failure (optimistic) or shown with the reload (adds); one reload follows the last write in
// flight, and a load that a write overtook is dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { reportFailure } from '../data/reportFailure';
import { useLatestRun } from '../data/useLatestLoad';
import type { LoadState } from '../screens/loadState';
import { loadBrainstormBoard, type BrainstormBoard } from './brainstormRepository';

export function useStoredBrainstorm(options: {
  readonly adapter: DatabaseAdapter;
  readonly brainstormId: string;
  readonly reloadToken: unknown;
  readonly onWrote: () => void;
}) {
  const { adapter, brainstormId } = options;
  const [board, setBoardState] = useState<BrainstormBoard | null>(null);
  const [state, setState] = useState<LoadState>('loading');
  const [moveError, setMoveError] = useState<string | null>(null);
  const latest = useRef<BrainstormBoard | null>(null);
  const inFlight = useRef(0);
  const onWrote = useRef(options.onWrote);
  useEffect(() => {
    onWrote.current = options.onWrote;
  });

  const setBoard = (next: BrainstormBoard | null) => {
    latest.current = next;
    setBoardState(next);
  };

  const read = useCallback(() => loadBrainstormBoard(adapter, brainstormId), [adapter, brainstormId]);
  // A new adapter or brainstorm starts over with the loading state; a new token reloads in place.
  const shown = useRef<typeof read | null>(null);
  useEffect(() => {
    if (shown.current === read) return;
    shown.current = read;
    setBoard(null);
    setState('loading');
  }, [read]);
  // A load read before a write is kept off the screen: a write drops it, and one that answers
  // while writes are in flight is not shown.
  const { rerun, drop } = useLatestRun(
    read,
    options.reloadToken,
    (loaded) => {
      if (inFlight.current > 0) return;
      if (loaded === null) {
        setState('error');
        return;
      }
      setBoard(loaded);
      setState('loaded');
    },
    (error) => {
      reportFailure('failed to load the brainstorm', error);
      setState('error');
    },
  );

  const settle = () => {
    inFlight.current -= 1;
    if (inFlight.current === 0) rerun();
  };

  // Shows the change at once and puts the board back if the write fails.
  const optimistic = (
    change: (was: BrainstormBoard) => BrainstormBoard,
    write: (was: BrainstormBoard) => Promise<void>,
    failureText: string | null,
    after?: () => void,
  ) => {
    const was = latest.current;
    if (was === null) return;
    drop();
    inFlight.current += 1;
    setBoard(change(was));
    setMoveError(null);
    write(was).then(
      () => {
        after?.();
        onWrote.current();
        settle();
      },
      (error: unknown) => {
        reportFailure('failed to save the brainstorm', error);
        setBoard(was);
        setMoveError(failureText);
        settle();
      },
    );
  };

  // Adds are not shown ahead of the write: the new card or lane comes with the reload.
  const notOptimistic = (write: (was: BrainstormBoard) => Promise<unknown>) => {
    const was = latest.current;
    if (was === null) return;
    drop();
    inFlight.current += 1;
    write(was).then(
      () => {
        onWrote.current();
        settle();
      },
      (error: unknown) => {
        reportFailure('failed to add to the brainstorm', error);
        settle();
      },
    );
  };

  // Loads again with the loading state shown meanwhile.
  const reload = () => {
    setState('loading');
    rerun();
  };

  return { board, state, moveError, latest, onWrote, reload, optimistic, notOptimistic };
}
