// The project summaries of a screen: loading at mount, silent on a new reload token.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { toLocalDate } from '../data/localDate';
import type { LoadState } from '../tasks/screens/loadState';
import type { ProjectSummary } from '../projects/projectModel';
import { listProjectSummaries } from '../tasks/model/projectSummaries';
import { reportFailure } from '../data/reportFailure';

/** Loads with the loading state at mount and on `reload(true)`; a new reload token reloads silently. */
export function useProjectSummaries(adapter: DatabaseAdapter, reloadToken: number | undefined) {
  const [summaries, setSummaries] = useState<readonly ProjectSummary[]>([]);
  const [state, setState] = useState<LoadState>('loading');
  const request = useRef(0);
  const load = useCallback(
    (showLoading: boolean) => {
      const mine = ++request.current;
      if (showLoading) setState('loading');
      listProjectSummaries(adapter, toLocalDate(new Date())).then(
        (rows) => {
          if (mine !== request.current) return;
          setSummaries(rows);
          setState('loaded');
        },
        (error: unknown) => {
          if (mine !== request.current) return;
          reportFailure('failed to load the projects', error);
          setState('error');
        },
      );
    },
    [adapter],
  );
  const first = useRef(true);
  useEffect(() => {
    load(first.current);
    first.current = false;
  }, [load, reloadToken]);
  return { summaries, state, reload: load };
}
