// Runs the plan against a platform's notification list: a debounced single-flight loop, and the
// reconciliation that sends the list only what changed.
import {
  entryKey,
  planReminderSlots,
  REMINDER_CONFIG,
  type HeldReminder,
  type ReminderPlan,
  type ReminderSlot,
  type ReminderTask,
  type ShownReminders,
  type ToastEntry,
} from './reminderEngine';
import type { PlannedNotification } from './reminderTexts';
import type { ShownReminderRecord } from './shownReminderRecord';
import { reportFailure } from '../data/reportFailure';

export interface ReminderPortLabels {
  readonly channel: string;
  readonly snooze: string;
  readonly snoozeAll: string;
  readonly open: string;
}

export interface ReminderHealth {
  readonly exactAlarms: 'granted' | 'denied';
  readonly notifications: 'granted' | 'denied' | 'prompt';
}

export type NotificationState = 'SCHEDULED' | 'TRIGGERED';

/** A user's action on a notification, as the platform reports it. */
export interface ReminderActionEvent {
  readonly actionId: string;
  readonly entries: readonly ToastEntry[];
  readonly until?: string | null;
}

/** What the engine needs of a platform's notification list. */
export interface ReminderPort {
  prepare(labels: ReminderPortLabels): Promise<void>;
  health(): Promise<ReminderHealth>;
  requestNotifications(): Promise<void>;
  openExactAlarmSettings(): Promise<void>;
  list(state: NotificationState): Promise<PlannedNotification[]>;
  schedule(items: readonly PlannedNotification[], exact: boolean): Promise<void>;
  cancel(ids: readonly number[]): Promise<void>;
  removeDelivered(ids: readonly number[]): Promise<void>;
  onAction(handler: (event: ReminderActionEvent) => void): Promise<() => void>;
}

/** The platform's health and lists as one pass read them. */
export interface PortState {
  readonly health: ReminderHealth;
  readonly scheduled: readonly PlannedNotification[];
  readonly delivered: readonly PlannedNotification[];
}

/** The health, and the lists unless notifications are denied (then the list is not asked at all). */
export async function readPortState(port: ReminderPort): Promise<PortState> {
  const health = await port.health();
  if (health.notifications === 'denied') return { health, scheduled: [], delivered: [] };
  const [scheduled, delivered] = await Promise.all([port.list('SCHEDULED'), port.list('TRIGGERED')]);
  return { health, scheduled, delivered };
}

/** What the platform has shown, for the planner. */
export function shownReminders(delivered: readonly PlannedNotification[]): ShownReminders {
  return {
    ids: new Set(delivered.map((item) => item.id)),
    entryKeys: new Set(delivered.flatMap((item) => item.entries.map(entryKey))),
  };
}

export async function reconcileReminders(
  port: ReminderPort,
  items: readonly PlannedNotification[],
  liveKeys: readonly string[],
  read?: PortState,
): Promise<ReminderHealth> {
  const { health, scheduled, delivered } = read ?? (await readPortState(port));
  if (health.notifications === 'denied') return health;
  const exact = health.exactAlarms === 'granted';
  const planned = new Map(items.map((item) => [item.id, item]));

  const toCancel: number[] = [];
  const unchanged = new Set<number>();
  for (const item of scheduled) {
    const plan = planned.get(item.id);
    if (plan === undefined || plan.fingerprint !== item.fingerprint || item.exact !== exact) toCancel.push(item.id);
    else unchanged.add(item.id);
  }
  const { ids: deliveredIds, entryKeys: deliveredKeys } = shownReminders(delivered);
  // Shown once already (under this id or with all its entries under another): never again.
  const toSchedule = items.filter(
    (item) =>
      !deliveredIds.has(item.id) &&
      !unchanged.has(item.id) &&
      !(item.entries.length > 0 && item.entries.every((entry) => deliveredKeys.has(entryKey(entry)))),
  );
  const live = new Set(liveKeys);
  const toRemove = delivered
    .filter((item) => !item.entries.some((entry) => live.has(entryKey(entry))))
    .map((item) => item.id);

  if (toCancel.length > 0) await port.cancel(toCancel);
  if (toSchedule.length > 0) await port.schedule(toSchedule, exact);
  if (toRemove.length > 0) await port.removeDelivered(toRemove);
  return health;
}

/** The policy of one pass: the plan and what rendering needs besides it. */
export interface ReminderPolicy<R> {
  readonly plan: ReminderPlan;
  readonly render: R;
}

export interface ReminderRunnerOptions<R> {
  readonly port: ReminderPort | null;
  readonly readTasks: () => Promise<readonly ReminderTask[]>;
  readonly readPolicy: () => Promise<ReminderPolicy<R>>;
  readonly render: (slot: ReminderSlot, tasks: readonly ReminderTask[], policy: R) => PlannedNotification;
  readonly onHeld: (held: readonly HeldReminder[]) => void;
  readonly onHealth: (health: ReminderHealth) => void;
  readonly now?: () => number;
  /**
   * Plans again this long after each pass, also when nothing changed: reminders beyond the first
   * batch or the horizon, and newly held ones, must not wait for a user action. 0: never.
   */
  readonly replanMs?: number;
  /** This device's record of the toasts shown, kept across starts; without one, only the host's list counts. */
  readonly shown?: ShownReminderRecord;
  /**
   * How long after a planned toast's time, and then again while it waits, the host's shown list is
   * read into the record, so a toast shown just before the program ends is known at its next start.
   * 0: never.
   */
  readonly shownCheckMs?: number;
}

export interface ReminderRunner {
  run(): void;
  stop(): void;
}

export const REPLAN_MS = 10 * 60_000;
export const SHOWN_CHECK_MS = 5_000;

/** The host's shown entries with the record's: a toast shown before this start is shown already. */
function shownWithRecord(delivered: readonly PlannedNotification[], record: ShownReminderRecord | undefined, now: number) {
  const host = shownReminders(delivered);
  if (record === undefined) return host;
  record.note(host.entryKeys, now);
  return { ids: host.ids, entryKeys: new Set([...host.entryKeys, ...record.read(now)]) };
}

// The earliest time a toast still waiting on the host can have been shown, or null.
function nextShownCheck(waiting: readonly PlannedNotification[], now: number, checkMs: number): number | null {
  const expiry = REMINDER_CONFIG.pastDueMinutes * 60_000;
  let next: number | null = null;
  for (const item of waiting) {
    const at = item.at.getTime();
    if (Number.isNaN(at) || at + expiry <= now) continue;
    const check = Math.max(at, now) + checkMs;
    if (next === null || check < next) next = check;
  }
  return next;
}

export function createReminderRunner<R>(options: ReminderRunnerOptions<R>): ReminderRunner {
  const now = options.now ?? Date.now;
  const replanMs = options.replanMs ?? REPLAN_MS;
  const shownCheckMs = options.shownCheckMs ?? SHOWN_CHECK_MS;
  let stopped = false;
  let passing = false;
  let rerun = false;
  let asked = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let replanTimer: ReturnType<typeof setTimeout> | null = null;
  let shownTimer: ReturnType<typeof setTimeout> | null = null;

  const clearTimers = () => {
    if (timer !== null) clearTimeout(timer);
    if (replanTimer !== null) clearTimeout(replanTimer);
    if (shownTimer !== null) clearTimeout(shownTimer);
    timer = null;
    replanTimer = null;
    shownTimer = null;
  };

  // Watches the host's lists until each waiting toast is shown or dropped, recording what it showed.
  const watchShown = (waiting: readonly PlannedNotification[]) => {
    if (shownTimer !== null) clearTimeout(shownTimer);
    shownTimer = null;
    const port = options.port;
    const record = options.shown;
    if (stopped || port === null || record === undefined || shownCheckMs <= 0) return;
    const next = nextShownCheck(waiting, now(), shownCheckMs);
    if (next === null) return;
    shownTimer = setTimeout(() => {
      shownTimer = null;
      void (async () => {
        const [delivered, scheduled] = await Promise.all([port.list('TRIGGERED'), port.list('SCHEDULED')]);
        if (stopped) return;
        record.note(shownReminders(delivered).entryKeys, now());
        // A pass meanwhile watches on its own.
        if (!stopped && shownTimer === null && !passing) watchShown(scheduled);
      })().catch((error: unknown) => reportFailure('failed to read the shown reminders', error));
    }, next - now());
  };

  const pass = async (): Promise<void> => {
    const tasks = await options.readTasks();
    if (stopped) return;
    const policy = await options.readPolicy();
    if (stopped) return;
    const port = options.port;
    // The shown list first: the plan leaves out what was shown and holds what fell due unshown.
    const read = port === null ? null : await readPortState(port);
    if (stopped) return;
    const at = now();
    const shown = shownWithRecord(read?.delivered ?? [], options.shown, at);
    const planned = planReminderSlots(tasks, at, policy.plan, shown);
    options.onHeld(planned.held);
    if (port === null || read === null) return;
    const items = planned.slots.map((slot) => options.render(slot, tasks, policy.render));
    const health = await reconcileReminders(port, items, planned.liveKeys, read);
    if (stopped) return;
    options.onHealth(health);
    if (health.notifications !== 'denied') watchShown(items.filter((item) => !shown.ids.has(item.id)));
    if (health.notifications === 'prompt' && items.length > 0 && !asked) {
      asked = true;
      await port.requestNotifications();
      rerun = true;
    }
  };

  const startPass = () => {
    timer = null;
    if (replanTimer !== null) clearTimeout(replanTimer);
    replanTimer = null;
    passing = true;
    void pass()
      .catch((error: unknown) => reportFailure('failed to plan the reminders', error))
      .finally(() => {
        passing = false;
        if (stopped) return;
        if (rerun) {
          rerun = false;
          startPass();
          return;
        }
        if (replanMs > 0) replanTimer = setTimeout(run, replanMs);
      });
  };

  function run(): void {
    if (stopped) return;
    if (passing) {
      rerun = true;
      return;
    }
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(startPass, REMINDER_CONFIG.debounceMs);
  }

  return {
    run,
    stop() {
      stopped = true;
      rerun = false;
      clearTimers();
    },
  };
}
