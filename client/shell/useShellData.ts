// What the shell loads once the database is ready: the text overrides, the
// briefing settings, the workspaces and projects, each with its reload token,
// and the sync session that bumps them when other devices change the data.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { User } from 'oidc-client-ts';
import type { DatabaseAdapter } from '../data/adapter';
import type { Locale } from '../i18n/locale';
import type { TextOverrides } from '../i18n/textLookup';
import {
  adoptSignedOutSettings,
  briefingDefaults,
  loadBriefingSettings,
  migrateLegacyLocale,
  refreshBootLocale,
  saveBriefingSettings,
  saveLocale,
  type BriefingSettings,
} from '../settings/settingsStore';
import { loadTextOverrides, overridesByLocale, type TextOverrideRow } from '../settings/textOverrides';
import type { DataChangedEvent } from '../sync/dataChangedBus';
import { listProjects, type Project, type Workspace } from '../workspaces/workspaceStore';
import { useToken } from './startHooks';
import { useLatestLoad, useLatestRun } from '../data/useLatestLoad';
import { reportFailure } from '../data/reportFailure';
import {
  activeWorkspacesOf,
  ALL_WORKSPACES,
  arrivedWorkspaces,
  defaultWorkspaceId,
  effectiveWorkspaceFilter,
  readWorkspaces,
  sidebarProjects,
  tokensForDataChanged,
  type WorkspaceFilter,
} from './startup';
import { useSyncSession, type SyncSession } from './syncSession';
import type { TokenSource } from '../sync/apiClient';

// Stable empty lists until the first answer, so that what is derived from them keeps its identity.
const kNoRows: readonly TextOverrideRow[] = [];
const kNone: readonly never[] = [];

export interface ShellData {
  /** Every screen's reload token: it moves on each write here or from sync. */
  readonly dataToken: number;
  readonly bumpWorkspaces: () => void;
  readonly overrideRows: readonly TextOverrideRow[];
  readonly overrides: TextOverrides;
  readonly briefingSettings: BriefingSettings;
  readonly briefingLoaded: boolean;
  readonly saveBriefing: (next: BriefingSettings) => Promise<void>;
  readonly saveLanguage: (locale: Locale) => Promise<void>;
  readonly workspaces: readonly Workspace[];
  readonly activeWorkspaces: readonly Workspace[];
  readonly projects: readonly Project[];
  /** The sidebar's projects, of the filtered workspaces. */
  readonly shownProjects: readonly Project[];
  readonly filter: WorkspaceFilter;
  readonly chooseFilter: (filter: WorkspaceFilter) => void;
  /** Where a new task goes: the filtered workspace, else the first. */
  readonly defaultWorkspaceId: string | null;
  readonly sync: SyncSession;
  /** Rows of these types changed outside the screens' own writes: each list holding them reloads. */
  readonly dataChanged: (entityTypes: readonly string[]) => void;
  /** A write reported by a screen: every holder of the data token queries again, and a push follows. */
  readonly wrote: () => void;
  /** Every list read again, the workspaces too: a failed screen's reload. */
  readonly reload: () => void;
  /** An override saved or reset: the translator is rebuilt at once, and it is a write like any other. */
  readonly textsChanged: () => void;
}

export function useShellData(
  adapter: DatabaseAdapter,
  ready: boolean,
  authLoaded: boolean,
  user: User | null,
  tokens: TokenSource,
): ShellData {
  const subject = user?.profile.sub ?? null;
  const [dataToken, bumpData] = useToken();
  const [workspacesToken, bumpWorkspaces] = useToken();
  const [overridesToken, bumpOverrides] = useToken();
  const [settingsToken, bumpSettings] = useToken();
  const [chosenFilter, setChosenFilter] = useState<WorkspaceFilter>(ALL_WORKSPACES);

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
          reportFailure('failed to refresh the boot locale', error),
        );
      }
      if (bumps.overrides) bumpOverrides();
    },
    [adapter, bumpData, bumpWorkspaces, bumpSettings, bumpOverrides],
  );
  const announce = useCallback(
    (entityTypes: readonly string[]) => onDataChanged({ source: 'full-resync', entityTypes }),
    [onDataChanged],
  );
  const sync = useSyncSession({
    adapter,
    ready,
    onDataChanged,
    signedInAs: subject,
    // The sign-in service's tokens, so that an expired one is renewed for every caller at once.
    tokens: {
      getAccessToken: () => tokens.getAccessToken(),
      refreshAccessToken: (rejected) => tokens.refreshAccessToken?.(rejected) ?? Promise.resolve(null),
      getSignedInSubject: () => userRef.current?.profile.sub ?? null,
    },
  });

  // Only the signed-in account's own rows: another account's never show.
  const loadOverrides = useCallback(() => loadTextOverrides(adapter, subject), [adapter, subject]);
  const overrideRows =
    useLatestLoad(ready ? loadOverrides : null, overridesToken, 'failed to load text overrides').value ?? kNoRows;
  const overrides = useMemo(() => overridesByLocale(overrideRows), [overrideRows]);

  // Once the stored user is known: the older language value, signed-out settings
  // under the account, and the boot locale from the owner's setting.
  const applyLocale = useCallback(async () => {
    await migrateLegacyLocale(adapter, subject);
    if (subject !== null) await adoptSignedOutSettings(adapter, subject);
    await refreshBootLocale(adapter, subject);
  }, [adapter, subject]);
  useLatestRun(ready && authLoaded ? applyLocale : null, 0, bumpSettings, (error) =>
    reportFailure('failed to apply the locale setting', error),
  );

  const loadBriefing = useCallback(() => loadBriefingSettings(adapter, subject), [adapter, subject]);
  const loadedBriefing = useLatestLoad(
    ready ? loadBriefing : null,
    settingsToken,
    'failed to load the briefing settings',
  ).value;
  const briefingSettings = loadedBriefing ?? briefingDefaults;
  const briefingLoaded = loadedBriefing !== null;

  const loadWorkspaces = useCallback(() => readWorkspaces(adapter, workspacesToken), [adapter, workspacesToken]);
  const loadedWorkspaces = useLatestLoad(
    ready ? loadWorkspaces : null,
    workspacesToken,
    'failed to load local workspaces',
  ).value;
  // The list read ahead at start, when it landed before the database was reported ready: the first
  // panes drawn with the database know the workspaces, not an empty list first.
  const earlyWorkspaces = useMemo(() => (ready ? arrivedWorkspaces(adapter, 0) : null), [adapter, ready]);
  const workspaces = loadedWorkspaces ?? earlyWorkspaces ?? kNone;

  const loadProjects = useCallback(() => listProjects(adapter), [adapter]);
  const projects = useLatestLoad(ready ? loadProjects : null, dataToken, 'failed to load local projects').value ?? kNone;

  const syncClient = sync.client;
  // The stored values are the previous ones: only the changed keys are written. The reload re-arms the day clock,
  // and the settings go up like any other write.
  const saveBriefing = useCallback(
    async (next: BriefingSettings) => {
      await saveBriefingSettings(adapter, subject, await loadBriefingSettings(adapter, subject), next);
      bumpSettings();
      syncClient?.scheduleDebouncedPush();
    },
    [adapter, subject, bumpSettings, syncClient],
  );
  const saveLanguage = useCallback((locale: Locale) => saveLocale(adapter, subject, locale), [adapter, subject]);

  const wrote = useCallback(() => {
    bumpData();
    syncClient?.scheduleDebouncedPush();
  }, [bumpData, syncClient]);
  const reload = useCallback(() => {
    bumpData();
    bumpWorkspaces();
  }, [bumpData, bumpWorkspaces]);
  const textsChanged = useCallback(() => {
    bumpOverrides();
    wrote();
  }, [bumpOverrides, wrote]);

  const activeWorkspaces = useMemo(() => activeWorkspacesOf(workspaces), [workspaces]);
  const filter = useMemo(() => effectiveWorkspaceFilter(chosenFilter, activeWorkspaces), [chosenFilter, activeWorkspaces]);
  const shownProjects = useMemo(
    () => sidebarProjects(projects, filter, activeWorkspaces),
    [projects, filter, activeWorkspaces],
  );
  const newTaskWorkspaceId = defaultWorkspaceId(filter, activeWorkspaces);

  return {
    dataToken,
    bumpWorkspaces,
    overrideRows,
    overrides,
    briefingSettings,
    briefingLoaded,
    saveBriefing,
    saveLanguage,
    workspaces,
    activeWorkspaces,
    projects,
    shownProjects,
    filter,
    chooseFilter: setChosenFilter,
    defaultWorkspaceId: newTaskWorkspaceId,
    sync,
    dataChanged: announce,
    wrote,
    reload,
    textsChanged,
  };
}
