import { describe, expect, test } from 'vitest';
import { isNavItemCurrent, NAV_ITEMS, shellTitleKey, showsCreateButton, type ShellState } from './navigation';

const tasksPane: ShellState = {
  isPhone: false,
  view: 'list',
  projectsOpen: false,
  calendarOpen: false,
  notesOpen: false,
  todayOpen: false,
  fullPageOpen: false,
};

function currentKeys(state: ShellState): string[] {
  return NAV_ITEMS.filter((item) => isNavItemCurrent(item, state)).map((item) => item.key);
}

describe('the title and the current navigation item follow the open screen', () => {
  test.each([
    { screen: 'desktop list', state: {}, title: 'shell.nav.tasks', current: ['shell.nav.tasks'] },
    { screen: 'desktop board', state: { view: 'board' }, title: 'shell.nav.board', current: ['shell.nav.board'] },
    { screen: 'desktop backlog', state: { view: 'backlog' }, title: 'shell.nav.backlog', current: ['shell.nav.backlog'] },
    // One phone item stands for all three tasks views.
    { screen: 'phone board', state: { isPhone: true, view: 'board' }, title: 'shell.nav.tasks', current: ['shell.nav.tasks'] },
    { screen: 'phone backlog', state: { isPhone: true, view: 'backlog' }, title: 'shell.nav.tasks', current: ['shell.nav.tasks'] },
    { screen: 'Today', state: { todayOpen: true, view: 'board' }, title: 'shell.nav.today', current: ['shell.nav.today'] },
    { screen: 'notes', state: { notesOpen: true }, title: 'shell.nav.notes', current: ['shell.nav.notes'] },
    { screen: 'calendar', state: { calendarOpen: true }, title: 'shell.nav.calendar', current: ['shell.nav.calendar'] },
    // Projects outrank everything else that may still be flagged open underneath.
    {
      screen: 'projects over the calendar',
      state: { projectsOpen: true, calendarOpen: true, todayOpen: true },
      title: 'shell.nav.projects',
      current: ['shell.nav.today', 'shell.nav.projects', 'shell.nav.calendar'],
    },
    {
      screen: 'calendar over notes',
      state: { calendarOpen: true, notesOpen: true },
      title: 'shell.nav.calendar',
      current: ['shell.nav.calendar', 'shell.nav.notes'],
    },
    { screen: 'a full page over the board', state: { view: 'board', fullPageOpen: true }, title: 'shell.nav.board', current: [] },
    { screen: 'a full page over the phone list', state: { isPhone: true, fullPageOpen: true }, title: 'shell.nav.tasks', current: [] },
    {
      screen: 'a full page over projects',
      state: { projectsOpen: true, fullPageOpen: true },
      title: 'shell.nav.projects',
      current: ['shell.nav.projects'],
    },
  ] as const)('$screen', ({ state, title, current }) => {
    const shell = { ...tasksPane, ...state };
    expect(shellTitleKey(shell)).toBe(title);
    expect(currentKeys(shell)).toEqual(current);
  });
});

describe('the create button', () => {
  test.each([
    { screen: 'desktop tasks', state: {}, shown: true },
    { screen: 'phone tasks', state: { isPhone: true }, shown: true },
    { screen: 'desktop projects', state: { projectsOpen: true }, shown: false },
    { screen: 'phone projects', state: { isPhone: true, projectsOpen: true }, shown: false },
    { screen: 'desktop Today', state: { todayOpen: true }, shown: false },
    { screen: 'phone Today', state: { isPhone: true, todayOpen: true }, shown: true },
    { screen: 'desktop calendar', state: { calendarOpen: true }, shown: true },
    { screen: 'phone calendar', state: { isPhone: true, calendarOpen: true }, shown: false },
    { screen: 'desktop notes', state: { notesOpen: true }, shown: true },
    { screen: 'phone notes', state: { isPhone: true, notesOpen: true }, shown: false },
  ] as const)('on $screen: $shown', ({ state, shown }) => {
    expect(showsCreateButton({ ...tasksPane, ...state })).toBe(shown);
  });
});
