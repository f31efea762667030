// The root's state and effects: the start-up chain (database, stored user,
// settings, workspaces, projects), the day clock, the sync session and which
// section or full page is open. `Root` renders what this hook returns.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { User } from 'oidc-client-ts';
import { SqliteCommandAdapter, type DatabaseAdapter } from '../data/adapter';
import { localDateToNoon, type LocalDate } from '../data/localDate';
import { listProjects, listWorkspaces, type Project, type Workspace } from '../workspaces/workspaceStore';
import { datePatterns, formatLocalDate, type Locale } from '../i18n/locale';
import { createTranslator, type TextKey } from '../i18n/translator';
import { pluralKey } from '../i18n/textLookup';
import type { CalendarView } from '../calendar/calendarItems';
import { formatDayTitle, formatMonthTitle, formatWeekTitle, stepCalendarDay } from '../calendar/calendarTitles';
import { weekRangeOf } from '../tasks/taskDates';
import { useDayClock } from '../planning/dayClock';
import { buildBriefingFacts, type BriefingFacts } from '../planning/briefingFacts';
import { useBriefingSummary } from '../planning/useBriefingSummary';
import { pageNow } from '../data/pageClock';
import type { ScreenProps } from '../planning/useBoardController';
import { TaskStatus, type TaskForEdit } from '../tasks/taskModel';
import { loadTaskForEdit } from '../tasks/taskRepository';
import { DEFAULT_API_BASE_URL } from '../sync/apiBase';
import type { DataChangedEvent } from '../sync/dataChangedBus';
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
import { loadTextOverrides, overridesByLocale, type TextOverrideRow } from '../settings/textOverrides';
import { inDesktopProgram } from '../host';
import { useReminderShell } from '../reminders/useReminderShell';
import { readAiUsageView } from './aiUsage';
import { useIsPhone } from './layout';
import { useProbePath } from './probePath';
import type { TasksView } from './navigation';
import type { AiUsageView } from './settingsPanel';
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
import { useSignIn } from './useSignIn';
import { useSyncSession } from './syncSession';
import { attachTaskToActionItem, type ActionItem } from '../meetings/actionItemRepository';
import { linkIdeaCardTask } from '../brainstorms/brainstormRepository';
import { loadNote } from '../notes/noteRepository';
import type { TaskPrefill } from '../tasks/taskFormModel';

/** Read once when the module loads; a change of language saves and reloads the page. */
export const bootLocale: Locale = readBootLocale();

export const STORED_USER_WAIT_MS = 3000;

/** How often "now" moves while the briefing shows, so the summary comes within a minute of the morning time. */
export const NOW_TICK_MS = 60_000;

/** Where the stored user comes from (the sign-in service's user manager). */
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

export interface StoredUserSource {
  getUser(): Promise<User | null>;
}

export interface AppProps {
  readonly adapter?: DatabaseAdapter;
  /** The sign-in service's user manager; absent: no sign-in on this page, so it is signed out. */
  readonly userManager?: StoredUserSource | null;
}

/**
 * The section in the main area; at most one is open. `tasks` is the tasks pane (list, board or
 * backlog, by the tasks view), shown when no other section is.
 */
export type Section = 'tasks' | 'today' | 'projects' | 'calendar' | 'notes';

export type AppController = ReturnType<typeof useAppController>;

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

/** The stored user. A failed load counts as signed out, and so does one that has not answered in
 * STORED_USER_WAIT_MS: start-up never waits on it. A late answer still counts. */
function useStoredUser(userManager: StoredUserSource | null) {
  const [user, setUser] = useState<User | null>(null);
  const [authLoaded, setAuthLoaded] = useState(false);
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
  return { user, setUser, authLoaded };
}

/** Database chain: open, migrate, seed. `retry` (the error view's reload) runs it again. */
function useDatabaseStart(adapter: DatabaseAdapter) {
  const [ready, setReady] = useState(false);
  const [dbError, setDbError] = useState<unknown>(null);
  const [retryToken, retry] = useToken();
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
  }, [adapter, retryToken]);
  return { ready, dbError, retry };
}

export function useAppController({ adapter: adapterProp, userManager = null }: AppProps) {
  const adapter = useMemo(() => adapterProp ?? new SqliteCommandAdapter(), [adapterProp]);
  const isPhone = useIsPhone();

  const [overrideRows, setOverrideRows] = useState<readonly TextOverrideRow[]>([]);
  const overrides = useMemo(() => overridesByLocale(overrideRows), [overrideRows]);
  // The root's own texts use the page's language and the user's overrides, like every screen.
  const translator = useMemo(() => createTranslator(bootLocale, overrides), [overrides]);
  const { t, tFormat, formatCount } = translator;

  const { ready, dbError, retry: retryDatabase } = useDatabaseStart(adapter);
  const [dataToken, bumpData] = useToken();
  const [workspacesToken, bumpWorkspaces] = useToken();
  const [overridesToken, bumpOverrides] = useToken();
  const [settingsToken, bumpSettings] = useToken();

  const { user, setUser, authLoaded } = useStoredUser(userManager);
  const subject = user?.profile.sub ?? null;
  const signIn = useSignIn(userManager, adapter, DEFAULT_API_BASE_URL, user, setUser);
  const [aiUsage, setAiUsage] = useState<AiUsageView | undefined>(undefined);

  const [workspaces, setWorkspaces] = useState<readonly Workspace[]>([]);
  const [projects, setProjects] = useState<readonly Project[]>([]);
  const [chosenFilter, setChosenFilter] = useState<WorkspaceFilter>(ALL_WORKSPACES);
  const [briefingSettings, setBriefingSettings] = useState<BriefingSettings>(briefingDefaults);
  const [briefingLoaded, setBriefingLoaded] = useState(false);

  const [settingsOpen, setSettingsOpen] = useState(false);
  const [section, setSection] = useState<Section>('today');
  const [openProjectId, setOpenProjectId] = useState<string | null>(null);
  const [tasksView, setTasksView] = useState<TasksView>('list');
  const [phoneTaskCount, setPhoneTaskCount] = useState<number | null>(null);
  const [boardCardCount, setBoardCardCount] = useState<number | null>(null);
  const [editor, setEditor] = useState<{ readonly mode: 'edit'; readonly task: TaskForEdit } | null>(null);
  const [newTask, setNewTask] = useState<NewTaskRequest | null>(null);
  const [trashOpen, setTrashOpen] = useState(false);
  const [textsOpen, setTextsOpen] = useState(false);
  const [briefingPageOpen, setBriefingPageOpen] = useState(false);
  // The error notice of the root's own flows, until dismissed.
  const [notice, setNotice] = useState<TextKey | null>(null);
  // Set by the night review's close, for this page's life only.
  const [closedReviewDay, setClosedReviewDay] = useState<LocalDate | null>(null);
  const [committedToday, setCommittedToday] = useState(false);
  // The desktop calendar's position; opening the calendar puts it back on the week of today.
  const [calendarPosition, setCalendarPosition] = useState<{ view: CalendarView; day: LocalDate } | null>(null);
  const [attentionOpen, setAttentionOpen] = useState(false);

  // The sync client on the clock every local write takes, with its scheduler.
  const userRef = useRef<User | null>(null);
  useEffect(() => {
    userRef.current = user;
  }, [user]);
  const onDataChanged = useCallback(
    (event: DataChangedEvent) => {
      const bumps = tokensForDataChanged(event.entityTypes);
      if (bumps.data) bumpData();
      if (bumps.workspaces) bumpWorkspaces();
      if (bumps.settings) {
        bumpSettings();
        // Another device's language shows at this page's next load, not only after the one after.
        refreshBootLocale(adapter, userRef.current?.profile.sub ?? null).catch((error: unknown) =>
          console.warn('failed to refresh the boot locale', error),
        );
      }
      if (bumps.overrides) bumpOverrides();
    },
    [adapter, bumpData, bumpWorkspaces, bumpSettings, bumpOverrides],
  );
  const sync = useSyncSession({
    adapter,
    ready,
    onDataChanged,
    signedInAs: user?.profile.sub ?? null,
    // The sign-in service's tokens, so that an expired one is renewed for every caller at once.
    tokens: {
      getAccessToken: () => signIn.tokens.getAccessToken(),
      refreshAccessToken: (rejected) => signIn.tokens.refreshAccessToken?.(rejected) ?? Promise.resolve(null),
      getSignedInSubject: () => userRef.current?.profile.sub ?? null,
    },
  });

  // Only the signed-in account's own rows: another account's never show.
  const ownerSub = user?.profile.sub ?? null;
  const loadOverrides = useCallback(() => loadTextOverrides(adapter, ownerSub), [adapter, ownerSub]);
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
  const applyBriefing = useCallback((loaded: BriefingSettings) => {
    setBriefingSettings(loaded);
    setBriefingLoaded(true);
  }, []);
  useLoadWhenReady(ready, settingsToken, loadBriefing, applyBriefing, 'failed to load the briefing settings');

  const loadWorkspaces = useCallback(() => listWorkspaces(adapter), [adapter]);
  useLoadWhenReady(ready, workspacesToken, loadWorkspaces, setWorkspaces, 'failed to load local workspaces');

  const loadProjects = useCallback(() => listProjects(adapter), [adapter]);
  useLoadWhenReady(ready, dataToken, loadProjects, setProjects, 'failed to load local projects');

  const clock = useDayClock(briefingSettings);
  // The briefing's facts as the Today pane last built them, for the summary.
  const [briefingFacts, setBriefingFacts] = useState<BriefingFacts>(() => buildBriefingFacts([], [], clock.today, 'UTC', 0));
  const [now, setNow] = useState(() => pageNow());
  // The stored values are the previous ones: only the changed keys are written. The reload re-arms the day clock.
  const saveBriefing = useCallback(
    async (next: BriefingSettings) => {
      await saveBriefingSettings(adapter, subject, await loadBriefingSettings(adapter, subject), next);
      bumpSettings();
    },
    [adapter, subject, bumpSettings],
  );
  const saveLanguage = (locale: Locale) => saveLocale(adapter, subject, locale);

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
  // An override saved or reset: the translator is rebuilt at once, and it is a write like any other.
  const textsChanged = useCallback(() => {
    bumpOverrides();
    wrote();
  }, [bumpOverrides, wrote]);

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
  const closeEditor = () => setEditor(null);
  // Closed without a task: a make-task request waiting on the page hears of it.
  const closeNewTask = () => {
    newTask?.onClosed?.();
    setNewTask(null);
  };
  const dismissNotice = () => setNotice(null);
  const taskGone = () => setNotice('NOT_FOUND');

  const activeWorkspaces = useMemo(() => activeWorkspacesOf(workspaces), [workspaces]);
  const reminderShell = useReminderShell({
    adapter,
    ready: ready && authLoaded,
    hasHost: inDesktopProgram(),
    reloadToken: dataToken,
    locale: bootLocale,
    overrides,
    projects,
    sub: subject,
    workspaces: activeWorkspaces,
    morningTime: briefingSettings.morningTime,
    onWrote: wrote,
    onOpenTask: openTask,
  });
  // The reminder probe, at a path of its own, shows in place of the shell.
  const probe = useProbePath();
  const filter = useMemo(() => effectiveWorkspaceFilter(chosenFilter, activeWorkspaces), [chosenFilter, activeWorkspaces]);
  const shownProjects = useMemo(
    () => sidebarProjects(projects, filter, activeWorkspaces),
    [projects, filter, activeWorkspaces],
  );

  const todayShown = section === 'today' && dbError === null;
  const todayActive = todayShown && ready;
  // The screens of projects, calendar and notes need the database: before it is ready, or
  // while it is in error, the tasks pane stays in view with its loading text or error view.
  const screensReady = ready && dbError === null;
  const projectsOpen = section === 'projects';
  const projectsShown = projectsOpen && screensReady;
  const calendarShown = section === 'calendar' && screensReady;
  const notesShown = section === 'notes' && screensReady;
  // The desktop project screens bring their own head.
  const newTaskOpen = newTask !== null && screensReady;
  // The texts page exists only while signed in.
  const textsShown = textsOpen && screensReady && ownerSub !== null;
  const briefingPageShown = briefingPageOpen && screensReady && briefingLoaded;
  const trashShown = trashOpen && screensReady;
  const reminderSettingsShown = reminderShell.settingsPageOpen && screensReady;
  // A page covers every pane beneath it.
  const pageOpen = newTaskOpen || trashShown || reminderSettingsShown || textsShown || briefingPageShown;
  const fullPageOpen = pageOpen || (projectsShown && (openProjectId !== null || !isPhone));
  const todayView = chooseTodayView({ ready, clock, closedReviewDay, isPhone, committed: committedToday });
  const reviewPending = clock.reviewDay !== null && clock.reviewDay !== closedReviewDay;
  const briefingTicks = todayActive && !reviewPending;
  useEffect(() => {
    if (!briefingTicks) return;
    const timer = setInterval(() => setNow(pageNow()), NOW_TICK_MS);
    return () => clearInterval(timer);
  }, [briefingTicks]);
  // The server writes the summary only for a signed-in user; signed out it is the device's.
  const summary = useBriefingSummary(
    briefingTicks && user !== null ? sync.client : null,
    briefingFacts,
    clock.today,
    now,
    briefingSettings.morningTime,
    bootLocale,
  );

  // The pages other than the new-task page: trash, texts, briefing settings, reminder settings.
  const closeSettingsPages = () => {
    setTrashOpen(false);
    setTextsOpen(false);
    setBriefingPageOpen(false);
    reminderShell.closeSettingsPage();
  };
  // Opening a section closes the pages and any open project.
  const openSection = (next: Section) => {
    setNewTask(null);
    closeSettingsPages();
    setOpenProjectId(null);
    setSection(next);
  };
  const navigate = (view: TasksView) => {
    openSection('tasks');
    setTasksView(view);
  };
  const openProjects = () => openSection('projects');
  const openProject = (id: string) => {
    if (!projects.some((project) => project.id === id)) return;
    openSection('projects');
    setOpenProjectId(id);
  };
  const openCalendar = () => {
    openSection('calendar');
    setCalendarPosition({ view: 'week', day: clock.today });
  };
  const openNotes = () => openSection('notes');
  const openToday = () => {
    openSection('today');
    setNow(pageNow());
  };

  const calendar = calendarPosition ?? { view: 'week' as const, day: clock.today };
  const stepCalendar = (delta: number) =>
    setCalendarPosition({ view: calendar.view, day: stepCalendarDay(calendar.view, calendar.day, delta, bootLocale) });
  const calendarToToday = () => setCalendarPosition({ view: calendar.view, day: clock.today });
  const setCalendarView = (view: CalendarView) => setCalendarPosition({ view, day: calendar.day });

  // The shell's create button (and the screens' own): the board creates into To do.
  const { closeSettingsPage: closeReminderSettings } = reminderShell;
  const createTask = useCallback(() => {
    setEditor(null);
    setTrashOpen(false);
    setTextsOpen(false);
    setBriefingPageOpen(false);
    closeReminderSettings();
    const onBoard = section !== 'projects' && section !== 'calendar' && tasksView === 'board';
    setNewTask({ initialStatus: onBoard ? TaskStatus.todo : TaskStatus.backlog });
  }, [section, tasksView, closeReminderSettings]);
  // Opening settings leaves projects open and closes the other pages.
  const openSettings = () => {
    if (section !== 'projects') setSection('tasks');
    closeSettingsPages();
    setSettingsOpen(true);
  };
  // The shell's settings button closes the new-task page too; the profile menu's leaves it open.
  const openSettingsFromShell = () => {
    setNewTask(null);
    openSettings();
  };
  const closeSettings = () => setSettingsOpen(false);
  // The trash opens from the settings panel and closes back to it.
  const openTrash = () => {
    setSettingsOpen(false);
    setTrashOpen(true);
  };
  const closeTrash = () => {
    setTrashOpen(false);
    setSettingsOpen(true);
  };
  // So do the texts.
  const openTexts = () => {
    setSettingsOpen(false);
    setTextsOpen(true);
  };
  const closeTexts = () => {
    setTextsOpen(false);
    setBriefingPageOpen(false);
    setSettingsOpen(true);
  };
  // And the phone's briefing settings page.
  const openBriefingPage = () => {
    setSettingsOpen(false);
    setBriefingPageOpen(true);
  };
  const closeBriefingPage = () => {
    setBriefingPageOpen(false);
    setSettingsOpen(true);
  };
  // A project page's create button: a backlog task of that project.
  const createProjectTask = (projectId: string) => {
    setEditor(null);
    setNewTask({ initialStatus: TaskStatus.backlog, initialProjectId: projectId });
  };
  const openAttention = () => setAttentionOpen(true);
  const closeAttention = () => setAttentionOpen(false);

  let subtitle: string | null = null;
  if (!isPhone && !projectsShown && !notesShown) {
    if (todayActive) subtitle = formatLocalDate(localDateToNoon(clock.today), datePatterns.dayTitle, bootLocale);
    else if (calendarShown && calendar.view === 'day') subtitle = formatDayTitle(calendar.day, bootLocale);
    else if (calendarShown && calendar.view === 'month') subtitle = formatMonthTitle(calendar.day, bootLocale);
    else if (calendarShown) {
      const week = weekRangeOf(bootLocale, calendar.day);
      subtitle = tFormat('calendar.weekOf', { range: formatWeekTitle(week.whenFrom, week.whenTo, bootLocale) });
    } else if (!todayShown && tasksView === 'backlog') subtitle = t('backlog.subtitle');
    else if (!todayShown && tasksView === 'board' && boardCardCount !== null) {
      subtitle = tFormat(pluralKey('board.subtitle', boardCardCount), { N: formatCount(boardCardCount) });
    }
  }

  const tasksHidden = pageOpen || projectsShown || calendarShown || notesShown || todayShown;
  const defaultWorkspaceId = filter !== ALL_WORKSPACES ? filter : (activeWorkspaces[0]?.id ?? null);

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
    return new Promise((resolve, reject) => {
      // The page also closes after its save: only a close before the task was made is a refusal.
      let created = false;
      makeTaskFrom({
        initialStatus: TaskStatus.backlog,
        workspaceId,
        prefill: { title: item.text, deadline: item.dueDate, waitingOn: item.owner },
        onCreated: (taskId) => {
          created = true;
          attachTaskToActionItem(adapter, item.id, noteId, taskId).then(resolve, reject);
        },
        onClosed: () => {
          if (!created) reject(new Error('the new-task page closed without a task'));
        },
      });
    });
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

  return {
    adapter,
    isPhone,
    overrides,
    t,
    ready,
    dbError,
    retryDatabase,
    dataToken,
    bumpWorkspaces,
    user,
    authLoaded,
    signIn,
    sync,
    aiUsage,
    workspaces,
    projects,
    activeWorkspaces,
    filter,
    chooseFilter: setChosenFilter,
    shownProjects,
    defaultWorkspaceId,
    briefingSettings,
    saveBriefing,
    saveLanguage,
    clock,
    todayView,
    setCommittedToday,
    setClosedReviewDay,
    summary,
    setBriefingFacts,
    settingsOpen,
    openSettings,
    openSettingsFromShell,
    closeSettings,
    openTrash,
    closeTrash,
    overrideRows,
    ownerSub,
    textsShown,
    briefingPageShown,
    openBriefingPage,
    closeBriefingPage,
    openTexts,
    closeTexts,
    textsChanged,
    createProjectTask,
    attentionOpen,
    openAttention,
    closeAttention,
    projectsOpen,
    openProjectId,
    todayShown,
    todayActive,
    screensReady,
    projectsShown,
    calendarShown,
    notesShown,
    newTaskOpen,
    pageOpen,
    trashShown,
    reminderSettingsShown,
    fullPageOpen,
    tasksHidden,
    navigate,
    openProjects,
    openProject,
    openCalendar,
    openNotes,
    openToday,
    tasksView,
    screenProps,
    taskCount,
    setPhoneTaskCount,
    setBoardCardCount,
    subtitle,
    calendar,
    stepCalendar,
    calendarToToday,
    setCalendarView,
    editor,
    closeEditor,
    newTask,
    closeNewTask,
    makeActionItemTask,
    makeIdeaTask,
    createTask,
    editTask,
    openTask,
    wrote,
    notice,
    setNotice,
    dismissNotice,
    taskGone,
    reminderShell,
    // "Back to tasks" shows the tasks, also after a start at the probe's path.
    probe: {
      ...probe,
      close: () => {
        probe.close();
        openSection('tasks');
      },
    },
  };
}
