// The reminder records of the database: the task rows the engine reads, the snooze and
// acknowledgement writes, the reminder settings and this computer's answer to the question.
import type { DatabaseAdapter, SqlRow } from '../data/adapter';
import { ensureDeviceId } from '../changelog/device';
import { readSetting, writeSetting, quietHoursKey, type Subject } from '../settings/settingsStore';
import { getTaskDetail, updateTaskFields } from '../tasks/model/taskRepository';
import { HOME_SEED_KEY, type Workspace } from '../workspaces/workspaceStore';
import {
  DEFAULT_QUIET_HOURS,
  readInstant,
  REMINDER_CONFIG,
  validateQuietHours,
  type QuietHours,
  type ReminderTask,
  type SnoozeChoice,
  type SnoozeKind,
  type ToastEntry,
} from './reminderEngine';
import { textOrNull } from '../data/cells';
import { kNeverSuperseded, readInSlices } from '../data/slicedRead';

const MINUTE_MS = 60_000;
const DAY_MS = 86_400_000;

function reminderTaskOf(row: SqlRow): ReminderTask {
  return {
    id: String(row.id),
    workspaceId: textOrNull(row.workspace_id),
    title: textOrNull(row.title),
    projectId: textOrNull(row.project_id),
    status: textOrNull(row.status),
    deletedAt: textOrNull(row.deleted_at),
    startInstant: textOrNull(row.start_instant),
    endInstant: textOrNull(row.end_instant),
    reminderOffsetMin: textOrNull(row.reminder_offset_min),
    reminderAtInstant: textOrNull(row.reminder_at_instant),
    snoozedUntil: textOrNull(row.snoozed_until),
    snoozeKind: textOrNull(row.snooze_kind),
    reminderAckedTrigger: textOrNull(row.reminder_acked_trigger),
  };
}

const kReminderColumns =
  'id, workspace_id, title, project_id, status, deleted_at, start_instant, end_instant, reminder_offset_min, ' +
  'reminder_at_instant, snoozed_until, snooze_kind, reminder_acked_trigger';
const kReminderRows =
  'deleted_at IS NULL AND (reminder_offset_min IS NOT NULL OR reminder_at_instant IS NOT NULL OR snoozed_until IS NOT NULL ' +
  'OR (start_instant IS NOT NULL AND end_instant IS NOT NULL))';

/** How the read below is cut: the spans of rowids a slice takes (tests cut it small). */
export type ReminderReadSlices = Parameters<typeof readInSlices>[3];

// A slice costs its span of rows however few match, so one slice stays under 10,000 rows (about
// 15-30 ms of the host), even after a quick slice would let it grow.
const kReminderSlices = { maxSpan: 10_000 };

/**
 * Tasks with a reminder or a snooze, and the timed tasks that may hold one back. No index covers
 * these columns, so the read visits every task row (over a hundred milliseconds of the host at
 * 100,000 tasks, on every data token): it goes in slices of rowids with a frame between them, so
 * no single host call holds the window. The rows come in rowid order, as one scan gives them.
 */
export async function readReminderTasks(
  adapter: DatabaseAdapter,
  now: number = Date.now(),
  slices?: ReminderReadSlices,
): Promise<ReminderTask[]> {
  const read = await readInSlices(
    adapter,
    {
      top: { sql: 'SELECT MAX(rowid) AS top FROM task', params: [] },
      slice: (after, upTo) => ({
        sql: `SELECT ${kReminderColumns} FROM task WHERE rowid > ? AND rowid <= ? AND ${kReminderRows} ORDER BY rowid`,
        params: [after, upTo],
      }),
      map: reminderTaskOf,
    },
    kNeverSuperseded,
    { ...kReminderSlices, ...slices },
  );
  const earliest = now - REMINDER_CONFIG.pastDueMinutes * MINUTE_MS;
  const latest = now + REMINDER_CONFIG.horizonDays * DAY_MS;
  return read.filter((task) => {
    if (task.reminderOffsetMin !== null || task.reminderAtInstant !== null || task.snoozedUntil !== null) return true;
    // Only a timed task: an event that cannot hold anything in the window is left out.
    const end = readInstant(task.endInstant);
    const start = readInstant(task.startInstant);
    return !((end !== null && end < earliest) || (start !== null && start > latest));
  });
}

export interface PreviousSnooze {
  readonly taskId: string;
  readonly workspaceId: string | null;
  readonly snoozedUntil: string | null;
  readonly snoozeKind: string | null;
}

/** Writes the snooze task by task (missing tasks are skipped); gives what each held before. */
export async function snoozeTasks(
  adapter: DatabaseAdapter,
  taskIds: readonly string[],
  choice: SnoozeChoice,
  now: Date = new Date(),
): Promise<PreviousSnooze[]> {
  const until = choice.kind === 'time' ? new Date(choice.until) : now;
  if (choice.kind === 'time') until.setSeconds(0, 0);
  const kind: SnoozeKind = choice.kind;
  const previous: PreviousSnooze[] = [];
  for (const taskId of taskIds) {
    const task = await getTaskDetail(adapter, taskId);
    if (task === null) continue;
    await updateTaskFields(adapter, {
      taskId,
      workspaceId: task.workspace_id,
      changedFields: { snoozed_until: until.toISOString(), snooze_kind: kind },
    });
    previous.push({
      taskId,
      workspaceId: task.workspace_id,
      snoozedUntil: task.snoozed_until,
      snoozeKind: task.snooze_kind,
    });
  }
  return previous;
}

export async function restoreSnooze(adapter: DatabaseAdapter, previous: readonly PreviousSnooze[]): Promise<void> {
  for (const entry of previous) {
    if ((await getTaskDetail(adapter, entry.taskId)) === null) continue;
    await updateTaskFields(adapter, {
      taskId: entry.taskId,
      workspaceId: entry.workspaceId,
      changedFields: { snoozed_until: entry.snoozedUntil, snooze_kind: entry.snoozeKind },
    });
  }
}

export async function acknowledgeReminders(adapter: DatabaseAdapter, entries: readonly ToastEntry[]): Promise<void> {
  for (const entry of entries) {
    const task = await getTaskDetail(adapter, entry.taskId);
    if (task === null) continue;
    await updateTaskFields(adapter, {
      taskId: entry.taskId,
      workspaceId: task.workspace_id,
      changedFields: { reminder_acked_trigger: entry.key },
    });
  }
}

// ---- Settings ----------------------------------------------------------------------------------

export interface ReminderSettings {
  /** Only workspaces with their own valid stored value. */
  readonly quietHours: Readonly<Record<string, QuietHours>>;
  readonly holdDuringEvents: boolean;
  readonly breakThroughDnd: boolean;
  readonly digest: boolean;
}

const SWITCHES = [
  ['holdDuringEvents', 'reminders.hold_during_events', true],
  ['breakThroughDnd', 'reminders.break_through_dnd', false],
  ['digest', 'reminders.digest', true],
] as const;

export function parseQuietHours(value: unknown): QuietHours | null {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  const { start, end } = value as Record<string, unknown>;
  if (typeof start !== 'string' || typeof end !== 'string' || validateQuietHours(start, end) !== null) return null;
  return { start, end };
}

export async function readReminderSettings(
  adapter: DatabaseAdapter,
  subject: Subject,
  workspaces: readonly Workspace[],
): Promise<ReminderSettings> {
  const quietHours: Record<string, QuietHours> = {};
  for (const workspace of workspaces) {
    const parsed = parseQuietHours(await readSetting(adapter, subject, quietHoursKey(workspace.id)));
    if (parsed !== null) quietHours[workspace.id] = parsed;
  }
  const switches: Record<string, boolean> = {};
  for (const [name, key, fallback] of SWITCHES) {
    const stored = await readSetting(adapter, subject, key);
    switches[name] = typeof stored === 'boolean' ? stored : fallback;
  }
  return {
    quietHours,
    holdDuringEvents: switches.holdDuringEvents ?? true,
    breakThroughDnd: switches.breakThroughDnd ?? false,
    digest: switches.digest ?? true,
  };
}

/** Every workspace that is not archived: its own quiet hours, else the home workspace's, else the default. */
export function resolveQuietHours(settings: ReminderSettings, workspaces: readonly Workspace[]): Record<string, QuietHours> {
  const home = workspaces.find((workspace) => workspace.seedKey === HOME_SEED_KEY);
  const fallback = (home !== undefined ? settings.quietHours[home.id] : undefined) ?? DEFAULT_QUIET_HOURS;
  const resolved: Record<string, QuietHours> = {};
  for (const workspace of workspaces) {
    if (workspace.archivedAt !== null) continue;
    resolved[workspace.id] = settings.quietHours[workspace.id] ?? fallback;
  }
  return resolved;
}

/** Writes the switches that changed, then new or changed quiet hours; stored quiet hours are never deleted. */
export async function saveReminderSettings(
  adapter: DatabaseAdapter,
  subject: Subject,
  previous: ReminderSettings,
  next: ReminderSettings,
): Promise<void> {
  for (const [name, key] of SWITCHES) {
    if (next[name] !== previous[name]) await writeSetting(adapter, subject, key, next[name]);
  }
  for (const [workspaceId, hours] of Object.entries(next.quietHours)) {
    const before = previous.quietHours[workspaceId];
    if (before?.start === hours.start && before.end === hours.end) continue;
    await writeSetting(adapter, subject, quietHoursKey(workspaceId), { start: hours.start, end: hours.end });
  }
}

// ---- This computer's answer --------------------------------------------------------------------

// Local to this device: plain statements, never the change log.
async function selectChoice(adapter: DatabaseAdapter, subject: string, deviceId: string): Promise<unknown> {
  const rows = await adapter.select(
    'SELECT show_reminders FROM _device_reminder_choice WHERE subject_id = ? AND device_id = ?',
    [subject, deviceId],
  );
  return rows.length === 0 ? undefined : rows[0]?.show_reminders;
}

export async function readDeviceReminderChoice(adapter: DatabaseAdapter, subject: Subject): Promise<boolean | null> {
  const deviceId = await ensureDeviceId(adapter);
  const owner = subject ?? '';
  let stored = await selectChoice(adapter, owner, deviceId);
  if (stored === undefined && owner !== '') {
    // The answer given while signed out becomes the account's, unless the account has its own.
    // It is copied, not moved: signing out again must not ask this computer a second time.
    await adapter.execute(
      'INSERT OR IGNORE INTO _device_reminder_choice (subject_id, device_id, show_reminders, answered_at) ' +
        "SELECT ?, device_id, show_reminders, answered_at FROM _device_reminder_choice WHERE subject_id = '' AND device_id = ?",
      [owner, deviceId],
    );
    stored = await selectChoice(adapter, owner, deviceId);
  }
  if (stored === undefined) return null;
  return Number(stored) === 1;
}

export async function writeDeviceReminderChoice(
  adapter: DatabaseAdapter,
  subject: Subject,
  yes: boolean,
  now: Date = new Date(),
): Promise<void> {
  const deviceId = await ensureDeviceId(adapter);
  await adapter.execute(
    'INSERT INTO _device_reminder_choice (subject_id, device_id, show_reminders, answered_at) VALUES (?, ?, ?, ?) ' +
      'ON CONFLICT(subject_id, device_id) DO UPDATE SET show_reminders = excluded.show_reminders, answered_at = excluded.answered_at',
    [subject ?? '', deviceId, yes ? 1 : 0, now.toISOString()],
  );
}
