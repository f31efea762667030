// The project summaries of a screen: loading at mount, silent on a new reload token.
import { useCallback, useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { toLocalDate } from '../data/localDate';
import type { LoadState } from '../screens/loadState';
import type { ProjectSummary } from '../projects/projectModel';
import { listProjectSummaries } from '../tasks/model/projectSummaries';
import { reportFailure } from '../data/reportFailure';
import { useLatestRun } from '../data/useLatestLoad';

/** Loads with the loading state at mount and on `reload(true)`; a new reload token reloads silently. */
export function useProjectSummaries(adapter: DatabaseAdapter, reloadToken: number | undefined) {
  const [summaries, setSummaries] = useState<readonly ProjectSummary[]>([]);
  const [state, setState] = useState<LoadState>('loading');
  const load = useCallback(() => listProjectSummaries(adapter, toLocalDate(new Date())), [adapter]);
  const { rerun } = useLatestRun(
    load,
    reloadToken,
    (rows) => {
      setSummaries(rows);
      setState('loaded');
    },
    (error) => {
      reportFailure('failed to load the projects', error);
      setState('error');
    },
  );
  const reload = useCallback(
    (showLoading: boolean) => {
      if (showLoading) setState('loading');
      rerun();
    },
    [rerun],
  );
  return { summaries, state, reload };
}
