// Where the shell is, as one value: the section (or project page) in the main
// area, at most one full page over it, and the overlays. Every open and close
// is an action of `navigate`, so two pages can never be open at once.
import type { TaskForEdit } from '../tasks/model/taskModel';
import { TaskStatus } from '../tasks/model/taskModel';
import type { TaskPrefill } from '../tasks/model/taskFormModel';
import type { TasksView } from './navigation';

/**
 * The section in the main area; at most one is open. `tasks` is the tasks pane (list, board or
 * backlog, by the tasks view), shown when no other section is.
 */
export type Section = 'tasks' | 'today' | 'projects' | 'calendar' | 'notes';

/** What the new-task page opens with; a make-task request hears how it ended. */
export interface NewTaskRequest {
  readonly initialStatus: TaskStatus;
  readonly workspaceId?: string;
  readonly initialProjectId?: string;
  readonly prefill?: TaskPrefill;
  readonly onCreated?: (taskId: string) => void;
  /** The page closed without a task. */
  readonly onClosed?: () => void;
}

/** A section, or the projects section with one project's page open. */
export type Place =
  | { readonly kind: 'section'; readonly section: Exclude<Section, 'projects'> }
  | { readonly kind: 'projects'; readonly projectId: string | null };

/** A full page covering the place beneath it. */
export type Page =
  | { readonly kind: 'newTask'; readonly request: NewTaskRequest }
  | { readonly kind: 'trash' }
  | { readonly kind: 'texts' }
  | { readonly kind: 'briefingSettings' }
  | { readonly kind: 'reminderSettings' };

/** The full pages that open from the settings panel, and go back to it. */
export type SettingsPage = 'trash' | 'texts' | 'briefingSettings' | 'reminderSettings';

export interface Navigation {
  readonly place: Place;
  readonly page: Page | null;
  /** Which tasks view the tasks section shows; kept while another section is open. */
  readonly tasksView: TasksView;
  /** The overlays: the settings panel, the needs-attention sheet and the task editor. */
  readonly settingsOpen: boolean;
  readonly attentionOpen: boolean;
  readonly editing: TaskForEdit | null;
}

export type NavigationAction =
  | { readonly type: 'openSection'; readonly section: Section }
  | { readonly type: 'openTasksView'; readonly view: TasksView }
  | { readonly type: 'openProject'; readonly projectId: string }
  /** The shell's create button: the board creates into To do, elsewhere into the backlog. */
  | { readonly type: 'createTask' }
  | { readonly type: 'openNewTask'; readonly request: NewTaskRequest }
  | { readonly type: 'closePage' }
  /** A settings page's back: the page closes and the settings panel opens again. */
  | { readonly type: 'backToSettings' }
  | { readonly type: 'openSettingsPage'; readonly page: SettingsPage }
  /** `fromShell`: the shell's own settings button, which also closes the new-task page. */
  | { readonly type: 'openSettings'; readonly fromShell: boolean }
  | { readonly type: 'closeSettings' }
  | { readonly type: 'openAttention' }
  | { readonly type: 'closeAttention' }
  | { readonly type: 'editTask'; readonly task: TaskForEdit }
  | { readonly type: 'closeEditor' };

export const START_NAVIGATION: Navigation = {
  place: { kind: 'section', section: 'today' },
  page: null,
  tasksView: 'list',
  settingsOpen: false,
  attentionOpen: false,
  editing: null,
};

export function sectionOf(place: Place): Section {
  return place.kind === 'projects' ? 'projects' : place.section;
}

function placeOf(section: Section): Place {
  return section === 'projects' ? { kind: 'projects', projectId: null } : { kind: 'section', section };
}

function newTaskPage(request: NewTaskRequest): Page {
  return { kind: 'newTask', request };
}

export function navigate(state: Navigation, action: NavigationAction): Navigation {
  switch (action.type) {
    case 'openSection':
      // Every page, an open project and the settings panel close.
      return { ...state, place: placeOf(action.section), page: null, settingsOpen: false };
    case 'openTasksView':
      return { ...navigate(state, { type: 'openSection', section: 'tasks' }), tasksView: action.view };
    case 'openProject':
      return { ...state, place: { kind: 'projects', projectId: action.projectId }, page: null, settingsOpen: false };
    case 'createTask': {
      const section = sectionOf(state.place);
      const onBoard = section !== 'projects' && section !== 'calendar' && state.tasksView === 'board';
      const request = { initialStatus: onBoard ? TaskStatus.todo : TaskStatus.backlog };
      return { ...state, page: newTaskPage(request), editing: null };
    }
    case 'openNewTask':
      return { ...state, page: newTaskPage(action.request), editing: null };
    case 'closePage':
      return { ...state, page: null };
    case 'backToSettings':
      return { ...state, page: null, settingsOpen: true };
    case 'openSettingsPage':
      return { ...state, page: { kind: action.page }, settingsOpen: false };
    case 'openSettings': {
      // Projects stay open under the panel; any other section gives way to the tasks. The
      // profile menu's settings leave the new-task page open.
      const place = state.place.kind === 'projects' ? state.place : placeOf('tasks');
      const keepsPage = !action.fromShell && state.page?.kind === 'newTask';
      return { ...state, place, page: keepsPage ? state.page : null, settingsOpen: true };
    }
    case 'closeSettings':
      return { ...state, settingsOpen: false };
    case 'openAttention':
      return { ...state, attentionOpen: true };
    case 'closeAttention':
      return { ...state, attentionOpen: false };
    case 'editTask':
      return { ...state, page: state.page?.kind === 'newTask' ? null : state.page, editing: action.task };
    case 'closeEditor':
      return { ...state, editing: null };
  }
}

/** The new-task request open on the page, if any. */
export function newTaskRequestOf(state: Navigation): NewTaskRequest | null {
  return state.page?.kind === 'newTask' ? state.page.request : null;
}

/** What of the navigation shows now: a page or section waits for the database (and its own data). */
export interface Shown {
  readonly today: boolean;
  /** Today with the database ready. */
  readonly todayActive: boolean;
  readonly projects: boolean;
  readonly openProjectId: string | null;
  readonly calendar: boolean;
  readonly notes: boolean;
  readonly newTask: NewTaskRequest | null;
  readonly trash: boolean;
  /** The texts page exists only while signed in. */
  readonly texts: boolean;
  readonly briefingSettings: boolean;
  readonly reminderSettings: boolean;
  /** A page covers every pane beneath it. */
  readonly page: boolean;
  /** A page, or a project screen that brings its own head. */
  readonly fullPage: boolean;
  readonly tasksHidden: boolean;
}

export interface ShownInput {
  readonly ready: boolean;
  readonly failed: boolean;
  readonly signedIn: boolean;
  readonly briefingLoaded: boolean;
  readonly isPhone: boolean;
}

export function shownOf(state: Navigation, { ready, failed, signedIn, briefingLoaded, isPhone }: ShownInput): Shown {
  // The screens of projects, calendar and notes need the database: before it is ready, or
  // while it is in error, the tasks pane stays in view with its loading text or error view.
  const screensReady = ready && !failed;
  const section = sectionOf(state.place);
  const page = state.page?.kind ?? null;
  const today = section === 'today' && !failed;
  const newTask = screensReady ? newTaskRequestOf(state) : null;
  const trash = page === 'trash' && screensReady;
  const texts = page === 'texts' && screensReady && signedIn;
  const briefingSettings = page === 'briefingSettings' && screensReady && briefingLoaded;
  const reminderSettings = page === 'reminderSettings' && screensReady;
  const pageShown = newTask !== null || trash || texts || briefingSettings || reminderSettings;
  const projects = section === 'projects' && screensReady;
  const openProjectId = state.place.kind === 'projects' ? state.place.projectId : null;
  const calendar = section === 'calendar' && screensReady;
  const notes = section === 'notes' && screensReady;
  return {
    today,
    todayActive: today && ready,
    projects,
    openProjectId,
    calendar,
    notes,
    newTask,
    trash,
    texts,
    briefingSettings,
    reminderSettings,
    page: pageShown,
    fullPage: pageShown || (projects && (openProjectId !== null || !isPhone)),
    tasksHidden: pageShown || projects || calendar || notes || today,
  };
}
