// The one rule of every screen's load: only the latest request's answer counts.
import { useCallback, useEffect, useState } from 'react';
import { reportFailure } from './reportFailure';

export interface LatestLoad<T> {
  /** Null until the first answer. */
  readonly value: T | null;
  readonly failed: boolean;
  readonly retry: () => void;
}

/**
 * Runs `load` again whenever it or the reload token changes, or on `retry`. Only the latest
 * request's answer counts (an earlier one, or one after unmount, is dropped), and a failure
 * keeps what was loaded and is logged with `failureText`.
 */
export function useLatestLoad<T>(load: () => Promise<T>, reloadToken: number, failureText: string): LatestLoad<T> {
  const [value, setValue] = useState<T | null>(null);
  const [failed, setFailed] = useState(false);
  const [retries, setRetries] = useState(0);
  useEffect(() => {
    let cancelled = false;
    load().then(
      (next) => {
        if (cancelled) return;
        setValue(next);
        setFailed(false);
      },
      (error: unknown) => {
        if (cancelled) return;
        reportFailure(failureText, error);
        setFailed(true);
      },
    );
    return () => {
      cancelled = true;
    };
  }, [load, reloadToken, retries, failureText]);
  const retry = useCallback(() => setRetries((n) => n + 1), []);
  return { value, failed, retry };
}
