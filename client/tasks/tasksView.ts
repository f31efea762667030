// The three views of the tasks pane and the title each carries; the new-task
// page names the view it was opened from.
import type { TextKey } from '../i18n/translator';

export type TasksView = 'list' | 'board' | 'backlog';

/** The desktop title of the tasks pane for each view. */
export const TASKS_VIEW_NAV_KEYS = {
  list: 'shell.nav.tasks',
  board: 'shell.nav.board',
  backlog: 'shell.nav.backlog',
} as const satisfies Record<TasksView, TextKey>;
