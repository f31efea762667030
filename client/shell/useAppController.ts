// The root's state: the start-up chain, the shell's data, where the shell is
// (one `Navigation` value moved by actions) and what of it shows while the
// database starts or fails. `Root` renders what this hook returns.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import type { User } from 'oidc-client-ts';
import { SqliteCommandAdapter, type DatabaseAdapter } from '../data/adapter';
import { inDesktopProgram } from '../host';
import type { Locale } from '../i18n/locale';
import { createTranslator, type TextKey } from '../i18n/translator';
import type { Translator } from '../i18n/textLookup';
import { useReminderShell, type ReminderShell } from '../reminders/useReminderShell';
import { readBootLocale } from '../settings/settingsStore';
import { DEFAULT_API_BASE_URL } from '../sync/apiBase';
import { loadTaskForEdit } from '../tasks/taskRepository';
import type { ScreenEnvironment } from '../tasks/screenEnvironment';
import { readAiUsageView } from './aiUsage';
import { useIsPhone } from './layout';
import { useProbePath, type ProbePath } from './probePath';
import {
  navigate,
  newTaskRequestOf,
  shownOf,
  START_NAVIGATION,
  type Navigation,
  type NavigationAction,
  type NewTaskRequest,
  type Shown,
} from './route';
import type { AiUsageView } from './settingsPanel';
import { shellSubtitle, useCalendarPosition, type CalendarControls } from './shellHead';
import { taskMaking, type PendingMake, type TaskMaking } from './makeTasks';
import { useDatabaseStart, useStoredUser, type StoredUserSource } from './startHooks';
import { useShellData, type ShellData } from './useShellData';
import { useSignIn } from './useSignIn';
import { useTodayState, type TodayState } from './useTodayState';

export { STORED_USER_WAIT_MS, type StoredUserSource } from './startHooks';
export { NOW_TICK_MS } from './useTodayState';
export type { NewTaskRequest, Section } from './route';

/** Read once when the module loads; a change of language saves and reloads the page. */
export const bootLocale: Locale = readBootLocale();

export interface AppProps {
  readonly adapter?: DatabaseAdapter;
  /** The sign-in service's user manager; absent: no sign-in on this page, so it is signed out. */
  readonly userManager?: StoredUserSource | null;
}

export interface AppController extends ShellData, TaskMaking {
  readonly adapter: DatabaseAdapter;
  readonly isPhone: boolean;
  readonly t: Translator['t'];
  readonly ready: boolean;
  readonly dbError: unknown;
  readonly retryDatabase: () => void;
  readonly user: User | null;
  readonly authLoaded: boolean;
  readonly ownerSub: string | null;
  readonly signIn: ReturnType<typeof useSignIn>;
  readonly aiUsage: AiUsageView | undefined;
  readonly nav: Navigation;
  readonly go: (action: NavigationAction) => void;
  readonly shown: Shown;
  /** The screens' shared props; null until the database is ready. */
  readonly environment: ScreenEnvironment | null;
  readonly today: TodayState;
  readonly calendar: CalendarControls;
  readonly openProject: (id: string) => void;
  readonly openCalendar: () => void;
  readonly openToday: () => void;
  readonly openTask: (id: string) => void;
  readonly subtitle: string | null;
  readonly taskCount: number | null;
  readonly setPhoneTaskCount: (count: number | null) => void;
  readonly setBoardCardCount: (count: number | null) => void;
  /** The error notice of the root's own flows, until dismissed. */
  readonly notice: TextKey | null;
  readonly setNotice: (notice: TextKey | null) => void;
  readonly reminderShell: ReminderShell;
  readonly probe: ProbePath;
}

/** Closed without a task: a make-task request that leaves the page hears of it. */
function useClosedRequestNotice(request: NewTaskRequest | null) {
  const previous = useRef<NewTaskRequest | null>(null);
  useEffect(() => {
    if (previous.current !== null && previous.current !== request) previous.current.onClosed?.();
    previous.current = request;
  }, [request]);
}

export function useAppController({ adapter: adapterProp, userManager = null }: AppProps): AppController {
  const adapter = useMemo(() => adapterProp ?? new SqliteCommandAdapter(), [adapterProp]);
  const isPhone = useIsPhone();
  const { ready, dbError, retry: retryDatabase } = useDatabaseStart(adapter);
  const { user, setUser, authLoaded } = useStoredUser(userManager);
  const ownerSub = user?.profile.sub ?? null;
  const signIn = useSignIn(userManager, adapter, DEFAULT_API_BASE_URL, user, setUser);
  const data = useShellData(adapter, ready, authLoaded, user, signIn.tokens);
  // The root's own texts use the page's language and the user's overrides, like every screen.
  const translator = useMemo(() => createTranslator(bootLocale, data.overrides), [data.overrides]);
  const [nav, go] = useReducer(navigate, START_NAVIGATION);
  const [notice, setNotice] = useState<TextKey | null>(null);
  const [phoneTaskCount, setPhoneTaskCount] = useState<number | null>(null);
  const [boardCardCount, setBoardCardCount] = useState<number | null>(null);
  const [aiUsage, setAiUsage] = useState<AiUsageView | undefined>(undefined);
  useClosedRequestNotice(newTaskRequestOf(nav));
  // One holder for the page's life: the waiting make-task outlives every render.
  const [pendingMake] = useState<PendingMake>(() => ({ current: null }));

  // The AI usage line while the settings panel is open; the value stays after it closes.
  useEffect(() => {
    if (!nav.settingsOpen || !ready) return;
    let cancelled = false;
    void readAiUsageView(adapter, DEFAULT_API_BASE_URL, signIn.tokens).then((usage) => {
      if (!cancelled) setAiUsage(usage);
    });
    return () => {
      cancelled = true;
    };
  }, [nav.settingsOpen, ready, adapter, signIn.tokens]);

  const openTask = useCallback(
    (id: string) => {
      loadTaskForEdit(adapter, id).then(
        (task) => {
          // A task deleted meanwhile (here or on another device) is not opened: the notice says so.
          if (task) go({ type: 'editTask', task });
          else setNotice('NOT_FOUND');
        },
        (error: unknown) => console.warn('failed to open task', error),
      );
    },
    [adapter],
  );
  const reminderShell = useReminderShell({
    adapter,
    ready: ready && authLoaded,
    hasHost: inDesktopProgram(),
    reloadToken: data.dataToken,
    locale: bootLocale,
    overrides: data.overrides,
    projects: data.projects,
    sub: ownerSub,
    workspaces: data.activeWorkspaces,
    morningTime: data.briefingSettings.morningTime,
    onWrote: data.wrote,
    onOpenTask: openTask,
  });
  const probe = useProbePath();

  const screensReady = ready && dbError === null;
  const shown = shownOf(nav, {
    ready,
    failed: dbError !== null,
    signedIn: ownerSub !== null,
    briefingLoaded: data.briefingLoaded,
    isPhone,
  });
  const today = useTodayState({
    settings: data.briefingSettings,
    ready,
    isPhone,
    active: shown.todayActive,
    summaryClient: user !== null ? data.sync.client : null,
    locale: bootLocale,
  });
  const calendar = useCalendarPosition(today.clock.today, bootLocale);
  const subtitle = shellSubtitle(
    {
      isPhone,
      projectsShown: shown.projects,
      notesShown: shown.notes,
      todayShown: shown.today,
      todayActive: shown.todayActive,
      calendarShown: shown.calendar,
      calendar: calendar.calendar,
      today: today.clock.today,
      tasksView: nav.tasksView,
      boardCardCount,
    },
    translator,
    bootLocale,
  );
  const environment: ScreenEnvironment | null = useMemo(
    () =>
      screensReady
        ? {
            adapter,
            reloadToken: data.dataToken,
            workspaceFilter: data.filter,
            projects: data.projects,
            workspaces: data.activeWorkspaces,
            onOpenTask: openTask,
            onWrote: data.wrote,
          }
        : null,
    [screensReady, adapter, data.dataToken, data.filter, data.projects, data.activeWorkspaces, openTask, data.wrote],
  );
  const openNewTask = (request: NewTaskRequest) => go({ type: 'openNewTask', request });

  return {
    ...data,
    ...taskMaking(adapter, data.defaultWorkspaceId, openNewTask, data.wrote, pendingMake),
    adapter,
    isPhone,
    t: translator.t,
    ready,
    dbError,
    retryDatabase,
    user,
    authLoaded,
    ownerSub,
    signIn,
    aiUsage,
    nav,
    go,
    shown,
    environment,
    today,
    calendar,
    openProject: (id) => {
      if (data.projects.some((project) => project.id === id)) go({ type: 'openProject', projectId: id });
    },
    openCalendar: () => {
      go({ type: 'openSection', section: 'calendar' });
      calendar.reset();
    },
    openToday: () => {
      go({ type: 'openSection', section: 'today' });
      today.refreshNow();
    },
    openTask,
    subtitle,
    taskCount: ready && isPhone && nav.tasksView === 'list' && !shown.tasksHidden ? phoneTaskCount : null,
    setPhoneTaskCount,
    setBoardCardCount,
    notice,
    setNotice,
    reminderShell,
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
