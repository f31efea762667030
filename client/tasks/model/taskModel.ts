// The task vocabulary every task screen shares: statuses, intervals, the row
// records as the repository hands them out, and their mapping from SQL rows.
import type { SqlRow } from '../../data/adapter';
import { textOrNull } from '../../data/cells';
import type { HlcStamp } from '../../data/clock';
import type { LocalDate } from '../../data/localDate';
import type { OrderKey } from '../../data/orderKey';
import { readStoredDay, readStoredInstant, readStoredLocalText } from '../../data/storedDates';

export const TaskStatus = {
  backlog: 'backlog',
  todo: 'todo',
  inProgress: 'in_progress',
  done: 'done',
  blocked: 'blocked',
  followUp: 'follow_up',
} as const;
export type TaskStatus = (typeof TaskStatus)[keyof typeof TaskStatus];

export const ReviewInterval = { week1: '1w', week2: '2w', month1: '1m', month3: '3m' } as const;
export type ReviewInterval = (typeof ReviewInterval)[keyof typeof ReviewInterval];

export { ALL_WORKSPACES, type WorkspaceFilter } from '../../workspaces/workspaceStore';

/** The priorities a task may carry; the column may hold other text, read as none. */
export type TaskPriority = 'P1' | 'P2' | 'P3' | 'P4';

/** A list row. Every value is text or null; a stored status other than the known ones is kept as it is. */
export interface Task {
  readonly id: string;
  readonly title: string;
  readonly description: string | null;
  readonly created_at: string;
  readonly workspace_id: string | null;
  readonly project_id: string | null;
  readonly priority: string | null;
  readonly start_instant: string | null;
  readonly end_instant: string | null;
  readonly tz_id: string | null;
  readonly start_local_text: string | null;
  readonly end_local_text: string | null;
  readonly status: TaskStatus;
  readonly deadline: LocalDate | null;
  readonly planned_date: LocalDate | null;
}

export interface BoardTask extends Task {
  readonly board_order: OrderKey | null;
  readonly waiting_on: string | null;
  readonly resurface_date: LocalDate | null;
  readonly review_interval: string | null;
  readonly completed_at: string | null;
  readonly plan_date: LocalDate | null;
}

export interface TaskDetail extends BoardTask {
  readonly reminder_offset_min: string | null;
  readonly reminder_at_instant: string | null;
  readonly reminder_at_tz_id: string | null;
  readonly reminder_at_local_text: string | null;
  readonly snoozed_until: string | null;
  readonly snooze_kind: string | null;
  readonly reminder_acked_trigger: string | null;
}

export interface DeletedTask extends Task {
  readonly deleted_at: string;
}

/** What the editor edits; the optional keys are present only when the source row had the column. */
export interface TaskForEdit {
  readonly id: string;
  readonly title: string;
  readonly description: string | null;
  readonly projectId: string | null;
  readonly priority: string | null;
  readonly startInstant: string | null;
  readonly endInstant: string | null;
  readonly tzId: string | null;
  readonly startLocalText: string | null;
  readonly endLocalText: string | null;
  readonly workspaceId: string | null;
  readonly status: TaskStatus;
  readonly plannedDate?: LocalDate | null;
  readonly deadline?: LocalDate | null;
  readonly reminderOffsetMin?: string | null;
  readonly reminderAtInstant?: string | null;
  readonly reminderAtTzId?: string | null;
  readonly reminderAtLocalText?: string | null;
  readonly waitingOn?: string | null;
  /** Present only when the stamps were read; without them a save sends no base versions. */
  readonly fieldVersions?: Readonly<Record<string, HlcStamp>>;
}

/** Either one project's tasks, or the default scope with some archived projects let back in. */
export interface TaskListOptions {
  readonly projectId?: string | null;
  readonly includeArchivedProjectIds?: readonly string[];
}

export interface TaskRef {
  readonly id: string;
  readonly workspaceId: string | null;
}

export interface TaskMoveRef extends TaskRef {
  /** The task's stored status. */
  readonly status: TaskStatus;
}

/** One lane; with the `priority` key present (null too) only that priority's rows. */
export interface LaneQuery {
  readonly status: TaskStatus;
  readonly priority?: string | null;
}

export interface LaneMove {
  readonly to: TaskStatus;
  readonly resurfaceDate?: LocalDate | null;
  readonly reviewInterval?: ReviewInterval | null;
  readonly waitingOn?: string | null;
}

export type PlacementTarget =
  | { readonly kind: 'reorder'; readonly boardOrder: OrderKey }
  | { readonly kind: 'band'; readonly priority: string | null; readonly boardOrder: OrderKey }
  | {
      readonly kind: 'status';
      readonly from: TaskStatus;
      readonly to: TaskStatus;
      readonly boardOrder: OrderKey;
      /** Required on a move into follow_up. */
      readonly resurfaceDate?: LocalDate | null;
      readonly reviewInterval?: ReviewInterval | null;
      /** Written on a move into blocked; null clears it. */
      readonly waitingOn?: string | null;
    };

export interface TaskPlacement {
  readonly taskId: string;
  readonly workspaceId: string | null;
  readonly target: PlacementTarget;
}

/** The columns a new task may be given; missing ones are stored as NULL (status as backlog). */
export interface TaskCreateFields {
  readonly title: string;
  readonly description?: string | null;
  readonly project_id?: string | null;
  readonly priority?: string | null;
  readonly start_instant?: string | null;
  readonly end_instant?: string | null;
  readonly tz_id?: string | null;
  readonly start_local_text?: string | null;
  readonly end_local_text?: string | null;
  readonly status?: TaskStatus;
  readonly planned_date?: LocalDate | null;
  readonly deadline?: LocalDate | null;
  readonly reminder_offset_min?: string | null;
  readonly reminder_at_instant?: string | null;
  readonly reminder_at_tz_id?: string | null;
  readonly reminder_at_local_text?: string | null;
}

export interface CreateTaskRequest {
  /** Both ids are fixed when the editor opens, so a repeated save adds nothing. */
  readonly taskId: string;
  readonly opId: string;
  readonly workspaceId: string;
  readonly fields: TaskCreateFields;
}

export interface UpdateTaskRequest {
  readonly taskId: string;
  readonly workspaceId: string | null;
  /** Column name to new value; placement columns are refused. */
  readonly changedFields: Readonly<Record<string, string | null>>;
  /** The stamps the editor read; absent, the stored ones are used. */
  readonly baseVersions?: Readonly<Record<string, HlcStamp | null>>;
}

export const TASK_LIST_COLUMNS = [
  'id',
  'title',
  'description',
  'created_at',
  'workspace_id',
  'project_id',
  'priority',
  'start_instant',
  'end_instant',
  'tz_id',
  'start_local_text',
  'end_local_text',
  'status',
  'deadline',
  'planned_date',
] as const;

export const BOARD_TASK_COLUMNS = [
  ...TASK_LIST_COLUMNS,
  'board_order',
  'waiting_on',
  'resurface_date',
  'review_interval',
  'completed_at',
  'plan_date',
] as const;

export const TASK_DETAIL_COLUMNS = [
  ...BOARD_TASK_COLUMNS,
  'reminder_offset_min',
  'reminder_at_instant',
  'reminder_at_tz_id',
  'reminder_at_local_text',
  'snoozed_until',
  'snooze_kind',
  'reminder_acked_trigger',
] as const;

/** Normalised before every task write. */
export const TASK_TEXT_FIELDS = ['title', 'description', 'waiting_on'] as const;

/** Written only by placements. */
export const PLACEMENT_FIELDS = ['status', 'board_order', 'completed_at', 'resurface_date', 'review_interval'] as const;

export const ACTIVE_WORKSPACE_IDS = 'SELECT id FROM workspace WHERE archived_at IS NULL';

/** How long a deleted task is offered for restore: 30 days. */
export const TASK_TRASH_WINDOW_MS = 2_592_000_000;

const kDayColumns = new Set(['planned_date', 'deadline', 'resurface_date', 'plan_date']);
const kInstantColumns = new Set(['start_instant', 'end_instant', 'completed_at', 'reminder_at_instant', 'snoozed_until']);
const kLocalTextColumns = new Set(['start_local_text', 'end_local_text', 'reminder_at_local_text']);

// Every date a screen shows from a row is read here once, so a malformed stored value reads as empty.
function readerOf(column: string): (value: string | null) => string | null {
  if (kDayColumns.has(column)) return (value) => readStoredDay(value, column);
  if (kInstantColumns.has(column)) return (value) => readStoredInstant(value, column);
  if (kLocalTextColumns.has(column)) return (value) => readStoredLocalText(value, column);
  return (value) => value;
}

// Each column's reader is picked once per column list, not once per row: lists map thousands of rows.
function columnMapper<Row>(columns: readonly string[]): (row: SqlRow) => Row {
  const readers = columns.map((column) => [column, readerOf(column)] as const);
  return (row) => {
    const out: Record<string, string | null> = {};
    for (const [column, read] of readers) out[column] = read(textOrNull(row[column]));
    out.status = out.status ?? TaskStatus.backlog;
    if (out.id === null) out.id = '';
    if (out.title === null) out.title = '';
    return out as Row;
  };
}

// The lists' two mappers are written out: a literal of one fixed shape reads thousands of rows
// several times faster than a loop over the column names. They read the columns above, in order.
export function toTask(row: SqlRow): Task {
  return {
    id: textOrNull(row.id) ?? '',
    title: textOrNull(row.title) ?? '',
    description: textOrNull(row.description),
    created_at: textOrNull(row.created_at),
    workspace_id: textOrNull(row.workspace_id),
    project_id: textOrNull(row.project_id),
    priority: textOrNull(row.priority),
    start_instant: readStoredInstant(textOrNull(row.start_instant), 'start_instant'),
    end_instant: readStoredInstant(textOrNull(row.end_instant), 'end_instant'),
    tz_id: textOrNull(row.tz_id),
    start_local_text: readStoredLocalText(textOrNull(row.start_local_text), 'start_local_text'),
    end_local_text: readStoredLocalText(textOrNull(row.end_local_text), 'end_local_text'),
    status: (textOrNull(row.status) ?? TaskStatus.backlog) as TaskStatus,
    deadline: readStoredDay(textOrNull(row.deadline), 'deadline'),
    planned_date: readStoredDay(textOrNull(row.planned_date), 'planned_date'),
  } as Task;
}

export function toBoardTask(row: SqlRow): BoardTask {
  // The list row widened in place: a copy of its fields cost as much as reading them.
  const task = toTask(row) as { -readonly [K in keyof BoardTask]: BoardTask[K] };
  task.board_order = textOrNull(row.board_order);
  task.waiting_on = textOrNull(row.waiting_on);
  task.resurface_date = readStoredDay(textOrNull(row.resurface_date), 'resurface_date');
  task.review_interval = textOrNull(row.review_interval);
  task.completed_at = readStoredInstant(textOrNull(row.completed_at), 'completed_at');
  task.plan_date = readStoredDay(textOrNull(row.plan_date), 'plan_date');
  return task;
}

export const toTaskDetail: (row: SqlRow) => TaskDetail = columnMapper<TaskDetail>(TASK_DETAIL_COLUMNS);

export function toDeletedTask(row: SqlRow): DeletedTask {
  return { ...toTask(row), deleted_at: textOrNull(row.deleted_at) ?? '' };
}

// Record column to the editor's key, for the keys a source row may lack.
const kOptionalEditKeys = [
  ['planned_date', 'plannedDate'],
  ['deadline', 'deadline'],
  ['reminder_offset_min', 'reminderOffsetMin'],
  ['reminder_at_instant', 'reminderAtInstant'],
  ['reminder_at_tz_id', 'reminderAtTzId'],
  ['reminder_at_local_text', 'reminderAtLocalText'],
  ['waiting_on', 'waitingOn'],
] as const;

/** The editor's record of a row; a list row gives no reminder keys and, without versions, no `fieldVersions`. */
export function toTaskForEdit(
  source: Task | BoardTask | TaskDetail,
  fieldVersions?: Readonly<Record<string, HlcStamp>>,
): TaskForEdit {
  const out: Record<string, unknown> = {
    id: source.id,
    title: source.title,
    description: source.description,
    projectId: source.project_id,
    priority: source.priority,
    startInstant: source.start_instant,
    endInstant: source.end_instant,
    tzId: source.tz_id,
    startLocalText: source.start_local_text,
    endLocalText: source.end_local_text,
    workspaceId: source.workspace_id,
    status: source.status,
  };
  const record = source as unknown as Readonly<Record<string, string | null | undefined>>;
  for (const [column, key] of kOptionalEditKeys) {
    if (Object.hasOwn(source, column)) out[key] = record[column] ?? null;
  }
  if (fieldVersions !== undefined) out.fieldVersions = { ...fieldVersions };
  return out as unknown as TaskForEdit;
}

const kRetimeFields = ['start_instant', 'reminder_offset_min', 'reminder_at_instant'];

/**
 * A new start or reminder makes an old snooze meaningless: the changes also
 * clear it, unless they set the snooze themselves or the task is not snoozed.
 */
export function clearSnoozeOnRetime(
  changes: Readonly<Record<string, string | null>>,
  snoozedUntil: string | null,
): Record<string, string | null> {
  const retimed = kRetimeFields.some((field) => Object.hasOwn(changes, field));
  const namesSnooze = Object.hasOwn(changes, 'snoozed_until') || Object.hasOwn(changes, 'snooze_kind');
  if (!retimed || namesSnooze || snoozedUntil === null) return { ...changes };
  return { ...changes, snoozed_until: null, snooze_kind: null };
}
