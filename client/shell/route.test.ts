import { describe, expect, test } from 'vitest';
import { TaskStatus, type TaskForEdit } from '../tasks/model/taskModel';
import { navigate, newTaskRequestOf, START_NAVIGATION, type Navigation, type NavigationAction } from './route';

const task = { id: 't1', title: 'Call the bank' } as TaskForEdit;
const request = { initialStatus: TaskStatus.backlog, initialProjectId: 'p1' };

const at = (patch: Partial<Navigation>): Navigation => ({ ...START_NAVIGATION, ...patch });
const tasks = { kind: 'section', section: 'tasks' } as const;
const calendar = { kind: 'section', section: 'calendar' } as const;
const today = START_NAVIGATION.place;
const project = { kind: 'projects', projectId: 'p1' } as const;
const projects = { kind: 'projects', projectId: null } as const;

const cases: readonly { name: string; from: Navigation; action: NavigationAction; to: Navigation }[] = [
  {
    name: 'opening a section closes every page, an open project and the settings panel',
    from: at({ place: project, page: { kind: 'trash' }, settingsOpen: true }),
    action: { type: 'openSection', section: 'calendar' },
    to: at({ place: calendar }),
  },
  {
    name: 'opening a section closes the new-task page and keeps the overlays',
    from: at({ page: { kind: 'newTask', request }, attentionOpen: true, editing: task }),
    action: { type: 'openSection', section: 'notes' },
    to: at({ place: { kind: 'section', section: 'notes' }, attentionOpen: true, editing: task }),
  },
  {
    name: 'a tasks view opens the tasks section in that view',
    from: at({ page: { kind: 'texts' } }),
    action: { type: 'openTasksView', view: 'board' },
    to: at({ place: tasks, tasksView: 'board' }),
  },
  {
    name: 'a project opens its page in the projects section',
    from: at({ place: calendar, page: { kind: 'briefingSettings' } }),
    action: { type: 'openProject', projectId: 'p1' },
    to: at({ place: project }),
  },
  {
    name: 'opening the trash closes the texts page and the settings panel',
    from: at({ page: { kind: 'texts' }, settingsOpen: true }),
    action: { type: 'openSettingsPage', page: 'trash' },
    to: at({ page: { kind: 'trash' } }),
  },
  {
    name: 'a settings page opened over the new-task page replaces it',
    from: at({ page: { kind: 'newTask', request }, settingsOpen: true }),
    action: { type: 'openSettingsPage', page: 'reminderSettings' },
    to: at({ page: { kind: 'reminderSettings' } }),
  },
  {
    name: 'back from a settings page opens the panel again over the same place',
    from: at({ place: calendar, page: { kind: 'trash' } }),
    action: { type: 'backToSettings' },
    to: at({ place: calendar, settingsOpen: true }),
  },
  {
    name: 'the settings panel keeps projects open',
    from: at({ place: project }),
    action: { type: 'openSettings', fromShell: true },
    to: at({ place: project, settingsOpen: true }),
  },
  {
    name: 'the settings panel over another section shows the tasks',
    from: at({ place: calendar, page: { kind: 'reminderSettings' } }),
    action: { type: 'openSettings', fromShell: false },
    to: at({ place: tasks, settingsOpen: true }),
  },
  {
    name: "the shell's settings button closes the new-task page",
    from: at({ page: { kind: 'newTask', request } }),
    action: { type: 'openSettings', fromShell: true },
    to: at({ place: tasks, settingsOpen: true }),
  },
  {
    name: "the profile menu's settings leave the new-task page open",
    from: at({ page: { kind: 'newTask', request } }),
    action: { type: 'openSettings', fromShell: false },
    to: at({ place: tasks, page: { kind: 'newTask', request }, settingsOpen: true }),
  },
  {
    name: 'create on the board makes a To do task and closes the editor and the trash',
    from: at({ place: tasks, tasksView: 'board', page: { kind: 'trash' }, editing: task }),
    action: { type: 'createTask' },
    to: at({ place: tasks, tasksView: 'board', page: { kind: 'newTask', request: { initialStatus: TaskStatus.todo } } }),
  },
  {
    name: 'create over the calendar makes a backlog task even when the tasks view is the board',
    from: at({ place: calendar, tasksView: 'board' }),
    action: { type: 'createTask' },
    to: at({ place: calendar, tasksView: 'board', page: { kind: 'newTask', request: { initialStatus: TaskStatus.backlog } } }),
  },
  {
    name: 'create keeps the settings panel as it is',
    from: at({ place: projects, settingsOpen: true }),
    action: { type: 'openNewTask', request },
    to: at({ place: projects, settingsOpen: true, page: { kind: 'newTask', request } }),
  },
  {
    name: 'editing a task closes the new-task page',
    from: at({ page: { kind: 'newTask', request } }),
    action: { type: 'editTask', task },
    to: at({ editing: task }),
  },
  {
    name: 'editing a task leaves another page open',
    from: at({ page: { kind: 'trash' } }),
    action: { type: 'editTask', task },
    to: at({ page: { kind: 'trash' }, editing: task }),
  },
  { name: 'the editor closes', from: at({ editing: task }), action: { type: 'closeEditor' }, to: at({}) },
  {
    name: 'the needs-attention sheet opens over a page',
    from: at({ page: { kind: 'texts' } }),
    action: { type: 'openAttention' },
    to: at({ page: { kind: 'texts' }, attentionOpen: true }),
  },
  { name: 'the sheet closes', from: at({ attentionOpen: true }), action: { type: 'closeAttention' }, to: at({}) },
  { name: 'the panel closes', from: at({ settingsOpen: true }), action: { type: 'closeSettings' }, to: at({}) },
  {
    name: 'a page closes back to its place',
    from: at({ place: project, page: { kind: 'newTask', request } }),
    action: { type: 'closePage' },
    to: at({ place: project }),
  },
];

describe('the shell moves from place to place', () => {
  test.each(cases)('$name', ({ from, action, to }) => {
    expect(navigate(from, action)).toEqual(to);
  });

  test('at most one page is open: a request is seen only while its page is', () => {
    let state = navigate(START_NAVIGATION, { type: 'openNewTask', request });
    expect(newTaskRequestOf(state)).toBe(request);
    state = navigate(state, { type: 'openSettingsPage', page: 'texts' });
    expect(newTaskRequestOf(state)).toBeNull();
    expect(state.page).toEqual({ kind: 'texts' });
    expect(today).toEqual(state.place);
  });
});
