// What the board and the backlog share: an arrangement (lanes or bands) read from the task
// repository, moves shown at once and put back when their writes fail, and the pending-write
// count that, with the latest-run rule, keeps a load read before a write off the screen.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { TextKey } from '../i18n/translator';
import type { LoadState } from '../screens/loadState';
import { reportFailure } from '../data/reportFailure';
import type { RunSignal } from '../data/slicedRead';
import { useLatestRun } from '../data/useLatestLoad';

export interface MoveWithRollbackOptions<T> {
  /** Reads the arrangement; called again for every load. The signal says when a newer load took its place. */
  read: (signal: RunSignal) => Promise<T>;
  /** What the screen shows: a change of any of these loads with the loading state. */
  scope: readonly unknown[];
  /** A change reloads silently. */
  reloadToken: number;
  /** Runs after every successful write. */
  onWrote: () => void;
  /** Names the screen in the console when a load fails. */
  what: string;
}

export interface MoveWithRollback<T> {
  /** The arrangement on screen; null until the first load. */
  readonly shown: T | null;
  readonly state: LoadState;
  readonly moveError: TextKey | null;
  /** The arrangement as it stands now, also between renders. */
  current(): T | null;
  show(next: T): void;
  setMoveError(error: TextKey | null): void;
  reload(showLoading: boolean): void;
  /**
   * Runs the writes and shows `next` as soon as they call `sent` (their first batch is on its way),
   * on the next frame at the latest; a failure puts back what was shown and says so.
   */
  move(next: T, writes: (sent: () => void) => Promise<void>, failure?: TextKey): Promise<void>;
  /** Runs writes as one pending write without changing the screen first; a failure rejects. */
  write(writes: () => Promise<void>): Promise<void>;
}

const nextFrame = (run: () => void): number =>
  typeof requestAnimationFrame === 'function' ? requestAnimationFrame(run) : Number(setTimeout(run, 16));
const cancelFrame = (frame: number) => {
  if (typeof cancelAnimationFrame === 'function') cancelAnimationFrame(frame);
  else clearTimeout(frame);
};

// How long the reload after a move waits for the root's new reload token.
const kTokenWaitMs = 3000;

const sameScope = (a: readonly unknown[], b: readonly unknown[]) =>
  a.length === b.length && a.every((value, index) => value === b[index]);

export function useMoveWithRollback<T>(options: MoveWithRollbackOptions<T>): MoveWithRollback<T> {
  const { scope, reloadToken, what } = options;
  const [shown, setShown] = useState<T | null>(null);
  const [state, setState] = useState<LoadState>('loading');
  const [moveError, setMoveError] = useState<TextKey | null>(null);
  const shownRef = useRef<T | null>(null);
  const pending = useRef(0);
  const lastScope = useRef<readonly unknown[] | null>(null);
  // The latest callbacks, so that a load started by an older render reads with today's scope.
  const latest = useRef(options);
  useLayoutEffect(() => {
    latest.current = options;
  });

  const show = useCallback((next: T) => {
    shownRef.current = next;
    setShown(next);
  }, []);

  // After a move the root answers `onWrote` with a new reload token, whose load is the one read
  // the move needs: the writes' own reload waits for it (and runs by itself if no token comes).
  const tokenDue = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stopWaitingForToken = () => {
    if (tokenDue.current !== null) clearTimeout(tokenDue.current);
    tokenDue.current = null;
  };

  // Another scope is another arrangement: its loading state shows until it is in.
  useEffect(() => {
    const fresh = lastScope.current === null || !sameScope(lastScope.current, scope);
    lastScope.current = scope;
    stopWaitingForToken();
    if (fresh) setState('loading');
    // The scope is compared by its values; a new array of the same values is no change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [...scope, reloadToken]);

  // A load read before a write is kept off the screen: a write drops it, and one that answers
  // while writes are pending is not shown.
  // The scope as one value that changes only when one of its values does: another scope is
  // another load, which starts over; a new token lets a read in flight finish first.
  const [scopeKey, setScopeKey] = useState<readonly unknown[]>(() => scope);
  if (!sameScope(scopeKey, scope)) setScopeKey(scope);
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const read = useCallback((signal: RunSignal) => latest.current.read(signal), [scopeKey]);
  const loads = useLatestRun(
    read,
    reloadToken,
    (next) => {
      if (pending.current > 0) return;
      show(next);
      setState('loaded');
    },
    (error) => {
      if (pending.current > 0) return;
      reportFailure(`failed to load the ${latest.current.what}`, error);
      setState('error');
    },
    { finishBeforeReload: true },
  );
  const { rerun, drop } = loads;
  const reload = useCallback(
    (showLoading: boolean) => {
      if (showLoading) setState('loading');
      rerun();
    },
    [rerun],
  );

  useEffect(() => stopWaitingForToken, []);

  const wrote = useRef(false);
  const write = useCallback(
    async (writes: () => Promise<void>) => {
      // A load in flight is dropped, and the last write to finish reloads.
      drop();
      pending.current += 1;
      try {
        await writes();
      } finally {
        pending.current -= 1;
        if (pending.current === 0) {
          stopWaitingForToken();
          if (!wrote.current) reload(false);
          else {
            tokenDue.current = setTimeout(() => {
              tokenDue.current = null;
              if (pending.current === 0) reload(false);
            }, kTokenWaitMs);
          }
          wrote.current = false;
        }
      }
    },
    [reload, drop],
  );

  const move = useCallback(
    async (next: T, writes: (sent: () => void) => Promise<void>, failure: TextKey = 'board.moveFailed') => {
      const before = shownRef.current;
      shownRef.current = next;
      // Write first: drawing a big arrangement takes longer than a frame, and the write must not wait
      // for it. The move is drawn once the write is sent, still within the frame of the drop.
      let drawn = false;
      const draw = () => {
        if (drawn) return;
        drawn = true;
        cancelFrame(frame);
        if (shownRef.current !== next) return;
        setShown(next);
        setMoveError(null);
      };
      const frame = nextFrame(draw);
      await write(async () => {
        try {
          await writes(draw);
          draw();
          wrote.current = true;
          latest.current.onWrote();
        } catch (error) {
          reportFailure(`failed to change the ${what}`, error);
          drawn = true;
          cancelFrame(frame);
          if (before !== null) show(before);
          setMoveError(failure);
        }
      });
    },
    [show, write, what],
  );

  const current = useCallback(() => shownRef.current, []);

  return { shown, state, moveError, current, show, setMoveError, reload, move, write };
}
