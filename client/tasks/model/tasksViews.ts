import type { TextKey } from '../../i18n/translator';

/** The three views of the tasks pane. */
export type TasksView = 'list' | 'board' | 'backlog';

/** The desktop title of the tasks pane for each view, also the new-task page's breadcrumb. */
export const TASKS_VIEW_NAV_KEYS = {
  list: 'shell.nav.tasks',
  board: 'shell.nav.board',
  backlog: 'shell.nav.backlog',
} as const satisfies Record<TasksView, TextKey>;
