// The root's state: the start-up chain, the shell's data, where the shell is
// (one `Navigation` value moved by actions) and what of it shows while the
// database starts or fails. `Root` renders what this hook returns.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { User } from 'oidc-client-ts';
import { SqliteCommandAdapter, type DatabaseAdapter } from '../data/adapter';
import { inDesktopProgram } from '../host';
import type { Locale } from '../i18n/locale';
import { createTranslator, type TextKey } from '../i18n/translator';
import type { Translator } from '../i18n/textLookup';
import { useReminderShell, type ReminderShell } from '../reminders/useReminderShell';
import { readBootLocale } from '../settings/settingsStore';
import { DEFAULT_API_BASE_URL } from '../sync/apiBase';
import type { ScreenEnvironment } from '../screens/screenEnvironment';
import { useAiUsage } from './aiUsage';
import { useIsPhone } from './layout';
import { useProbePath } from './probePath';
import { shownOf, type Navigation, type NavigationAction, type NewTaskRequest, type Shown } from './route';
import type { AiUsageView } from './settingsPanel';
import { shellSubtitle, useCalendarPosition, type CalendarControls } from './shellHead';
import { useShellEnvironment } from './shellEnvironment';
import { sectionMoves, useOpenTask, type SectionMoves } from './shellMoves';
import { taskMaking, type PendingMake, type TaskMaking } from './makeTasks';
import { useDatabaseStart, useStoredUser, type StoredUserSource } from './startHooks';
import { useShellData, type ShellData } from './useShellData';
import { useNavigation } from './useNavigation';
import { useSignIn, type SwitchControl } from './useSignIn';
import { storedUserFits } from '../auth/signIn';
import { holdSyncForSwitch } from '../sync/accountSwitch';
import { useContextMenuLabels } from './useContextMenuLabels';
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

export interface AppController extends ShellData, TaskMaking, SectionMoves {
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
  readonly openTask: (id: string) => void;
  readonly subtitle: string | null;
  readonly taskCount: number | null;
  readonly setPhoneTaskCount: (count: number | null) => void;
  readonly setBoardCardCount: (count: number | null) => void;
  /** The error notice of the root's own flows, until dismissed. */
  readonly notice: TextKey | null;
  readonly setNotice: (notice: TextKey | null) => void;
  readonly reminderShell: ReminderShell;
}

export function useAppController({ adapter: adapterProp, userManager = null }: AppProps): AppController {
  const adapter = useMemo(() => adapterProp ?? new SqliteCommandAdapter(), [adapterProp]);
  const isPhone = useIsPhone();
  const { ready, dbError, retry: retryDatabase } = useDatabaseStart(adapter);
  // The stored user is adopted only once the database tells whose data it holds.
  const [databaseReady] = useState(() => {
    let resolve = () => {};
    const promise = new Promise<void>((settle) => (resolve = settle));
    return { promise, resolve };
  });
  useEffect(() => {
    if (ready) databaseReady.resolve();
  }, [ready, databaseReady]);
  const vetStoredUser = useMemo(
    () => async (stored: User) => {
      await databaseReady.promise;
      return storedUserFits(adapter, stored);
    },
    [adapter, databaseReady],
  );
  const { user, setUser, authLoaded, keyringLocked } = useStoredUser(userManager, vetStoredUser);
  const ownerSub = user?.profile.sub ?? null;
  const switchControl = useRef<SwitchControl | null>(null);
  const signIn = useSignIn(userManager, adapter, DEFAULT_API_BASE_URL, user, setUser, keyringLocked, switchControl);
  const data = useShellData(adapter, ready, authLoaded, user, signIn.tokens);
  const { scheduler: syncScheduler, client: syncClient } = data.sync;
  const { dataChanged } = data;
  useEffect(() => {
    switchControl.current = {
      holdSync: () => holdSyncForSwitch(syncScheduler, syncClient),
      dataChanged,
    };
  }, [syncScheduler, syncClient, dataChanged]);
  // The root's own texts use the page's language and the user's overrides, like every screen.
  const translator = useMemo(() => createTranslator(bootLocale, data.overrides), [data.overrides]);
  useContextMenuLabels(translator, inDesktopProgram());
  const [nav, go] = useNavigation();
  const [notice, setNotice] = useState<TextKey | null>(null);
  const [phoneTaskCount, setPhoneTaskCount] = useState<number | null>(null);
  const [boardCardCount, setBoardCardCount] = useState<number | null>(null);
  const aiUsage = useAiUsage(adapter, nav.settingsOpen && ready, DEFAULT_API_BASE_URL, signIn.tokens);
  // One holder for the page's life: the waiting make-task outlives every render.
  const [pendingMake] = useState<PendingMake>(() => ({ current: null }));

  const openTask = useOpenTask(adapter, go, setNotice, data.dataToken);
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
  const environment = useShellEnvironment(screensReady, adapter, data, openTask);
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
    ...sectionMoves(go, data.projects, calendar, today, probe),
    openTask,
    subtitle,
    taskCount: ready && isPhone && nav.tasksView === 'list' && !shown.tasksHidden ? phoneTaskCount : null,
    setPhoneTaskCount,
    setBoardCardCount,
    notice,
    setNotice,
    reminderShell,
  };
}
