import { useCallback, useEffect, useState } from 'react';
import type { TextKey } from '../i18n/translator';
import { useTranslator } from '../i18n/translator';
import { Button } from '../ui/Button';
import { reportFailure } from '../data/reportFailure';

/** The three states of a screen that loads its rows; a screen starts in `loading`. */
export type LoadState = 'loading' | 'loaded' | 'error';

export interface LoadErrorViewProps {
  onReload: () => void;
  messageKey?: TextKey;
  actionKey?: TextKey;
}

/** A failed load: the message and a reload action. */
export function LoadErrorView({
  onReload,
  messageKey = 'taskList.error.heading',
  actionKey = 'taskList.error.reload',
}: LoadErrorViewProps) {
  const { t } = useTranslator();
  return (
    <div role="alert" className="load-error">
      <p>{t(messageKey)}</p>
      <Button variant="secondary" onPress={onReload}>
        {t(actionKey)}
      </Button>
    </div>
  );
}

/** A load in progress: a spinner and its text. */
export function LoadingView() {
  const { t } = useTranslator();
  const text = t('taskList.loading');
  return (
    <div role="status" aria-label={text} className="loading-view">
      <span className="loading-spinner" aria-hidden="true" />
      <span>{text}</span>
    </div>
  );
}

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
