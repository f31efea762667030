// The one rule of every screen's load: only the latest request's answer counts.
import { useCallback, useEffect, useRef, useState } from 'react';
import { reportFailure } from './reportFailure';

/** A load, or null while there is nothing to load yet (the database not ready, nothing picked). */
export type Load<T> = (() => Promise<T>) | null;

export interface LatestLoad<T> {
  /** Null until the first answer. */
  readonly value: T | null;
  readonly failed: boolean;
  readonly retry: () => void;
}

/**
 * The rule underneath: runs `load` again whenever it or the reload token changes, or on the
 * answered `rerun`. Only the latest run's answer or failure reaches the handlers; one that arrives
 * after a newer run or unmount is dropped. The handlers are read when the answer arrives, so a
 * new handler starts no new run.
 */
export function useLatestRun<T>(
  load: Load<T>,
  reloadToken: unknown,
  onValue: (value: T) => void,
  onFailure: (error: unknown) => void,
): () => void {
  const [runs, setRuns] = useState(0);
  const handlers = useRef({ onValue, onFailure });
  useEffect(() => {
    handlers.current = { onValue, onFailure };
  });
  useEffect(() => {
    if (load === null) return;
    let cancelled = false;
    load().then(
      (next) => {
        if (!cancelled) handlers.current.onValue(next);
      },
      (error: unknown) => {
        if (!cancelled) handlers.current.onFailure(error);
      },
    );
    return () => {
      cancelled = true;
    };
  }, [load, reloadToken, runs]);
  return useCallback(() => setRuns((n) => n + 1), []);
}

/**
 * Runs `load` again whenever it or the reload token changes, or on `retry`. Only the latest
 * request's answer counts (an earlier one, or one after unmount, is dropped), and a failure
 * keeps what was loaded and is logged with `failureText`. A null `load` keeps what is shown.
 */
export function useLatestLoad<T>(load: Load<T>, reloadToken: number, failureText: string): LatestLoad<T> {
  const [value, setValue] = useState<T | null>(null);
  const [failed, setFailed] = useState(false);
  const retry = useLatestRun(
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
