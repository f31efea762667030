// The shell's moves that do more than dispatch one action: opening a task reads it first, and
// opening a section may put its screen back at its start.
import { useCallback, useLayoutEffect, useRef, type Dispatch } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { reportFailure } from '../data/reportFailure';
import type { TextKey } from '../i18n/translator';
import { readChecklistAhead } from '../tasks/model/checklistReadAhead';
import { loadTaskForEdit } from '../tasks/model/taskRepository';
import type { Project } from '../workspaces/workspaceStore';
import type { ProbePath } from './probePath';
import type { NavigationAction } from './route';
import type { CalendarControls } from './shellHead';
import type { TodayState } from './useTodayState';

/**
 * Opens a task in the editor, read fresh: one deleted meanwhile (here or on another device) shows
 * the notice instead. Its checklist is read at once beside it, and the editor opens with it.
 */
export function useOpenTask(
  adapter: DatabaseAdapter,
  go: Dispatch<NavigationAction>,
  setNotice: (notice: TextKey | null) => void,
  reloadToken: number,
): (id: string) => void {
  const token = useRef(reloadToken);
  useLayoutEffect(() => {
    token.current = reloadToken;
  });
  return useCallback(
    (id: string) => {
      const task = loadTaskForEdit(adapter, id);
      const steps = readChecklistAhead(adapter, id, token.current);
      Promise.all([task, steps]).then(
        ([task]) => {
          if (task) go({ type: 'editTask', task });
          else setNotice('NOT_FOUND');
        },
        (error: unknown) => reportFailure('failed to open task', error),
      );
    },
    [adapter, go, setNotice],
  );
}

export interface SectionMoves {
  /** Only a project the shell knows opens. */
  readonly openProject: (id: string) => void;
  /** The calendar opens on the week of today. */
  readonly openCalendar: () => void;
  /** Today opens with the clock read again. */
  readonly openToday: () => void;
  readonly probe: ProbePath;
}

export function sectionMoves(
  go: Dispatch<NavigationAction>,
  projects: readonly Project[],
  calendar: CalendarControls,
  today: TodayState,
  probe: ProbePath,
): SectionMoves {
  return {
    openProject: (id) => {
      if (projects.some((project) => project.id === id)) go({ type: 'openProject', projectId: id });
    },
    openCalendar: () => {
      go({ type: 'openSection', section: 'calendar' });
      calendar.reset();
    },
    openToday: () => {
      go({ type: 'openSection', section: 'today' });
      today.refreshNow();
    },
    // "Back to tasks" shows the tasks, also after a start at the probe's path.
    probe: {
      ...probe,
      close: () => {
        probe.close();
        go({ type: 'openSection', section: 'tasks' });
      },
    },
  };
}
