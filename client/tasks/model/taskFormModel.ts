// The task editor's form model and the pure conversions between it and the stored columns.
import { daysBetween, toLocalDate, type LocalDate } from '../../data/localDate';
import { normalizeText } from '../../data/text';
import type { TextKey } from '../../i18n/translator';
import type { HlcStamp } from '../../data/clock';
import { plannedOrStartDay } from './taskDates';
import { TaskStatus, type LaneMove, type TaskForEdit } from './taskModel';

export const ReminderChoice = {
  none: 'none',
  atStart: 'at_start',
  fifteenBefore: '15_before',
  pickTime: 'pick_time',
} as const;
export type ReminderChoice = (typeof ReminderChoice)[keyof typeof ReminderChoice];
export const REMINDER_OPTIONS: readonly ReminderChoice[] = ['none', 'at_start', '15_before', 'pick_time'];

export const TASK_PRIORITIES = ['P1', 'P2', 'P3', 'P4'] as const;

export const STATUS_LABEL_KEYS: Readonly<Record<TaskStatus, TextKey>> = {
  backlog: 'shell.nav.backlog',
  todo: 'board.lane.todo',
  in_progress: 'board.lane.in_progress',
  done: 'board.lane.done',
  blocked: 'board.lane.blocked',
  follow_up: 'board.lane.follow_up',
};

export const CREATE_STATUS_CHOICES: readonly TaskStatus[] = ['backlog', 'todo', 'in_progress'];
export const EDIT_STATUS_CHOICES: readonly TaskStatus[] = ['backlog', 'todo', 'in_progress', 'done', 'blocked', 'follow_up'];
export const REMINDER_COLUMNS = [
  'reminder_at_instant',
  'reminder_at_tz_id',
  'reminder_at_local_text',
  'reminder_offset_min',
] as const;

/** The answer of a guard sheet: a move into blocked or follow_up. */
export type ConfirmedMove = LaneMove & { readonly to: 'blocked' | 'follow_up' };

export interface TaskPrefill {
  readonly title: string;
  readonly deadline: LocalDate | null;
  readonly waitingOn: string | null;
}

export interface TaskFormValues {
  readonly title: string;
  readonly description: string | null;
  readonly projectId: string | null;
  readonly priority: string | null;
  readonly status: TaskStatus;
  readonly plannedDate: LocalDate | null;
  readonly startDate: Date | null;
  readonly endDate: Date | null;
  readonly deadline: LocalDate | null;
  readonly reminder: ReminderChoice;
  readonly reminderAt: Date | null;
}

export interface WhenValue {
  readonly plannedDate: LocalDate | null;
  readonly start: Date | null;
  readonly end: Date | null;
}

/** Column name to value, as the task repository takes it. */
export type TaskColumns = Readonly<Record<string, string | null>>;

/** What is stored of a task, in the editor's camelCase keys (the edited task, or the created record). */
export type StoredTask = Pick<
  TaskForEdit,
  | 'title'
  | 'description'
  | 'projectId'
  | 'priority'
  | 'startInstant'
  | 'endInstant'
  | 'tzId'
  | 'startLocalText'
  | 'endLocalText'
  | 'status'
> &
  Partial<
    Pick<
      TaskForEdit,
      'plannedDate' | 'deadline' | 'reminderOffsetMin' | 'reminderAtInstant' | 'reminderAtTzId' | 'reminderAtLocalText'
    >
  >;

export function zeroSeconds(date: Date): Date {
  const copy = new Date(date.getTime());
  copy.setSeconds(0, 0);
  return copy;
}

function pad(value: number, width = 2): string {
  return String(value).padStart(width, '0');
}

/** The device's local day and time of day: "YYYY-MM-DD HH:mm". */
export function toLocalDateTimeText(date: Date): string {
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

export function reminderToStored(choice: ReminderChoice): string | null {
  switch (choice) {
    case 'none':
    case 'pick_time':
      return null;
    case 'at_start':
      return '0';
    case '15_before':
      return '15';
    default:
      throw new Error(`reminderToStored: unsupported choice ${String(choice)}`);
  }
}

export function storedToReminderChoice(offset: string | null | undefined): ReminderChoice {
  if (offset === '0') return 'at_start';
  if (offset === '15') return '15_before';
  return 'none';
}

/** The four reminder columns of a choice; a picked time without a time counts as none. */
export function reminderColumns(choice: ReminderChoice, picked: Date | null, zone: string): TaskColumns {
  if (choice === 'pick_time' && picked !== null) {
    const at = zeroSeconds(picked);
    return {
      reminder_at_instant: at.toISOString(),
      reminder_at_tz_id: zone,
      reminder_at_local_text: toLocalDateTimeText(at),
      reminder_offset_min: null,
    };
  }
  return {
    reminder_at_instant: null,
    reminder_at_tz_id: null,
    reminder_at_local_text: null,
    reminder_offset_min: reminderToStored(choice === 'pick_time' ? 'none' : choice),
  };
}

export function reminderChoiceOf(record: {
  reminderAtInstant?: string | null;
  reminderOffsetMin?: string | null;
}): ReminderChoice {
  return record.reminderAtInstant ? 'pick_time' : storedToReminderChoice(record.reminderOffsetMin);
}

/** The page's IANA time zone. */
export function currentTimeZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone;
}

function dateOf(instant: string | null | undefined): Date | null {
  if (!instant) return null;
  const ms = Date.parse(instant);
  return Number.isNaN(ms) ? null : new Date(ms);
}

export function taskFormDefaults(
  task: TaskForEdit | null,
  initialStatus: TaskStatus = TaskStatus.backlog,
  initialProjectId: string | null = null,
  prefill?: TaskPrefill,
): TaskFormValues {
  if (task !== null) {
    return {
      title: task.title,
      description: task.description ?? null,
      projectId: task.projectId,
      priority: task.priority ?? null,
      status: task.status ?? TaskStatus.backlog,
      plannedDate: plannedOrStartDay({ plannedDate: task.plannedDate ?? null, startInstant: task.startInstant }),
      startDate: dateOf(task.startInstant),
      endDate: dateOf(task.endInstant),
      deadline: task.deadline ?? null,
      reminder: reminderChoiceOf(task),
      reminderAt: dateOf(task.reminderAtInstant),
    };
  }
  return {
    title: prefill?.title ?? '',
    description: null,
    projectId: initialProjectId,
    priority: null,
    status: prefill?.waitingOn ? TaskStatus.blocked : initialStatus,
    plannedDate: null,
    startDate: null,
    endDate: null,
    deadline: prefill?.deadline ?? null,
    reminder: 'none',
    reminderAt: null,
  };
}

/** The columns a save writes, from the form's values (the status apart). */
export function formColumns(values: TaskFormValues, zone: string = currentTimeZone()): TaskColumns {
  const description = values.description?.trim() ?? '';
  const hasTime = values.startDate !== null || values.endDate !== null;
  const reminder = values.startDate !== null || values.reminder === 'pick_time' ? values.reminder : 'none';
  return {
    title: values.title.trim(),
    description: description === '' ? null : description,
    project_id: values.projectId,
    priority: values.priority,
    planned_date: values.plannedDate,
    deadline: values.deadline,
    tz_id: hasTime ? zone : null,
    start_instant: values.startDate?.toISOString() ?? null,
    end_instant: values.endDate?.toISOString() ?? null,
    start_local_text: values.startDate ? toLocalDateTimeText(values.startDate) : null,
    end_local_text: values.endDate ? toLocalDateTimeText(values.endDate) : null,
    ...reminderColumns(reminder, values.reminderAt, zone),
  };
}

function text(value: string | null | undefined): string | null {
  return value === undefined || value === null || value === '' ? null : value;
}

function sameInstant(a: string | null | undefined, b: string | null | undefined): boolean {
  const left = text(a);
  const right = text(b);
  if (left === null || right === null) return left === right;
  const l = Date.parse(left);
  const r = Date.parse(right);
  return !Number.isNaN(l) && !Number.isNaN(r) && l === r;
}

const kDateBlock = ['start_instant', 'end_instant', 'tz_id', 'start_local_text', 'end_local_text'] as const;

/** The columns of `next` whose values differ from what is stored. */
export function diffTaskFields(stored: StoredTask, next: TaskColumns): Record<string, string | null> {
  const changes: Record<string, string | null> = {};
  const has = (column: string) => Object.hasOwn(next, column);
  const value = (column: string) => text(next[column]);

  for (const [column, old] of [
    ['title', stored.title],
    ['description', stored.description],
  ] as const) {
    if (!has(column)) continue;
    const left = text(old === null || old === undefined ? null : normalizeText(old));
    const nextValue = value(column);
    if (left !== (nextValue === null ? null : text(normalizeText(nextValue)))) changes[column] = next[column] ?? null;
  }
  for (const [column, old] of [
    ['project_id', stored.projectId],
    ['priority', stored.priority],
  ] as const) {
    if (has(column) && text(old) !== value(column)) changes[column] = value(column);
  }
  if (kDateBlock.some(has)) {
    const moved =
      !sameInstant(stored.startInstant, next.start_instant) ||
      !sameInstant(stored.endInstant, next.end_instant) ||
      text(stored.tzId) !== value('tz_id');
    if (moved) for (const column of kDateBlock) changes[column] = value(column);
  }
  if (has('status') && (stored.status ?? TaskStatus.backlog) !== value('status')) changes.status = value('status');
  if (has('planned_date')) {
    const storedDay = plannedOrStartDay({ plannedDate: stored.plannedDate ?? null, startInstant: stored.startInstant });
    if (text(storedDay) !== value('planned_date')) changes.planned_date = value('planned_date');
  }
  if (has('deadline') && text(stored.deadline) !== value('deadline')) changes.deadline = value('deadline');
  if (REMINDER_COLUMNS.some(has)) {
    const canonical = reminderColumns(
      reminderChoiceOf({ reminderAtInstant: value('reminder_at_instant'), reminderOffsetMin: value('reminder_offset_min') }),
      dateOf(value('reminder_at_instant')),
      value('reminder_at_tz_id') ?? currentTimeZone(),
    );
    const storedValues: Record<string, string | null | undefined> = {
      reminder_at_instant: stored.reminderAtInstant,
      reminder_at_tz_id: stored.reminderAtTzId,
      reminder_at_local_text: stored.reminderAtLocalText,
      reminder_offset_min: stored.reminderOffsetMin,
    };
    for (const column of REMINDER_COLUMNS) {
      const differs =
        column === 'reminder_at_instant'
          ? !sameInstant(storedValues[column], canonical[column])
          : text(storedValues[column]) !== text(canonical[column]);
      if (differs) changes[column] = canonical[column] ?? null;
    }
  }
  return changes;
}

/**
 * The stamps a change was based on. A record read without its stamps (a list row, when the task
 * could not be read) has none to give: the write path then reads the stored ones.
 */
export function baseVersionsFor(
  task: Pick<TaskForEdit, 'fieldVersions'>,
  changes: Readonly<Record<string, unknown>>,
): Record<string, HlcStamp | null> | undefined {
  const versions = task.fieldVersions;
  if (versions === undefined) return undefined;
  const out: Record<string, HlcStamp | null> = {};
  for (const field of Object.keys(changes)) out[field] = versions[field] ?? null;
  return out;
}

export const TASK_COLUMN_TO_FORM_KEY = {
  title: 'title',
  description: 'description',
  project_id: 'projectId',
  priority: 'priority',
  start_instant: 'startInstant',
  end_instant: 'endInstant',
  tz_id: 'tzId',
  start_local_text: 'startLocalText',
  end_local_text: 'endLocalText',
  planned_date: 'plannedDate',
  deadline: 'deadline',
  reminder_offset_min: 'reminderOffsetMin',
  reminder_at_instant: 'reminderAtInstant',
  reminder_at_tz_id: 'reminderAtTzId',
  reminder_at_local_text: 'reminderAtLocalText',
} as const satisfies Record<string, keyof StoredTask>;

/** The change set in the editor's keys; columns the editor does not edit are dropped. */
export function toTaskRecordPatch(changes: Readonly<Record<string, string | null>>): Partial<StoredTask> {
  const patch: Record<string, string | null> = {};
  for (const [column, value] of Object.entries(changes)) {
    if (Object.hasOwn(TASK_COLUMN_TO_FORM_KEY, column))
      patch[TASK_COLUMN_TO_FORM_KEY[column as keyof typeof TASK_COLUMN_TO_FORM_KEY]] = value;
  }
  return patch;
}

/** What a new task stores after its create: the columns in the editor's keys, in backlog. */
export function createdRecordOf(columns: TaskColumns): StoredTask {
  return { ...(toTaskRecordPatch(columns) as StoredTask), status: TaskStatus.backlog };
}

/**
 * A change of day moves the start and end along by whole local days, keeping their time of day;
 * no day clears them.
 */
export function chooseDay(value: WhenValue, day: LocalDate | null): WhenValue {
  if (day === null) return { plannedDate: null, start: null, end: null };
  const reference = value.plannedDate ?? (value.start ? toLocalDate(value.start) : null);
  const n = reference === null ? 0 : daysBetween(reference, day);
  const shift = (date: Date | null): Date | null => {
    if (date === null) return null;
    const moved = new Date(
      date.getFullYear(),
      date.getMonth(),
      date.getDate() + n,
      date.getHours(),
      date.getMinutes(),
      0,
      0,
    );
    return moved;
  };
  return { plannedDate: day, start: shift(value.start), end: shift(value.end) };
}

/** A time of day on the planned day, or null. */
export function timeOnDay(day: LocalDate, time: { hour: number; minute: number } | null): Date | null {
  if (time === null) return null;
  const [year, month, date] = day.split('-').map(Number);
  return new Date(year ?? 0, (month ?? 1) - 1, date ?? 1, time.hour, time.minute, 0, 0);
}
