// The screens the first view (Today) does not show, each loaded on its own: the start-up script
// holds only what Today needs. A screen loads when it is first drawn; once the first of them has
// been drawn and the page is idle, the rest load one after another, so that a screen opened later
// shows at once. The chunks are embedded in the program like the start-up script.
import { createElement, lazy, Suspense, useEffect, useState, type ComponentType, type ReactNode } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { loadBuiltInTexts, useTranslator, type TextKey } from '../i18n/translator';
import type { NoteItemOwnProps } from './noteItems';

const loaders: (() => Promise<unknown>)[] = [];

function whenIdle(run: () => void): void {
  // A page torn down mid-way (a test's document) loads nothing more.
  if (typeof window === 'undefined') return;
  if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(run, { timeout: 2000 });
  else setTimeout(run, 50);
}

let preloadStarted = false;

/** Loads every deferred screen, one at a time in idle moments; once per page. */
export function preloadScreens(): void {
  if (preloadStarted) return;
  preloadStarted = true;
  const next = (index: number) => {
    const load = loaders[index];
    if (load === undefined) return;
    whenIdle(() => {
      load().then(
        () => next(index + 1),
        () => next(index + 1),
      );
    });
  };
  next(0);
}

/** A screen's loading text while its code arrives; one the screen itself shows while its rows load. */
function loadingText(key: TextKey): ComponentType {
  return function LoadingText() {
    const { t } = useTranslator();
    return (
      <p role="status" className="shell-block">
        {t(key)}
      </p>
    );
  };
}

function deferred<P extends object>(
  load: () => Promise<ComponentType<P>>,
  Fallback: ComponentType | null = null,
): ComponentType<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  const preload = () =>
    (loading ??= load().then(
      (component) => (loaded = component),
      (error: unknown) => {
        // A later draw tries again; this one's failure reaches the error boundary above it.
        loading = null;
        throw error;
      },
    ));
  loaders.push(preload);
  const Lazy = lazy(async () => ({ default: await preload() }));
  function DeferredScreen(props: P) {
    // Decided once per mount: a screen never swaps its tree (and loses its state) when its code arrives.
    const [ready] = useState(() => loaded);
    useEffect(preloadScreens, []);
    if (ready !== null) return createElement(ready, props);
    return <Suspense fallback={Fallback === null ? null : <Fallback />}>{createElement(Lazy, props)}</Suspense>;
  }
  return DeferredScreen;
}

const TasksLoading = loadingText('taskList.loading');
const ProjectsLoading = loadingText('projects.loading');
const CalendarLoading = loadingText('calendar.loading');

// The tasks pane is in the page, hidden, from the start: its list loads as Today shows, and
// nothing of it says it is loading meanwhile.
export const TaskGrid = deferred(() => import('../tasks/screens/TaskGrid').then((m) => m.TaskGrid));
export const PhoneTaskList = deferred(() => import('../tasks/screens/PhoneTaskList').then((m) => m.PhoneTaskList));
export const Board = deferred(() => import('../planning/Board').then((m) => m.Board), TasksLoading);
export const PhoneBoard = deferred(() => import('../planning/PhoneBoard').then((m) => m.PhoneBoard), TasksLoading);
export const Backlog = deferred(() => import('../planning/Backlog').then((m) => m.Backlog), TasksLoading);

// The other sections.
export const ProjectsPane = deferred(() => import('../planning/ProjectsPane').then((m) => m.ProjectsPane), ProjectsLoading);
export const DesktopCalendar = deferred(
  () => import('../calendar/CalendarScreens').then((m) => m.DesktopCalendar),
  CalendarLoading,
);
export const PhoneCalendar = deferred(
  () => import('../calendar/CalendarScreens').then((m) => m.PhoneCalendar),
  CalendarLoading,
);
export const NotesScreen = deferred(() => import('../notes/NotesScreen').then((m) => m.NotesScreen));
export const LinkedNotesList = deferred(() => import('../notes/LinkedNotesList').then((m) => m.LinkedNotesList));
export const TaskNotesSection = deferred(() => import('../notes/LinkedNotesList').then((m) => m.TaskNotesSection));

// Pages, dialogs and sheets over the screens.
export const TaskEditDialog = deferred(() => import('../tasks/screens/TaskEditDialog').then((m) => m.TaskEditDialog));
export const NewTaskPage = deferred(() => import('../tasks/screens/NewTaskPage').then((m) => m.NewTaskPage));
export const TrashPage = deferred(() => import('../tasks/screens/TrashPage').then((m) => m.TrashPage), TasksLoading);
export const SettingsPanel = deferred(() => import('./settingsPanel').then((m) => m.SettingsPanel));
export const BriefingSettingsForm = deferred(() =>
  import('../planning/BriefingSettingsForm').then((m) => m.BriefingSettingsForm),
);
export const BriefingSettingsPage = deferred(() =>
  import('../planning/BriefingSettingsPage').then((m) => m.BriefingSettingsPage),
);
// The texts page shows both languages whatever the page's own.
const withPersian = <M,>(screen: Promise<M>) => Promise.all([screen, loadBuiltInTexts('fa')]).then(([m]) => m);
export const TextsPage = deferred(() => withPersian(import('../settings/TextsPage')).then((m) => m.TextsPage));
export const TextsDesk = deferred(() => withPersian(import('../settings/TextsDesk')).then((m) => m.TextsDesk));
export const NeedsAttentionSheet = deferred(() => import('./NeedsAttentionSheet').then((m) => m.NeedsAttentionSheet));

// Meetings and brainstorms inside the notes screen.
const NoteItemEditor = deferred(() =>
  import('./noteItems').then(
    (m) =>
      function NoteItemEditor(props: NoteItemOwnProps) {
        return m.noteItemEditor(props);
      },
  ),
);

/** The editor of an open meeting or brainstorm; null for a plain note, which the notes screen edits itself. */
export function noteItemEditor(props: NoteItemOwnProps): ReactNode | null {
  if (props.item.type !== 'meeting' && props.item.type !== 'brainstorm') return null;
  return <NoteItemEditor key={props.item.id} {...props} />;
}

export async function createNoteItem(
  adapter: DatabaseAdapter,
  kind: 'meeting' | 'brainstorm',
  id: string,
  workspaceId: string | null,
): Promise<void> {
  const { createNoteItem: create } = await import('./noteItems');
  await create(adapter, kind, id, workspaceId);
}
