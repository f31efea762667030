// The page's path decides whether the reminder probe shows instead of the shell. The host answers
// every path with the page, so a reload at the probe's path opens the probe again.
import { useCallback, useState } from 'react';
import { REMINDER_PROBE_PATH } from '../reminders/reminderProbe';

export interface ProbePath {
  readonly shown: boolean;
  open(): void;
  close(): void;
}

export function useProbePath(): ProbePath {
  const [path, setPath] = useState(() => window.location.pathname);
  const go = useCallback((next: string) => {
    window.history.pushState(null, '', next);
    setPath(next);
  }, []);
  const open = useCallback(() => go(REMINDER_PROBE_PATH), [go]);
  const close = useCallback(() => go('/'), [go]);
  return { shown: path === REMINDER_PROBE_PATH, open, close };
}
