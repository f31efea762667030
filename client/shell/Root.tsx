// The spine of the page: it opens the database, loads what every screen
// shares (text overrides, settings, workspaces, projects), follows the day
// clock and renders the shell with one visible pane. Screens query the
// database themselves and reload when a token they receive changes.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { User } from 'oidc-client-ts';
import { SqliteCommandAdapter, type DatabaseAdapter } from '../data/adapter';
import { localDateToNoon, type LocalDate } from '../data/localDate';
import { listProjects, listWorkspaces, type Project, type Workspace } from '../workspaces/workspaceStore';
import { datePatterns, formatLocalDate, type Locale } from '../i18n/locale';
import { createTranslator, TranslatorProvider, type TextKey } from '../i18n/translator';
import { CalendarNav, CalendarViewSwitch } from '../calendar/CalendarHead';
import type { CalendarView } from '../calendar/calendarItems';
import { DesktopCalendar, PhoneCalendar } from '../calendar/CalendarScreens';
import { formatDayTitle, formatMonthTitle, formatWeekTitle, stepCalendarDay } from '../calendar/calendarTitles';
import { weekRangeOf } from '../tasks/taskDates';
import { BriefingSettingsForm } from '../planning/BriefingSettingsForm';
import { TodayPane } from '../planning/TodayPane';
import { Backlog } from '../planning/Backlog';
import { Board } from '../planning/Board';
import { PhoneBoard } from '../planning/PhoneBoard';
import type { ScreenProps } from '../planning/useBoardController';
import { LoadErrorView } from '../tasks/loadState';
import { NewTaskPage } from '../tasks/NewTaskPage';
import { TaskEditDialog } from '../tasks/TaskEditDialog';
import { PhoneTaskList } from '../tasks/PhoneTaskList';
import { TaskGrid } from '../tasks/TaskGrid';
import { TaskStatus, type TaskForEdit } from '../tasks/taskModel';
import { loadTaskForEdit } from '../tasks/taskRepository';
import { pluralKey } from '../i18n/textLookup';
import { DEFAULT_API_BASE_URL } from '../sync/apiBase';
import { authStateOf } from '../auth/signIn';
import { readAiUsageView } from './aiUsage';
import { useSignIn } from './useSignIn';
import type { DataChangedEvent } from '../sync/dataChangedBus';
import { AppShell } from './AppShell';
import { useIsPhone } from './layout';
import type { TasksView } from './navigation';
import { ProfileSwitcher } from './ProfileSwitcher';
import {
  adoptSignedOutSettings,
  briefingDefaults,
  loadBriefingSettings,
  migrateLegacyLocale,
  readBootLocale,
  refreshBootLocale,
  saveBriefingSettings,
  saveLocale,
  type BriefingSettings,
} from '../settings/settingsStore';
import { NeedsAttentionSheet } from './NeedsAttentionSheet';
import { SettingsPanel, type AiUsageView } from './settingsPanel';
import { SyncIndicator } from './SyncIndicator';
import { useSyncSession } from './syncSession';
import {
  activeWorkspacesOf,
  ALL_WORKSPACES,
  chooseTodayView,
  effectiveWorkspaceFilter,
  sidebarProjects,
  startDatabase,
  tokensForDataChanged,
  type WorkspaceFilter,
} from './startup';
import { useDayClock } from '../planning/dayClock';
import { TasksViewToggle } from './TasksViewToggle';
import { loadTextOverrides, overridesByLocale, type TextOverrideRow } from '../settings/textOverrides';
import { UiProvider } from '../ui/UiProvider';
import { UndoToastProvider } from './undo';
import { VersionFooter } from './VersionFooter';
import { NoteKindPane, type OpenNoteItem } from './NoteKindPane';
import { attachTaskToActionItem, type ActionItem } from '../meetings/actionItemRepository';
import { linkIdeaCardTask } from '../brainstorms/brainstormRepository';
import { loadNote } from '../notes/noteRepository';
import type { TaskPrefill } from '../tasks/taskFormModel';

/** Read once when the module loads; a change of language saves and reloads the page. */
export const bootLocale: Locale = readBootLocale();

export const STORED_USER_WAIT_MS = 3000;

/** Where the stored user comes from (the sign-in service's user manager). */
export interface StoredUserSource {
  getUser(): Promise<User | null>;
}

export interface AppProps {
  readonly adapter?: DatabaseAdapter;
  /** The sign-in service's user manager; absent: no sign-in on this page, so it is signed out. */
  readonly userManager?: StoredUserSource | null;
}

function useToken(): [number, () => void] {
  const [token, setToken] = useState(0);
  const bump = useCallback(() => setToken((n) => n + 1), []);
  return [token, bump];
}

/**
 * While the database is ready: runs `load` and hands its answer to `apply`, again when `token`
 * or `load` changes (keep `load` stable with useCallback). A failure is logged as `failure` and
 * keeps what was loaded before; an answer that arrives after a re-run or unmount is dropped.
 */
function useLoadWhenReady<T>(
  ready: boolean,
  token: number,
  load: () => Promise<T>,
  apply: (value: T) => void,
  failure: string,
): void {
  useEffect(() => {
    if (!ready) return;
    let cancelled = false;
    load().then(
      (value) => {
        if (!cancelled) apply(value);
      },
      (error: unknown) => {
        if (!cancelled) console.warn(failure, error);
      },
    );
    return () => {
      cancelled = true;
    };
  }, [ready, token, load, apply, failure]);
}

interface NewTaskRequest {
  readonly initialStatus: TaskStatus;
  readonly workspaceId?: string;
  readonly prefill?: TaskPrefill;
  readonly onCreated?: (taskId: string) => void;
  /** The page closed without a task. */
  readonly onClosed?: () => void;
}

export function App({ adapter: adapterProp, userManager = null }: AppProps) {
  const adapter = useMemo(() => adapterProp ?? new SqliteCommandAdapter(), [adapterProp]);
  const isPhone = useIsPhone();

  const [overrideRows, setOverrideRows] = useState<readonly TextOverrideRow[]>([]);
  const overrides = useMemo(() => overridesByLocale(overrideRows), [overrideRows]);
  // The root's own texts use the page's language and the user's overrides, like every screen.
  const translator = useMemo(() => createTranslator(bootLocale, overrides), [overrides]);
  const { t, tFormat, formatCount } = translator;

  const [ready, setReady] = useState(false);
  const [dbError, setDbError] = useState<unknown>(null);
  const [dataToken, bumpData] = useToken();
  const [workspacesToken, bumpWorkspaces] = useToken();
  const [overridesToken] = useToken();
  const [settingsToken, bumpSettings] = useToken();
  const [dbRetryToken, bumpDbRetry] = useToken();

  const [user, setUser] = useState<User | null>(null);
  const [authLoaded, setAuthLoaded] = useState(false);
  const subject = user?.profile.sub ?? null;
  const signIn = useSignIn(userManager, adapter, DEFAULT_API_BASE_URL, user, setUser);
  const [aiUsage, setAiUsage] = useState<AiUsageView | undefined>(undefined);

  const [workspaces, setWorkspaces] = useState<readonly Workspace[]>([]);
  const [projects, setProjects] = useState<readonly Project[]>([]);
  const [chosenFilter, setChosenFilter] = useState<WorkspaceFilter>(ALL_WORKSPACES);
  const [briefingSettings, setBriefingSettings] = useState<BriefingSettings>(briefingDefaults);

  const [settingsOpen, setSettingsOpen] = useState(false);
  const [todayOpen, setTodayOpen] = useState(true);
  const [projectsOpen, setProjectsOpen] = useState(false);
  const [openProjectId, setOpenProjectId] = useState<string | null>(null);
  const [calendarOpen, setCalendarOpen] = useState(false);
  const [notesOpen, setNotesOpen] = useState(false);
  const [tasksView, setTasksView] = useState<TasksView>('list');
  const [phoneTaskCount, setPhoneTaskCount] = useState<number | null>(null);
  const [boardCardCount, setBoardCardCount] = useState<number | null>(null);
  const [editor, setEditor] = useState<{ readonly mode: 'edit'; readonly task: TaskForEdit } | null>(null);
  const [newTask, setNewTask] = useState<NewTaskRequest | null>(null);
  const [noteItem, setNoteItem] = useState<OpenNoteItem | null>(null);
  // The error notice of the root's own flows, until dismissed.
  const [notice, setNotice] = useState<TextKey | null>(null);
  // Set by the night review's close, for this page's life only.
  const [closedReviewDay, setClosedReviewDay] = useState<LocalDate | null>(null);
  const [committedToday, setCommittedToday] = useState(false);
  // The desktop calendar's position; opening the calendar puts it back on the week of today.
  const [calendarPosition, setCalendarPosition] = useState<{ view: CalendarView; day: LocalDate } | null>(null);

  // Database chain: open, migrate, seed. The error view's reload runs it again.
  useEffect(() => {
    let cancelled = false;
    startDatabase(adapter).then(
      () => {
        if (cancelled) return;
        setDbError(null);
        setReady(true);
      },
      (error: unknown) => {
        if (!cancelled) setDbError(error ?? 'database start failed');
      },
    );
    return () => {
      cancelled = true;
    };
  }, [adapter, dbRetryToken]);

  // The sync client on the clock every local write takes, with its scheduler.
  // Until the sign-in service lands there is no token, and every cycle is skipped.
  const userRef = useRef<User | null>(null);
  useEffect(() => {
    userRef.current = user;
  }, [user]);
  const onDataChanged = useCallback(
    (event: DataChangedEvent) => {
      const bumps = tokensForDataChanged(event.entityTypes);
      if (bumps.data) bumpData();
      if (bumps.workspaces) bumpWorkspaces();
      if (bumps.settings) bumpSettings();
    },
    [bumpData, bumpWorkspaces, bumpSettings],
  );
  const sync = useSyncSession({
    adapter,
    ready,
    onDataChanged,
    tokens: {
      getAccessToken: () => userRef.current?.access_token ?? null,
      getSignedInSubject: () => userRef.current?.profile.sub ?? null,
    },
  });
  const [attentionOpen, setAttentionOpen] = useState(false);

  const loadOverrides = useCallback(() => loadTextOverrides(adapter), [adapter]);
  useLoadWhenReady(ready, overridesToken, loadOverrides, setOverrideRows, 'failed to load text overrides');

  // Once the stored user is known: the older language value, signed-out settings
  // under the account, and the boot locale from the owner's setting.
  useEffect(() => {
    if (!ready || !authLoaded) return;
    let cancelled = false;
    void (async () => {
      try {
        await migrateLegacyLocale(adapter, subject);
        if (subject !== null) await adoptSignedOutSettings(adapter, subject);
        await refreshBootLocale(adapter, subject);
        if (!cancelled) bumpSettings();
      } catch (error) {
        if (!cancelled) console.warn('failed to apply the locale setting', error);
      }
    })();
    return () => {
      cancelled = true;
    };
  }, [adapter, ready, authLoaded, subject, bumpSettings]);

  const loadBriefing = useCallback(() => loadBriefingSettings(adapter, subject), [adapter, subject]);
  useLoadWhenReady(ready, settingsToken, loadBriefing, setBriefingSettings, 'failed to load the briefing settings');

  const loadWorkspaces = useCallback(() => listWorkspaces(adapter), [adapter]);
  useLoadWhenReady(ready, workspacesToken, loadWorkspaces, setWorkspaces, 'failed to load local workspaces');

  const loadProjects = useCallback(() => listProjects(adapter), [adapter]);
  useLoadWhenReady(ready, dataToken, loadProjects, setProjects, 'failed to load local projects');

  const clock = useDayClock(briefingSettings);
  // The stored values are the previous ones: only the changed keys are written. The reload re-arms the day clock.
  const saveBriefing = useCallback(
    async (next: BriefingSettings) => {
      await saveBriefingSettings(adapter, subject, await loadBriefingSettings(adapter, subject), next);
      bumpSettings();
    },
    [adapter, subject, bumpSettings],
  );

  // The stored user. A failed load counts as signed out, and so does one that has not
  // answered in STORED_USER_WAIT_MS: start-up never waits on it. A late answer still counts.
  useEffect(() => {
    let cancelled = false;
    const settle = (stored: User | null) => {
      if (cancelled) return;
      setUser(stored);
      setAuthLoaded(true);
    };
    if (!userManager) {
      settle(null);
      return () => {
        cancelled = true;
      };
    }
    let answered = false;
    const wait = setTimeout(() => {
      if (!answered) settle(null);
    }, STORED_USER_WAIT_MS);
    userManager.getUser().then(
      (stored) => {
        answered = true;
        settle(stored);
      },
      (error: unknown) => {
        answered = true;
        console.warn('failed to load the stored user', error);
        settle(null);
      },
    );
    return () => {
      cancelled = true;
      clearTimeout(wait);
    };
  }, [userManager]);

  // The AI usage line while the settings panel is open; the value stays after it closes.
  useEffect(() => {
    if (!settingsOpen || !ready) return;
    let cancelled = false;
    void readAiUsageView(adapter, DEFAULT_API_BASE_URL, signIn.tokens).then((usage) => {
      if (!cancelled) setAiUsage(usage);
    });
    return () => {
      cancelled = true;
    };
  }, [settingsOpen, ready, adapter, signIn.tokens]);

  // A write reported by a screen: every holder of the data token queries again, and a push follows.
  const syncClient = sync.client;
  const wrote = useCallback(() => {
    bumpData();
    syncClient?.scheduleDebouncedPush();
  }, [bumpData, syncClient]);

  const editTask = useCallback((task: TaskForEdit) => {
    setNewTask(null);
    setEditor({ mode: 'edit', task });
  }, []);
  const openTask = useCallback(
    (id: string) => {
      loadTaskForEdit(adapter, id).then(
        (task) => {
          // A task deleted meanwhile (here or on another device) is not opened: the notice says so.
          if (task) editTask(task);
          else setNotice('NOT_FOUND');
        },
        (error: unknown) => console.warn('failed to open task', error),
      );
    },
    [adapter, editTask],
  );

  const activeWorkspaces = useMemo(() => activeWorkspacesOf(workspaces), [workspaces]);
  const filter = useMemo(() => effectiveWorkspaceFilter(chosenFilter, activeWorkspaces), [chosenFilter, activeWorkspaces]);
  const shownProjects = useMemo(
    () => sidebarProjects(projects, filter, activeWorkspaces),
    [projects, filter, activeWorkspaces],
  );

  const todayShown = todayOpen && dbError === null;
  const todayActive = todayShown && ready;
  // The screens of projects, calendar and notes need the database: before it is ready, or
  // while it is in error, the tasks pane stays in view with its loading text or error view.
  const screensReady = ready && dbError === null;
  const projectsShown = projectsOpen && screensReady;
  const calendarShown = calendarOpen && screensReady;
  const notesShown = notesOpen && screensReady;
  // The desktop project screens bring their own head.
  const newTaskOpen = newTask !== null && screensReady;
  const fullPageOpen = newTaskOpen || (projectsShown && (openProjectId !== null || !isPhone));
  const todayView = chooseTodayView({ ready, clock, closedReviewDay, isPhone, committed: committedToday });

  const closeSections = () => {
    setNewTask(null);
    setProjectsOpen(false);
    setOpenProjectId(null);
    setCalendarOpen(false);
    setNotesOpen(false);
    setTodayOpen(false);
  };
  const navigate = (view: TasksView) => {
    closeSections();
    setTasksView(view);
  };
  const openProjects = () => {
    closeSections();
    setProjectsOpen(true);
  };
  const openProject = (id: string) => {
    if (!projects.some((project) => project.id === id)) return;
    closeSections();
    setOpenProjectId(id);
    setProjectsOpen(true);
  };
  const openCalendar = () => {
    closeSections();
    setCalendarPosition({ view: 'week', day: clock.today });
    setCalendarOpen(true);
  };
  const calendar = calendarPosition ?? { view: 'week' as const, day: clock.today };
  const stepCalendar = (delta: number) =>
    setCalendarPosition({ view: calendar.view, day: stepCalendarDay(calendar.view, calendar.day, delta, bootLocale) });
  const openNotes = () => {
    closeSections();
    setNoteItem(null);
    setNotesOpen(true);
  };
  // A task made from an action item or an idea card: the new-task page, prefilled, then the item marked.
  const makeTaskFrom = (request: NewTaskRequest) => {
    setEditor(null);
    newTask?.onClosed?.();
    setNewTask(request);
  };
  const makeActionItemTask = async (
    item: Pick<ActionItem, 'id' | 'text' | 'owner' | 'dueDate'>,
    noteId: string,
  ): Promise<void> => {
    const workspaceId = (await loadNote(adapter, noteId))?.workspaceId ?? defaultWorkspaceId;
    if (workspaceId === null) throw new Error('no workspace to make the task in');
    return new Promise((resolve, reject) =>
      makeTaskFrom({
        initialStatus: TaskStatus.backlog,
        workspaceId,
        prefill: { title: item.text, deadline: item.dueDate, waitingOn: item.owner },
        onCreated: (taskId) => {
          attachTaskToActionItem(adapter, item.id, noteId, taskId).then(resolve, reject);
        },
        onClosed: () => reject(new Error('the new-task page closed without a task')),
      }),
    );
  };
  const makeIdeaTask = (card: { id: string; text: string; workspaceId: string }) =>
    makeTaskFrom({
      initialStatus: TaskStatus.backlog,
      workspaceId: card.workspaceId,
      prefill: { title: card.text, deadline: null, waitingOn: null },
      onCreated: (taskId) => {
        linkIdeaCardTask(adapter, { cardId: card.id, workspaceId: card.workspaceId, taskId }).then(wrote, (error: unknown) =>
          console.warn('failed to mark the idea with its task', error),
        );
      },
    });
  const openToday = () => {
    closeSections();
    setTodayOpen(true);
  };
  // The shell's create button (and the screens' own): the board creates into To do.
  const createTask = useCallback(() => {
    setEditor(null);
    const initialStatus = !projectsOpen && !calendarOpen && tasksView === 'board' ? TaskStatus.todo : TaskStatus.backlog;
    setNewTask({ initialStatus });
  }, [projectsOpen, calendarOpen, tasksView]);
  // The shell's settings button closes the new-task page; the profile menu's leaves it open.
  const openSettingsFromShell = () => {
    setNewTask(null);
    openSettings();
  };
  // Opening settings leaves projects open.
  const openSettings = () => {
    setCalendarOpen(false);
    setNotesOpen(false);
    setTodayOpen(false);
    setSettingsOpen(true);
  };

  let subtitle: string | null = null;
  if (!isPhone && !projectsShown && !notesShown) {
    if (todayActive) subtitle = formatLocalDate(localDateToNoon(clock.today), datePatterns.dayTitle, bootLocale);
    else if (calendarShown && calendar.view === 'day') subtitle = formatDayTitle(calendar.day, bootLocale);
    else if (calendarShown && calendar.view === 'month') subtitle = formatMonthTitle(calendar.day, bootLocale);
    else if (calendarShown) {
      const week = weekRangeOf(bootLocale, calendar.day);
      subtitle = tFormat('calendar.weekOf', { range: formatWeekTitle(week.whenFrom, week.whenTo, bootLocale) });
    } else if (!calendarShown && !todayShown && tasksView === 'backlog') subtitle = t('backlog.subtitle');
    else if (!calendarShown && !todayShown && tasksView === 'board' && boardCardCount !== null) {
      subtitle = tFormat(pluralKey('board.subtitle', boardCardCount), { N: formatCount(boardCardCount) });
    }
  }

  const tasksHidden = newTaskOpen || projectsShown || calendarShown || notesShown || todayShown;
  const defaultWorkspaceId = filter !== ALL_WORKSPACES ? filter : (activeWorkspaces[0]?.id ?? null);
  const screenProps: ScreenProps | null = screensReady
    ? {
        adapter,
        reloadToken: dataToken,
        workspaceFilter: filter,
        projects,
        workspaces: activeWorkspaces,
        onOpenTask: openTask,
        onWrote: wrote,
      }
    : null;
  const taskCount = ready && isPhone && tasksView === 'list' && !tasksHidden ? phoneTaskCount : null;

  return (
    // The widget kit's language and direction, once for the whole page: the undo notice and the
    // full pages beside the shell read them too.
    <UiProvider locale={bootLocale}>
      <TranslatorProvider locale={bootLocale} overrides={overrides}>
        <UndoToastProvider onRestored={wrote}>
          <div
            id="app-ready"
            style={{ display: 'contents' }}
            data-database={ready ? 'ready' : 'starting'}
            data-auth={authLoaded ? authStateOf(user) : 'loading'}
          >
            <AppShell
              profileSwitcher={
                <ProfileSwitcher
                  workspaces={activeWorkspaces}
                  activeWorkspaceId={filter}
                  onChange={setChosenFilter}
                  onOpenSettings={openSettings}
                />
              }
              syncIndicator={
                ready && authLoaded ? (
                  <SyncIndicator
                    adapter={adapter}
                    authState={authStateOf(user)}
                    syncStatus={sync.status}
                    writeTick={dataToken}
                    isPhone={isPhone}
                    onSyncNow={() => void sync.scheduler?.syncNow()}
                    onOpenNeedsAttention={() => setAttentionOpen(true)}
                    onSignIn={() => void signIn.signIn()}
                  />
                ) : null
              }
              projects={shownProjects}
              taskCount={taskCount}
              subtitle={subtitle}
              view={tasksView}
              onNavigate={navigate}
              onOpenProjects={openProjects}
              onOpenProject={openProject}
              projectsOpen={projectsOpen}
              openProjectId={openProjectId}
              onOpenCalendar={openCalendar}
              calendarOpen={calendarShown}
              headActions={
                calendarShown && !isPhone ? (
                  <>
                    <CalendarNav
                      onPrevious={() => stepCalendar(-1)}
                      onToday={() => setCalendarPosition({ view: calendar.view, day: clock.today })}
                      onNext={() => stepCalendar(1)}
                    />
                    <CalendarViewSwitch
                      view={calendar.view}
                      onViewChange={(view) => setCalendarPosition({ view, day: calendar.day })}
                    />
                  </>
                ) : undefined
              }
              onOpenNotes={openNotes}
              notesOpen={notesShown}
              onOpenToday={openToday}
              todayOpen={todayShown}
              fullPageOpen={fullPageOpen}
              // The new-task page joins with the task editor.
              onCreateTask={createTask}
              onOpenSettings={openSettingsFromShell}
            >
              {notice !== null && (
                <div role="status" className="shell-block shell-notice">
                  <span>{t(notice)}</span>
                  <button type="button" className="shell-notice-action" onClick={() => setNotice(null)}>
                    {t('app.cancel')}
                  </button>
                </div>
              )}
              {signIn.failure !== null && (
                <div role="status" className="shell-block shell-notice">
                  <span>{t(signIn.failure === 'keyring' ? 'auth.keyringUnavailable' : 'syncIndicator.signInFailed')}</span>
                  <button type="button" className="shell-notice-action" onClick={signIn.dismissFailure}>
                    {t('app.cancel')}
                  </button>
                </div>
              )}
              {sync.client && (
                <NeedsAttentionSheet
                  adapter={adapter}
                  open={attentionOpen}
                  onClose={() => setAttentionOpen(false)}
                  retryFn={sync.client.retryNeedsAttention}
                  discardFn={sync.client.discardNeedsAttention}
                  onEditTask={(taskId) => {
                    setAttentionOpen(false);
                    if (taskId !== '') openTask(taskId);
                  }}
                  reloadToken={dataToken}
                  onResolved={sync.client.notifyNeedsAttentionResolved}
                />
              )}
              {settingsOpen && (
                <SettingsPanel
                  adapter={adapter}
                  workspaces={workspaces}
                  isPhone={isPhone}
                  onWorkspacesChanged={bumpWorkspaces}
                  onClose={() => setSettingsOpen(false)}
                  onSaveLocale={(locale) => saveLocale(adapter, subject, locale)}
                  aiUsage={aiUsage}
                  briefingSettings={<BriefingSettingsForm settings={briefingSettings} onSave={saveBriefing} />}
                />
              )}
              {editor !== null && screensReady && (
                <TaskEditDialog
                  state={editor}
                  adapter={adapter}
                  workspaceId={defaultWorkspaceId}
                  projects={projects}
                  reloadToken={dataToken}
                  onProjectCreated={wrote}
                  onSaved={() => {
                    setEditor(null);
                    wrote();
                  }}
                  onCancel={() => setEditor(null)}
                  onWrote={wrote}
                  onDeleted={() => {
                    setEditor(null);
                    wrote();
                  }}
                />
              )}
              {newTaskOpen && newTask !== null && (
                <NewTaskPage
                  adapter={adapter}
                  workspaceId={newTask.workspaceId ?? defaultWorkspaceId}
                  workspaces={activeWorkspaces}
                  projects={projects}
                  from={tasksView}
                  initialStatus={newTask.initialStatus}
                  prefill={newTask.prefill}
                  onCreated={newTask.onCreated}
                  onProjectCreated={wrote}
                  onSaved={() => {
                    setNewTask(null);
                    wrote();
                  }}
                  onCancel={() => {
                    newTask.onClosed?.();
                    setNewTask(null);
                  }}
                />
              )}
              {notesShown && (
                <div className="shell-pane notes-pane" hidden={newTaskOpen}>
                  <NoteKindPane
                    adapter={adapter}
                    reloadToken={dataToken}
                    isPhone={isPhone}
                    workspaceId={defaultWorkspaceId}
                    open={noteItem}
                    onOpen={setNoteItem}
                    onWrote={wrote}
                    onMakeActionTask={(item, noteId) => {
                      makeActionItemTask(item, noteId).then(wrote, (error: unknown) =>
                        console.warn('no task was made from the action item', error),
                      );
                    }}
                    onMakeIdeaTask={makeIdeaTask}
                  />
                </div>
              )}
              {todayShown && !ready && (
                <div className="shell-pane">
                  <p className="shell-block">{t('taskList.loading')}</p>
                </div>
              )}
              {todayActive && (
                <div className="shell-pane today-pane" data-today-view={todayView} hidden={newTaskOpen}>
                  {todayView !== 'loading' && (
                    <TodayPane
                      adapter={adapter}
                      reloadToken={dataToken}
                      view={todayView}
                      today={clock.today}
                      reviewDay={clock.reviewDay}
                      capacityMinutes={briefingSettings.capacityMinutes}
                      workspaces={activeWorkspaces}
                      projects={projects}
                      onOpenTask={openTask}
                      onCreateTask={createTask}
                      onWrote={wrote}
                      onCommittedChange={setCommittedToday}
                      onNotice={setNotice}
                      onCloseReview={setClosedReviewDay}
                      onMakeActionTask={(item) => makeActionItemTask(item, item.noteId)}
                    />
                  )}
                </div>
              )}
              {calendarShown && (
                <div className="shell-pane calendar-pane" hidden={newTaskOpen}>
                  {isPhone ? (
                    <PhoneCalendar
                      adapter={adapter}
                      reloadToken={dataToken}
                      workspaceFilter={filter}
                      onOpenTask={openTask}
                      onCreateTask={createTask}
                      today={clock.today}
                    />
                  ) : (
                    <DesktopCalendar
                      adapter={adapter}
                      reloadToken={dataToken}
                      workspaceFilter={filter}
                      view={calendar.view}
                      day={calendar.day}
                      onOpenTask={openTask}
                      today={clock.today}
                    />
                  )}
                </div>
              )}
              <div className="shell-pane" hidden={tasksHidden}>
                <TasksViewToggle
                  view={tasksView}
                  onViewChange={navigate}
                  board={screenProps ? <Board {...screenProps} onCardCountChange={setBoardCardCount} /> : undefined}
                  phoneBoard={screenProps ? <PhoneBoard {...screenProps} /> : undefined}
                  backlog={screenProps ? <Backlog {...screenProps} onCreateTask={createTask} /> : undefined}
                >
                  {dbError !== null ? (
                    <LoadErrorView onReload={bumpDbRetry} />
                  ) : screenProps === null ? (
                    <p className="shell-block">{t('taskList.loading')}</p>
                  ) : isPhone ? (
                    <PhoneTaskList
                      adapter={adapter}
                      reloadToken={dataToken}
                      workspaceFilter={filter}
                      projects={projects}
                      onEditTask={editTask}
                      onTaskGone={() => setNotice('NOT_FOUND')}
                      onCreateTask={createTask}
                      onCountChange={setPhoneTaskCount}
                      onWrote={wrote}
                    />
                  ) : (
                    <TaskGrid
                      adapter={adapter}
                      reloadToken={dataToken}
                      workspaceFilter={filter}
                      projects={projects}
                      onOpenTask={openTask}
                      onWrote={wrote}
                    />
                  )}
                </TasksViewToggle>
                {/* The reminder probe page joins with the reminder screens. */}
                <VersionFooter onLongPress={() => undefined} />
              </div>
            </AppShell>
          </div>
        </UndoToastProvider>
      </TranslatorProvider>
    </UiProvider>
  );
}
