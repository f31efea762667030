// The reminder plan: which task reminders are due in the next seven days, which of them quiet
// hours hold back for the morning briefing, and which notifications they make. Pure functions of
// the task rows, the time and the settings; nothing is kept between runs.
import { zoneLocalPosition } from '../i18n/locale';
import { TaskStatus } from '../tasks/model/taskModel';

export const REMINDER_CONFIG = {
  horizonDays: 7,
  maxSlots: 50,
  pastDueMinutes: 10,
  debounceMs: 500,
  channelId: 'reminders',
  alarmChannelId: 'default',
  actionTypeId: 'reminder',
  actionSnooze: 'snooze',
  actionOpen: 'open',
  actionTap: 'tap',
  digestWindowMinutes: 15,
  heldDays: 7,
  digestActionTypeId: 'reminder-digest',
  actionSnoozeAll: 'snooze_all',
  actionSnoozeTomorrow: 'snooze_tomorrow',
  actionSnoozeNextWeek: 'snooze_next_week',
  actionSnoozeUnblocked: 'snooze_unblocked',
  actionPickTime: 'pick_time',
  desktopActionTypePrefix: 'reminder-',
  desktopMaxActions: 5,
} as const;

export type ReminderAction =
  | typeof REMINDER_CONFIG.actionSnooze
  | typeof REMINDER_CONFIG.actionOpen
  | typeof REMINDER_CONFIG.actionTap
  | typeof REMINDER_CONFIG.actionSnoozeAll
  | typeof REMINDER_CONFIG.actionSnoozeTomorrow
  | typeof REMINDER_CONFIG.actionSnoozeNextWeek
  | typeof REMINDER_CONFIG.actionSnoozeUnblocked
  | typeof REMINDER_CONFIG.actionPickTime;

export type SnoozeKind = 'time' | 'unblocked';

export type SnoozeChoice = { readonly kind: 'time'; readonly until: Date } | { readonly kind: 'unblocked' };

const MINUTE_MS = 60_000;
const DAY_MS = 86_400_000;

/** One task row as the engine reads it; every field text or null. */
export interface ReminderTask {
  readonly id: string;
  readonly workspaceId: string | null;
  readonly title: string | null;
  readonly projectId: string | null;
  readonly status: string | null;
  readonly deletedAt: string | null;
  readonly startInstant: string | null;
  readonly endInstant: string | null;
  readonly reminderOffsetMin: string | null;
  readonly reminderAtInstant: string | null;
  readonly snoozedUntil: string | null;
  readonly snoozeKind: string | null;
  readonly reminderAckedTrigger: string | null;
}

/** One occurrence of a task's reminder: the task and its trigger key. */
export interface ToastEntry {
  readonly taskId: string;
  readonly key: string;
}

export function entryKey(entry: ToastEntry): string {
  return `${entry.taskId}:${entry.key}`;
}

export interface HoldRecord {
  readonly taskId: string;
  readonly busyTaskId: string;
  readonly until: number;
}

export interface ReminderSlot {
  /** Whole minutes since 1970 of its first reminder, or the next one free of shown notifications. */
  readonly id: number;
  /** The start of its first reminder's minute. */
  readonly fireAt: number;
  readonly entries: readonly ToastEntry[];
  readonly heldBy: readonly HoldRecord[];
}

export interface HeldReminder {
  readonly taskId: string;
  readonly key: string;
  readonly dueAt: number;
}

export interface QuietHours {
  readonly start: string;
  readonly end: string;
}

export const DEFAULT_QUIET_HOURS: QuietHours = Object.freeze({ start: '22:00', end: '07:00' });

export interface ReminderPlan {
  /** The device's IANA time zone. */
  readonly timeZone: string;
  readonly digest: boolean;
  readonly holdDuringEvents: boolean;
  /** Workspace id to its effective quiet hours, for every workspace that is not archived. */
  readonly quietHours: Readonly<Record<string, QuietHours>>;
}

/** What the platform has already shown: the ids of its shown notifications and their entry keys. */
export interface ShownReminders {
  readonly ids: ReadonlySet<number>;
  readonly entryKeys: ReadonlySet<string>;
}

export const NOTHING_SHOWN: ShownReminders = Object.freeze({ ids: new Set<number>(), entryKeys: new Set<string>() });

export interface PlannedSlots {
  readonly slots: readonly ReminderSlot[];
  readonly liveKeys: readonly string[];
  readonly held: readonly HeldReminder[];
}

/** An instant's milliseconds, or null when the text does not read as one. */
export function readInstant(text: string | null): number | null {
  if (text === null || text.trim() === '') return null;
  const ms = Date.parse(text);
  return Number.isNaN(ms) ? null : ms;
}

/** The trigger key: the canonical UTC text with milliseconds, never the stored text. */
export function triggerKeyOf(ms: number): string {
  return new Date(ms).toISOString();
}

// Whole minutes only: Number("") is 0, and an empty offset must not remind at the start.
function readOffsetMinutes(text: string | null): number | null {
  if (text === null || !/^\s*-?\d+(\.\d+)?\s*$/.test(text)) return null;
  const minutes = Number(text);
  return Number.isFinite(minutes) ? minutes : null;
}

export function baseReminderTime(task: ReminderTask): number | null {
  const at = readInstant(task.reminderAtInstant);
  if (at !== null) return at;
  const start = readInstant(task.startInstant);
  const offset = readOffsetMinutes(task.reminderOffsetMin);
  if (start === null || offset === null) return null;
  return start - offset * MINUTE_MS;
}

export interface ReminderTrigger {
  readonly key: string;
  readonly fireAt: number;
}

export function reminderTrigger(task: ReminderTask, now: number): ReminderTrigger | null {
  if (task.deletedAt !== null || task.status === TaskStatus.done) return null;
  const snoozedUntil = readInstant(task.snoozedUntil);
  let trigger: ReminderTrigger | null;
  if (snoozedUntil !== null && task.snoozeKind === 'unblocked') {
    if (task.status === TaskStatus.blocked) return null;
    trigger = { key: triggerKeyOf(snoozedUntil), fireAt: (Math.floor(now / MINUTE_MS) + 1) * MINUTE_MS };
  } else {
    const fireAt = snoozedUntil !== null && task.snoozeKind === 'time' ? snoozedUntil : baseReminderTime(task);
    trigger = fireAt === null ? null : { key: triggerKeyOf(fireAt), fireAt };
  }
  if (trigger === null || trigger.key === task.reminderAckedTrigger) return null;
  return trigger;
}

export interface BusyInterval {
  readonly taskId: string;
  readonly start: number;
  readonly end: number;
}

export function timedEvents(tasks: readonly ReminderTask[]): BusyInterval[] {
  const events: BusyInterval[] = [];
  for (const task of tasks) {
    if (task.deletedAt !== null || task.status === TaskStatus.done) continue;
    const start = readInstant(task.startInstant);
    const end = readInstant(task.endInstant);
    if (start !== null && end !== null && end > start) events.push({ taskId: task.id, start, end });
  }
  return events;
}

/** Moves a reminder past the other tasks' events that cover it; only forward, so it ends. */
export function holdPastEvents(
  taskId: string,
  time: number,
  events: readonly BusyInterval[],
): { time: number; records: HoldRecord[] } {
  const records: HoldRecord[] = [];
  let at = time;
  for (;;) {
    let covering: BusyInterval | null = null;
    for (const event of events) {
      if (event.taskId === taskId || event.start > at || at >= event.end) continue;
      if (covering === null || event.end > covering.end) covering = event;
    }
    if (covering === null) return { time: at, records };
    at = covering.end;
    records.push({ taskId, busyTaskId: covering.taskId, until: at });
  }
}

const TIME_OF_DAY = /^([01]\d|2[0-3]):[0-5]\d$/;

function minutesOfDay(text: string): number {
  return Number(text.slice(0, 2)) * 60 + Number(text.slice(3, 5));
}

export function isInQuietHours(minute: number, quietHours: QuietHours): boolean {
  const s = minutesOfDay(quietHours.start);
  const e = minutesOfDay(quietHours.end);
  return s < e ? s <= minute && minute < e : minute >= s || minute < e;
}

export type QuietHoursError = {
  readonly error: 'not_time' | 'end_equals_start';
  readonly start: string;
  readonly end: string;
};

export function validateQuietHours(start: string, end: string): QuietHoursError | null {
  if (!TIME_OF_DAY.test(start) || !TIME_OF_DAY.test(end)) return { error: 'not_time', start, end };
  if (start === end) return { error: 'end_equals_start', start, end };
  return null;
}

interface Candidate {
  readonly entry: ToastEntry;
  readonly time: number;
  readonly records: readonly HoldRecord[];
}

/**
 * The slots, live keys and held reminders of a run. An entry the platform has shown is never planned
 * again; the others of its digest window get a slot of their own, at their own minute, under an id
 * no shown notification holds (the platform replaces a shown one of the same id). A reminder that
 * fell due more than ten minutes ago without being shown (the program closed, the computer asleep,
 * its toast expired) is held for the briefing like one in quiet hours.
 */
export function planReminderSlots(
  tasks: readonly ReminderTask[],
  now: number,
  plan: ReminderPlan,
  shown: ShownReminders = NOTHING_SHOWN,
): PlannedSlots {
  const events = plan.holdDuringEvents ? timedEvents(tasks) : [];
  const windowStart = now - REMINDER_CONFIG.pastDueMinutes * MINUTE_MS;
  const windowEnd = now + REMINDER_CONFIG.horizonDays * DAY_MS;
  const heldStart = now - REMINDER_CONFIG.heldDays * DAY_MS;
  const liveKeys: string[] = [];
  const held: HeldReminder[] = [];
  const candidates: Candidate[] = [];

  for (const task of tasks) {
    const trigger = reminderTrigger(task, now);
    if (trigger === null) continue;
    const entry = { taskId: task.id, key: trigger.key };
    const key = entryKey(entry);
    liveKeys.push(key);
    const { time, records } = holdPastEvents(task.id, trigger.fireAt, events);
    const quiet = (task.workspaceId !== null ? plan.quietHours[task.workspaceId] : undefined) ?? DEFAULT_QUIET_HOURS;
    const position = zoneLocalPosition(new Date(time).toISOString(), plan.timeZone);
    const heldBack = { taskId: task.id, key: trigger.key, dueAt: time };
    if (position !== null && isInQuietHours(Math.floor(position.minutes), quiet)) {
      // Never notified; a past one waits for the briefing, a future one is simply not planned.
      if (time <= now && time >= heldStart) held.push(heldBack);
      continue;
    }
    if (shown.entryKeys.has(key)) continue;
    if (time < windowStart) {
      if (time >= heldStart) held.push(heldBack);
      continue;
    }
    if (time > windowEnd) continue;
    candidates.push({ entry, time, records });
  }

  // A stable sort keeps the task order on equal times.
  candidates.sort((a, b) => a.time - b.time);
  const slots: { id: number; fireAt: number; entries: ToastEntry[]; heldBy: HoldRecord[] }[] = [];
  const taken = new Set(shown.ids);
  let slotLimit = -Infinity;
  for (const candidate of candidates) {
    const current = slots.at(-1);
    if (current !== undefined && candidate.time <= slotLimit) {
      current.entries.push(candidate.entry);
      current.heldBy.push(...candidate.records);
      continue;
    }
    if (slots.length === REMINDER_CONFIG.maxSlots) break;
    const minute = Math.floor(candidate.time / MINUTE_MS);
    let id = minute;
    while (taken.has(id)) id += 1;
    taken.add(id);
    slotLimit = plan.digest
      ? candidate.time + REMINDER_CONFIG.digestWindowMinutes * MINUTE_MS
      : (minute + 1) * MINUTE_MS - 1;
    slots.push({ id, fireAt: minute * MINUTE_MS, entries: [candidate.entry], heldBy: [...candidate.records] });
  }

  held.sort((a, b) => b.dueAt - a.dueAt);
  return { slots, liveKeys, held };
}
