// The one rule of every screen's load: only the latest request's answer counts.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { reportFailure } from './reportFailure';
import type { RunSignal } from './slicedRead';

/**
 * A load, or null while there is nothing to load yet (the database not ready, nothing picked). The
 * signal tells a long load that a newer run took its place, so that it can stop early.
 */
export type Load<T> = ((signal: RunSignal) => Promise<T>) | null;

export interface LatestLoad<T> {
  /** Null until the first answer. */
  readonly value: T | null;
  readonly failed: boolean;
  readonly retry: () => void;
}

export interface LatestRun {
  /** Runs the load again at once. */
  readonly rerun: () => void;
  /** Drops the answer of the run in flight (a write that makes it stale started). */
  readonly drop: () => void;
}

export interface LatestRunOptions {
  /**
   * A new reload token (the same load) lets the run in flight finish and answer, and runs once
   * more after it, rather than starting over: a long read restarted by every write of a pull would
   * answer only after the last one.
   */
  readonly finishBeforeReload?: boolean;
}

/**
 * The rule underneath: runs `load` again whenever it or the reload token changes, or on `rerun`.
 * Only the latest run's answer or failure reaches the handlers; one that arrives after a newer
 * run, a `drop` or unmount is dropped. The handlers are read when the answer arrives, so a new
 * handler starts no new run.
 */
export function useLatestRun<T>(
  load: Load<T>,
  reloadToken: unknown,
  onValue: (value: T) => void,
  onFailure: (error: unknown) => void,
  { finishBeforeReload = false }: LatestRunOptions = {},
): LatestRun {
  const latest = useRef({ load, onValue, onFailure });
  useLayoutEffect(() => {
    latest.current = { load, onValue, onFailure };
  });
  const runNumber = useRef(0);
  // The run in flight, and whether a reload token came while it ran.
  const running = useRef<number | null>(null);
  const again = useRef(false);
  const lastLoad = useRef<Load<T> | undefined>(undefined);
  const start = useCallback((run: (signal: RunSignal) => Promise<T>) => {
    runNumber.current += 1;
    const mine = runNumber.current;
    running.current = mine;
    again.current = false;
    const answered = (deliver: () => void) => {
      if (mine !== runNumber.current) return;
      running.current = null;
      deliver();
      const current = latest.current.load;
      if (again.current && current !== null) startRef.current(current);
    };
    run({ superseded: () => mine !== runNumber.current }).then(
      (next) => answered(() => latest.current.onValue(next)),
      (error: unknown) => answered(() => latest.current.onFailure(error)),
    );
  }, []);
  const startRef = useRef(start);
  useEffect(() => {
    const sameLoad = lastLoad.current === load;
    lastLoad.current = load;
    if (load === null) {
      runNumber.current += 1;
      running.current = null;
      return;
    }
    if (finishBeforeReload && sameLoad && running.current !== null) {
      again.current = true;
      return;
    }
    start(load);
  }, [load, reloadToken, start, finishBeforeReload]);
  useEffect(
    () => () => {
      runNumber.current += 1;
      running.current = null;
      lastLoad.current = undefined;
    },
    [],
  );
  const rerun = useCallback(() => {
    const { load: current } = latest.current;
    if (current !== null) start(current);
  }, [start]);
  const drop = useCallback(() => {
    runNumber.current += 1;
    running.current = null;
  }, []);
  return useMemo(() => ({ rerun, drop }), [rerun, drop]);
}

/**
 * Runs `load` again whenever it or the reload token changes, or on `retry`. Only the latest
 * request's answer counts (an earlier one, or one after unmount, is dropped), and a failure
 * keeps what was loaded and is logged with `failureText`. A null `load` keeps what is shown.
 */
export function useLatestLoad<T>(load: Load<T>, reloadToken: number, failureText: string): LatestLoad<T> {
  const [value, setValue] = useState<T | null>(null);
  const [failed, setFailed] = useState(false);
  const { rerun: retry } = useLatestRun(
    load,
    reloadToken,
    (next) => {
      setValue(next);
      setFailed(false);
    },
    (error) => {
      reportFailure(failureText, error);
      setFailed(true);
    },
  );
  return { value, failed, retry };
}
