// The rules of the page's start-up that decide things: the database chain,
// the page language, the back-off of the sync engine build, which reload
// tokens an event moves, and the first view of the Today pane.
import type { DatabaseAdapter } from '../data/adapter';
import type { LocalDate } from '../data/localDate';
import { runMigrations } from '../data/migrations';
import { startRead } from '../data/readAhead';
import { listWorkspaces, seedWorkspaces, type Project, type Workspace } from '../workspaces/workspaceStore';
import type { Locale } from '../i18n/locale';

export interface DatabaseChainSteps {
  readonly migrate: (adapter: DatabaseAdapter) => Promise<unknown>;
  readonly seed: (adapter: DatabaseAdapter) => Promise<unknown>;
}

const defaultSteps: DatabaseChainSteps = { migrate: runMigrations, seed: seedWorkspaces };

const runningChains = new WeakMap<DatabaseAdapter, Promise<void>>();

/**
 * Opens, migrates and seeds the database. A run that is still going is shared
 * by every caller of the same adapter: strict mode's second effect run or a
 * second press of reload never starts a second seed beside the first.
 */
export function startDatabase(adapter: DatabaseAdapter, steps: DatabaseChainSteps = defaultSteps): Promise<void> {
  const running = runningChains.get(adapter);
  if (running) return running;
  const run = (async () => {
    await adapter.open();
    await steps.migrate(adapter);
    await steps.seed(adapter);
  })();
  runningChains.set(adapter, run);
  const forget = () => {
    if (runningChains.get(adapter) === run) runningChains.delete(adapter);
  };
  run.then(forget, forget);
  return run;
}

const earlyStarts = new WeakMap<DatabaseAdapter, Promise<void>>();

/**
 * Starts the chain as soon as the page's script runs, before the first render, so that the host
 * works on the database while the page draws. The root's first start takes this run over,
 * whatever its outcome: a failure shows the error view and is not tried again by itself.
 */
export function startDatabaseEarly(adapter: DatabaseAdapter, steps: DatabaseChainSteps = defaultSteps): Promise<void> {
  const run = startDatabase(adapter, steps);
  earlyStarts.set(adapter, run);
  // The root reports the outcome; until it takes the run, a failure is not unhandled.
  run.catch(() => undefined);
  return run;
}

/** The early run of this adapter, once; then undefined. */
export function takeEarlyStart(adapter: DatabaseAdapter): Promise<void> | undefined {
  const run = earlyStarts.get(adapter);
  earlyStarts.delete(adapter);
  return run;
}

/** Puts the page language on the document's root element, once, before the first render. */
export function applyPageLocale(doc: Document | undefined, locale: Locale, direction: 'ltr' | 'rtl'): void {
  if (!doc) return;
  doc.documentElement.lang = locale;
  doc.documentElement.dir = direction;
}

export const ENGINE_RETRY_MAX_MS = 60_000;

/** Wait before the next sync engine build, n counting the failed builds since the last success. */
export function engineRetryDelay(failures: number): number {
  return Math.min(1000 * 2 ** failures, ENGINE_RETRY_MAX_MS);
}

export interface TokenBumps {
  readonly data: boolean;
  readonly workspaces: boolean;
  readonly overrides: boolean;
  readonly settings: boolean;
}

/** Which reload tokens a data-changed event of the sync engine moves. */
export function tokensForDataChanged(entityTypes: readonly string[]): TokenBumps {
  return {
    data: true,
    workspaces: entityTypes.includes('workspace'),
    overrides: entityTypes.includes('text_override'),
    settings: entityTypes.includes('setting'),
  };
}

/** The day clock as the Today pane reads it. */
export interface DayClockView {
  readonly today: LocalDate;
  readonly morningReached: boolean;
  readonly reviewDay: LocalDate | null;
}

/** The review day still to show: none once the user closed that very day in this page's life. */
export function pendingReviewDay(reviewDay: LocalDate | null, closedReviewDay: LocalDate | null): LocalDate | null {
  return reviewDay !== null && reviewDay !== closedReviewDay ? reviewDay : null;
}

export type TodayView = 'loading' | 'night-review' | 'today-plan' | 'phone-briefing' | 'desktop-briefing';

export interface TodayViewInput {
  readonly ready: boolean;
  readonly clock: DayClockView;
  readonly closedReviewDay: LocalDate | null;
  readonly isPhone: boolean;
  /** Some briefing task is planned for today. */
  readonly committed: boolean;
}

/** What the Today pane shows while Today is shown without a database error. */
export function chooseTodayView(input: TodayViewInput): TodayView {
  if (!input.ready) return 'loading';
  if (pendingReviewDay(input.clock.reviewDay, input.closedReviewDay) !== null) return 'night-review';
  if (!input.isPhone) return 'desktop-briefing';
  return input.committed || !input.clock.morningReached ? 'today-plan' : 'phone-briefing';
}

/** `all`, or the id of one workspace. */
export type WorkspaceFilter = string;
export const ALL_WORKSPACES: WorkspaceFilter = 'all';

export function activeWorkspacesOf(workspaces: readonly Workspace[]): Workspace[] {
  return workspaces.filter((workspace) => workspace.archivedAt === null);
}

/** The chosen filter while it names an active workspace; an archived or vanished one falls back to all. */
export function effectiveWorkspaceFilter(chosen: WorkspaceFilter, active: readonly Workspace[]): WorkspaceFilter {
  return chosen === ALL_WORKSPACES || active.some((workspace) => workspace.id === chosen) ? chosen : ALL_WORKSPACES;
}

/** Where new tasks go: the filtered workspace, else the first active one, else none. */
export function defaultWorkspaceId(filter: WorkspaceFilter, active: readonly Workspace[]): string | null {
  return filter === ALL_WORKSPACES ? (active[0]?.id ?? null) : filter;
}

/** The sidebar's projects: not archived, in a shown workspace; those on hold last, each group in list order. */
export function sidebarProjects(
  projects: readonly Project[],
  filter: WorkspaceFilter,
  active: readonly Workspace[],
): Project[] {
  const shown = projects.filter(
    (project) =>
      project.status !== 'archived' &&
      (filter === ALL_WORKSPACES
        ? active.some((workspace) => workspace.id === project.workspaceId)
        : project.workspaceId === filter),
  );
  return [...shown.filter((project) => project.status !== 'on_hold'), ...shown.filter((p) => p.status === 'on_hold')];
}

// The workspace list, read as soon as the database is ready at start, under the workspaces token.
export const {
  prefetch: prefetchWorkspaces,
  read: readWorkspaces,
  arrived: arrivedWorkspaces,
} = startRead<Workspace[]>('workspaces', (adapter) => listWorkspaces(adapter));
