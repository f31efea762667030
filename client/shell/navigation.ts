import type { ComponentType } from 'react';
import { CalendarIcon, NotesIcon, ProjectsIcon, TasksIcon, TodayIcon } from '../ui/icons';

import { TASKS_VIEW_NAV_KEYS, type TasksView } from '../tasks/model/tasksViews';

export { TASKS_VIEW_NAV_KEYS, type TasksView };

export type NavKey =
  | 'shell.nav.today'
  | 'shell.nav.tasks'
  | 'shell.nav.backlog'
  | 'shell.nav.board'
  | 'shell.nav.projects'
  | 'shell.nav.calendar'
  | 'shell.nav.notes';

export interface NavItem {
  readonly key: NavKey;
  readonly icon?: ComponentType<{ className?: string }>;
  readonly view?: TasksView;
  readonly desktopOnly?: boolean;
  readonly phoneOnly?: boolean;
}

export const NAV_ITEMS: readonly NavItem[] = [
  { key: 'shell.nav.today', icon: TodayIcon },
  { key: 'shell.nav.tasks', icon: TasksIcon, view: 'list' },
  { key: 'shell.nav.backlog', view: 'backlog', desktopOnly: true },
  { key: 'shell.nav.board', view: 'board', desktopOnly: true },
  { key: 'shell.nav.projects', icon: ProjectsIcon, phoneOnly: true },
  { key: 'shell.nav.calendar', icon: CalendarIcon },
  { key: 'shell.nav.notes', icon: NotesIcon },
];

/** What the shell shows; everything the title, current item and create button depend on. */
export interface ShellState {
  readonly isPhone: boolean;
  readonly view: TasksView;
  readonly projectsOpen: boolean;
  readonly calendarOpen: boolean;
  readonly notesOpen: boolean;
  readonly todayOpen: boolean;
  readonly fullPageOpen: boolean;
}

export function shellTitleKey(state: ShellState): NavKey {
  if (state.projectsOpen) return 'shell.nav.projects';
  if (state.calendarOpen) return 'shell.nav.calendar';
  if (state.notesOpen) return 'shell.nav.notes';
  if (state.todayOpen) return 'shell.nav.today';
  if (state.isPhone) return 'shell.nav.tasks';
  return TASKS_VIEW_NAV_KEYS[state.view];
}

export function isNavItemCurrent(item: NavItem, state: ShellState): boolean {
  switch (item.key) {
    case 'shell.nav.projects':
      return state.projectsOpen;
    case 'shell.nav.calendar':
      return state.calendarOpen;
    case 'shell.nav.notes':
      return state.notesOpen;
    case 'shell.nav.today':
      return state.todayOpen;
    case 'shell.nav.tasks':
    case 'shell.nav.backlog':
    case 'shell.nav.board':
      // The tasks views: on the phone one item stands for all three.
      return !state.fullPageOpen && item.key === shellTitleKey(state);
  }
}

export function showsCreateButton(state: ShellState): boolean {
  if (state.projectsOpen) return false;
  if (state.isPhone) return !state.calendarOpen && !state.notesOpen;
  return !state.todayOpen;
}
