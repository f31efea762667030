// The one module that reads and writes the task table. Every write is one
// local change (row statement, stamps, outbox operation in one batch); the
// functions keep no state and no cache.
import type { DatabaseAdapter, SqlParam, SqlRow, SqlStatement } from '../../data/adapter';
import type { SlicedQuery } from '../../data/slicedRead';
import { textOrNull } from '../../data/cells';
import type { HlcStamp } from '../../data/clock';
import type { LocalDate } from '../../data/localDate';
import { normalizeFields } from '../../data/text';
import { newUuidV7 } from '../../data/uuid';
import { reportFailure } from '../../data/reportFailure';
import { builtClockContext, getClockContext } from '../../changelog/clockContext';
import { TASK_ENTITY } from '../../changelog/entityRegistry';
import {
  readBaseVersions,
  readBaseVersionsOfEach,
  writeLocalChange,
  type FieldValues,
  type OpType,
} from '../../changelog/localWrite';
import { buildPlacementFields, planLaneAppend } from './placement';
import {
  ACTIVE_WORKSPACE_IDS,
  ALL_WORKSPACES,
  BOARD_TASK_COLUMNS,
  clearSnoozeOnRetime,
  PLACEMENT_FIELDS,
  TASK_DETAIL_COLUMNS,
  TASK_LIST_COLUMNS,
  TASK_TEXT_FIELDS,
  TASK_TRASH_WINDOW_MS,
  TaskStatus,
  toBoardTask,
  toDeletedTask,
  toTask,
  toTaskDetail,
  toTaskForEdit,
  type BoardTask,
  type CreateTaskRequest,
  type DeletedTask,
  type LaneMove,
  type LaneQuery,
  type Task,
  type TaskDetail,
  type TaskForEdit,
  type TaskListOptions,
  type TaskMoveRef,
  type TaskPlacement,
  type TaskRef,
  type UpdateTaskRequest,
  type WorkspaceFilter,
} from './taskModel';

const kListColumns = TASK_LIST_COLUMNS.join(', ');
const kBoardColumns = BOARD_TASK_COLUMNS.join(', ');
const kLive = 'deleted_at IS NULL';
const kAllScope = `(workspace_id IS NULL OR workspace_id IN (${ACTIVE_WORKSPACE_IDS}))`;
const kBoardOrder = 'ORDER BY (board_order IS NULL), board_order, id';

// Column names that reach an UPDATE: the task's synchronised fields, as a set
// so that names such as "toString" are never taken for one.
const kTaskFields: ReadonlySet<string> = new Set(TASK_ENTITY.fields.map((field) => field.name));
const kPlacementFields: ReadonlySet<string> = new Set(PLACEMENT_FIELDS);

// The insert's columns in order; the first and the last two are not the caller's.
const kCreateColumns = [
  'id',
  'title',
  'description',
  'project_id',
  'priority',
  'start_instant',
  'end_instant',
  'tz_id',
  'start_local_text',
  'end_local_text',
  'status',
  'planned_date',
  'deadline',
  'reminder_offset_min',
  'reminder_at_instant',
  'reminder_at_tz_id',
  'reminder_at_local_text',
  'created_at',
  'workspace_id',
] as const;
const kCreateFields: ReadonlySet<string> = new Set(kCreateColumns.slice(1, -2));

interface Clause {
  readonly sql: string;
  readonly params: SqlParam[];
}

function workspaceClause(filter: WorkspaceFilter): Clause {
  return filter === ALL_WORKSPACES ? { sql: kAllScope, params: [] } : { sql: 'workspace_id = ?', params: [filter] };
}

/** One project's tasks, or every task but those of archived projects not let back in. */
export function projectScopeClause(options: TaskListOptions = {}): Clause {
  if (options.projectId !== undefined && options.projectId !== null) {
    return { sql: ' AND project_id = ?', params: [options.projectId] };
  }
  const included = options.includeArchivedProjectIds ?? [];
  const extra = included.length > 0 ? ` OR project_id IN (${included.map(() => '?').join(', ')})` : '';
  return {
    sql: ` AND (project_id IS NULL OR project_id NOT IN (SELECT id FROM project WHERE status = 'archived')${extra})`,
    params: [...included],
  };
}

async function selectWhere<T>(
  adapter: DatabaseAdapter,
  columns: string,
  where: Clause,
  order: string,
  map: (row: SqlRow) => T,
): Promise<T[]> {
  const rows = await adapter.select(`SELECT ${columns} FROM task WHERE ${where.sql} ${order}`, where.params);
  return rows.map(map);
}

function scoped(filter: WorkspaceFilter, extra: string, options?: TaskListOptions): Clause {
  const scope = workspaceClause(filter);
  const project = projectScopeClause(options);
  return { sql: `${kLive}${extra} AND ${scope.sql}${project.sql}`, params: [...scope.params, ...project.params] };
}

/** Tasks of the `all` scope, newest first (by id within one millisecond). */
export function listTasks(adapter: DatabaseAdapter, options?: TaskListOptions): Promise<Task[]> {
  return selectWhere(
    adapter,
    kListColumns,
    scoped(ALL_WORKSPACES, '', options),
    'ORDER BY created_at DESC, id DESC',
    toTask,
  );
}

// The rowids a sliced read walks; a task keeps its rowid for life, so an edit never moves it.
const kTopRowid: SqlStatement = { sql: 'SELECT MAX(rowid) AS top FROM task', params: [] };

function slicesWhere<T>(
  columns: string,
  where: Clause,
  map: (row: SqlRow) => T,
  order?: { readonly sql: string; readonly compare: (a: T, b: T) => number },
): SlicedQuery<T> {
  return {
    top: kTopRowid,
    slice: (after, upTo) => ({
      sql: `SELECT ${columns} FROM task WHERE rowid > ? AND rowid <= ? AND (${where.sql}) ${order?.sql ?? 'ORDER BY rowid'}`,
      params: [after, upTo, ...where.params],
    }),
    map,
    ...(order === undefined ? {} : { compare: order.compare }),
  };
}

/**
 * Compares two texts as SQLite's BINARY collation does, by their UTF-8 bytes: that is code point
 * order, where UTF-16 units put a character beyond U+FFFF (a surrogate pair) before U+E000-U+FFFF.
 */
function compareAsSqliteText(a: string, b: string): number {
  if (a === b) return 0;
  const length = Math.min(a.length, b.length);
  for (let i = 0; i < length; i++) {
    let x = a.charCodeAt(i);
    let y = b.charCodeAt(i);
    if (x === y) continue;
    if (x >= 0xd800 && y >= 0xd800) {
      x += x < 0xe000 ? 0x2000 : -0x800;
      y += y < 0xe000 ? 0x2000 : -0x800;
    }
    return x < y ? -1 : 1;
  }
  return a.length < b.length ? -1 : 1;
}

// A creation time held as a BLOB, as the slice statement names it: its bytes in hexadecimal, which
// sort as the bytes do (the host sends a BLOB as null). The column's text affinity keeps a number
// as text, and it is NOT NULL, so text and BLOB are the classes a row can hold.
const kCreatedBlobColumn = "CASE typeof(created_at) WHEN 'blob' THEN hex(created_at) END AS created_blob";

/**
 * The list's order, newest first, as its statement sorts it ("ORDER BY created_at DESC, id DESC"),
 * also over a damaged row's creation time: a BLOB sorts after all text (so first), and text
 * compares by its UTF-8 bytes. The rows holding a BLOB are remembered by id as their slices are
 * read; a row not read here is taken by its value (null sorts before all text, as NULL would).
 */
function newestFirst(): { readonly map: (row: SqlRow) => Task; readonly compare: (a: Task, b: Task) => number } {
  const blobs = new Map<string, string>();
  // -1 for null, 0 for text, 1 for a BLOB.
  const classOf = (task: Task): number => (blobs.has(task.id) ? 1 : task.created_at === null ? -1 : 0);
  const compareCreated = (a: Task, b: Task): number => {
    if (blobs.size === 0 && a.created_at !== null && b.created_at !== null) {
      return compareAsSqliteText(a.created_at, b.created_at);
    }
    const x = classOf(a);
    const y = classOf(b);
    if (x !== y) return x < y ? -1 : 1;
    if (x === 1) return compareAsSqliteText(blobs.get(a.id)!, blobs.get(b.id)!);
    return x === 0 ? compareAsSqliteText(a.created_at, b.created_at) : 0;
  };
  return {
    map(row) {
      const task = toTask(row);
      if (typeof row.created_blob === 'string') blobs.set(task.id, row.created_blob);
      return task;
    },
    compare: (a, b) => compareCreated(b, a) || compareAsSqliteText(b.id, a.id),
  };
}

/** `listTasks` or `listWorkspaceTasks` as a read in slices, in the same order. */
export function taskListSlices(filter: WorkspaceFilter, options?: TaskListOptions): SlicedQuery<Task> {
  const order = newestFirst();
  return slicesWhere(`${kListColumns}, ${kCreatedBlobColumn}`, scoped(filter, '', options), order.map, {
    sql: 'ORDER BY created_at DESC, id DESC',
    compare: order.compare,
  });
}

/**
 * The rows of `listBoardTasks` as a read in slices, in rowid order: the board puts them in its
 * lanes by board order itself, and ordering keys grow long, so comparing them twice costs.
 */
export function boardTaskSlices(filter: WorkspaceFilter, options?: TaskListOptions): SlicedQuery<BoardTask> {
  return slicesWhere(kBoardColumns, scoped(filter, " AND status <> 'backlog'", options), toBoardTask);
}

/** The rows of `listBacklogTasks` as a read in slices, in rowid order, as `boardTaskSlices`. */
export function backlogTaskSlices(filter: WorkspaceFilter, options?: TaskListOptions): SlicedQuery<BoardTask> {
  return slicesWhere(kBoardColumns, scoped(filter, " AND status = 'backlog'", options), toBoardTask);
}

/** Tasks of one workspace, archived or not, newest first. */
export function listWorkspaceTasks(
  adapter: DatabaseAdapter,
  workspaceId: string,
  options?: TaskListOptions,
): Promise<Task[]> {
  return selectWhere(adapter, kListColumns, scoped(workspaceId, '', options), 'ORDER BY created_at DESC, id DESC', toTask);
}

/** Every task on the board (any status but backlog), in board order. */
export function listBoardTasks(
  adapter: DatabaseAdapter,
  filter: WorkspaceFilter,
  options?: TaskListOptions,
): Promise<BoardTask[]> {
  return selectWhere(adapter, kBoardColumns, scoped(filter, " AND status <> 'backlog'", options), kBoardOrder, toBoardTask);
}

/** The backlog, in board order. */
export function listBacklogTasks(
  adapter: DatabaseAdapter,
  filter: WorkspaceFilter,
  options?: TaskListOptions,
): Promise<BoardTask[]> {
  return selectWhere(adapter, kBoardColumns, scoped(filter, " AND status = 'backlog'", options), kBoardOrder, toBoardTask);
}

/** The board's rows of every active workspace, then the backlog's. */
export function listBriefingTasks(adapter: DatabaseAdapter): Promise<BoardTask[]> {
  // One read for both lists: the board's rows sort before the backlog's, each in board order.
  return selectWhere(
    adapter,
    kBoardColumns,
    scoped(ALL_WORKSPACES, ''),
    `ORDER BY (status = 'backlog'), ${kBoardOrder.slice('ORDER BY '.length)}`,
    toBoardTask,
  );
}

/** One lane (of one priority when the query names it) across active workspaces, without one task. */
export function listLaneTasks(adapter: DatabaseAdapter, query: LaneQuery, exceptId: string): Promise<BoardTask[]> {
  const byPriority = Object.hasOwn(query, 'priority');
  const where: Clause = {
    sql: `${kLive} AND status = ?${byPriority ? ' AND priority IS ?' : ''} AND id <> ? AND ${kAllScope}`,
    params: [query.status, ...(byPriority ? [query.priority ?? null] : []), exceptId],
  };
  return selectWhere(adapter, kBoardColumns, where, kBoardOrder, toBoardTask);
}

/**
 * The end of a lane, all an append needs (`planLaneAppend` keys the rows without a key after the
 * last keyed one, and the task after them): the last keyed row, then the rows without a key in
 * lane order. A whole lane of tens of thousands of cards is megabytes to read and parse.
 */
export async function listLaneTail(adapter: DatabaseAdapter, query: LaneQuery, exceptId: string): Promise<BoardTask[]> {
  const byPriority = Object.hasOwn(query, 'priority');
  const lane = `${kLive} AND status = ?${byPriority ? ' AND priority IS ?' : ''} AND id <> ? AND ${kAllScope}`;
  const params = [query.status, ...(byPriority ? [query.priority ?? null] : []), exceptId];
  const [last, unkeyed] = await Promise.all([
    selectWhere(
      adapter,
      kBoardColumns,
      { sql: `${lane} AND board_order IS NOT NULL`, params },
      'ORDER BY board_order DESC, id DESC LIMIT 1',
      toBoardTask,
    ),
    selectWhere(adapter, kBoardColumns, { sql: `${lane} AND board_order IS NULL`, params }, 'ORDER BY id', toBoardTask),
  ]);
  return [...last, ...unkeyed];
}

/** A live task with its reminder state, or null. */
export async function getTaskDetail(adapter: DatabaseAdapter, taskId: string): Promise<TaskDetail | null> {
  const rows = await adapter.select(`SELECT ${TASK_DETAIL_COLUMNS.join(', ')} FROM task WHERE id = ? AND ${kLive}`, [
    taskId,
  ]);
  return rows[0] ? toTaskDetail(rows[0]) : null;
}

export async function readTaskFieldVersions(adapter: DatabaseAdapter, taskId: string): Promise<Record<string, HlcStamp>> {
  const rows = await adapter.select("SELECT field, hlc FROM field_version WHERE entity_type = 'task' AND entity_id = ?", [
    taskId,
  ]);
  const out: Record<string, HlcStamp> = {};
  for (const row of rows) out[String(row.field)] = String(row.hlc);
  return out;
}

/** The editor's record with the stored stamps; null for a missing or deleted task, a rejection when reading failed. */
export async function loadTaskForEdit(adapter: DatabaseAdapter, taskId: string): Promise<TaskForEdit | null> {
  // Both reads leave at once: a read the opening sends after them (its checklist) then waits for neither.
  const [fieldVersions, detail] = await Promise.all([
    readTaskFieldVersions(adapter, taskId),
    getTaskDetail(adapter, taskId),
  ]);
  return detail === null ? null : toTaskForEdit(detail, fieldVersions);
}

export interface ChecklistProgress {
  readonly done: number;
  readonly total: number;
}

/** The checklist progress of many tasks in one query; tasks without items are left out. */
export async function listChecklistProgress(
  adapter: DatabaseAdapter,
  taskIds: readonly string[],
): Promise<Map<string, ChecklistProgress>> {
  if (taskIds.length === 0) return new Map();
  // The ids travel as one JSON array: one bound value however many cards are shown.
  const rows = await adapter.select(
    `SELECT ${kProgressColumns} FROM checklist_item ` +
      'WHERE deleted_at IS NULL AND task_id IN (SELECT value FROM json_each(?)) GROUP BY task_id',
    [JSON.stringify(taskIds)],
  );
  return progressByTask(rows);
}

// A task's live steps counted, and how many of them are done.
const kProgressColumns = "task_id, COUNT(*) AS total, COALESCE(SUM(CASE WHEN done = '1' THEN 1 ELSE 0 END), 0) AS done";

function progressByTask(rows: readonly SqlRow[]): Map<string, ChecklistProgress> {
  const progress = new Map<string, ChecklistProgress>();
  for (const row of rows) progress.set(String(row.task_id), { done: Number(row.done), total: Number(row.total) });
  return progress;
}

/**
 * The checklist progress of every task on the board (as `listBoardTasks` reads it); tasks without
 * items are left out. The board's own scope picks the tasks, so the read needs no id list and can
 * be sent beside the board's.
 */
export async function listBoardChecklistProgress(
  adapter: DatabaseAdapter,
  filter: WorkspaceFilter,
  options?: TaskListOptions,
): Promise<Map<string, ChecklistProgress>> {
  // Counted per task first, then each counted task looked up by its key: the read grows with
  // the steps, not with the board. Inside the lookup the board's own columns name the task's.
  const board = scoped(filter, " AND status <> 'backlog'", options);
  const rows = await adapter.select(
    `SELECT task_id, total, done FROM (SELECT ${kProgressColumns} ` +
      'FROM checklist_item WHERE deleted_at IS NULL GROUP BY task_id) AS progress ' +
      `WHERE EXISTS (SELECT 1 FROM task WHERE task.id = progress.task_id AND ${board.sql})`,
    board.params,
  );
  return progressByTask(rows);
}

/** `listBoardChecklistProgress` as a read in slices of the tasks' rowids, each slice counted by its tasks' steps. */
export function boardProgressSlices(
  filter: WorkspaceFilter,
  options?: TaskListOptions,
): SlicedQuery<{ readonly id: string; readonly progress: ChecklistProgress }> {
  const board = scoped(filter, " AND status <> 'backlog'", options);
  return {
    top: kTopRowid,
    slice: (after, upTo) => ({
      sql:
        `SELECT ${kProgressColumns} FROM checklist_item WHERE deleted_at IS NULL AND task_id IN ` +
        `(SELECT id FROM task WHERE rowid > ? AND rowid <= ? AND (${board.sql})) GROUP BY task_id`,
      params: [after, upTo, ...board.params],
    }),
    map: (row) => ({ id: String(row.task_id), progress: { done: Number(row.done), total: Number(row.total) } }),
  };
}

/** Tasks deleted within the trash window, latest deletion first, ties by id. */
export async function listRecentlyDeletedTasks(
  adapter: DatabaseAdapter,
  filter: WorkspaceFilter,
  now: Date = new Date(),
): Promise<DeletedTask[]> {
  const scope = workspaceClause(filter);
  const rows = await selectWhere(
    adapter,
    `${kListColumns}, deleted_at`,
    { sql: `deleted_at IS NOT NULL AND ${scope.sql}`, params: scope.params },
    '',
    toDeletedTask,
  );
  const since = now.getTime() - TASK_TRASH_WINDOW_MS;
  return rows
    .map((task) => ({ task, at: Date.parse(task.deleted_at) }))
    .filter(({ at }) => !Number.isNaN(at) && at > since)
    .sort((a, b) => b.at - a.at || (a.task.id < b.task.id ? -1 : a.task.id > b.task.id ? 1 : 0))
    .map(({ task }) => task);
}

interface TaskWrite {
  readonly statement: SqlStatement;
  readonly taskId: string;
  readonly workspaceId: string | null;
  readonly opType: OpType;
  readonly fields: FieldValues;
  readonly opId?: string;
  readonly baseVersions?: Readonly<Record<string, HlcStamp | null>>;
}

async function writeTask(adapter: DatabaseAdapter, write: TaskWrite, onSent?: () => void): Promise<void> {
  // A built context is taken without awaiting, so a write with nothing to read goes out in this turn.
  const context = builtClockContext(adapter) ?? (await getClockContext(adapter));
  await writeLocalChange(
    adapter,
    {
      entityStatement: write.statement,
      opId: write.opId ?? newUuidV7(),
      hlcGenerator: context.hlcGenerator,
      actorId: context.actorId,
      op: {
        entityType: TASK_ENTITY.entityType,
        entityId: write.taskId,
        workspaceId: write.workspaceId,
        opType: write.opType,
        fields: write.fields,
        ...(write.baseVersions !== undefined && { baseVersions: write.baseVersions }),
      },
    },
    onSent,
  );
}

async function requireTask(adapter: DatabaseAdapter, taskId: string, column = 'id'): Promise<SqlRow> {
  const row = (await adapter.select(`SELECT ${column} FROM task WHERE id = ?`, [taskId]))[0];
  if (!row) throw new Error(`task ${taskId} does not exist`);
  return row;
}

function updateStatement(fields: FieldValues, taskId: string): SqlStatement {
  const columns = Object.keys(fields);
  return {
    sql: `UPDATE task SET ${columns.map((column) => `${column} = ?`).join(', ')} WHERE id = ?`,
    params: [...columns.map((column) => fields[column] ?? null), taskId],
  };
}

function withoutUndefined(record: object): Record<string, string | null> {
  const out: Record<string, string | null> = {};
  for (const [key, value] of Object.entries(record)) {
    if (value !== undefined) out[key] = value as string | null;
  }
  return out;
}

/** Inserts a task under the editor's two ids; a repeat with the same ids adds nothing. */
export async function createTask(adapter: DatabaseAdapter, request: CreateTaskRequest): Promise<void> {
  const fields = withoutUndefined(normalizeFields(request.fields, TASK_TEXT_FIELDS));
  for (const key of Object.keys(fields)) {
    if (!kCreateFields.has(key)) throw new Error(`createTask: "${key}" is not a task field a create may set`);
  }
  const values: Record<string, SqlParam> = {
    ...fields,
    id: request.taskId,
    status: fields.status ?? TaskStatus.backlog,
    created_at: new Date().toISOString(),
    workspace_id: request.workspaceId,
  };
  await writeTask(adapter, {
    statement: {
      sql: `INSERT OR IGNORE INTO task (${kCreateColumns.join(', ')}) VALUES (${kCreateColumns.map(() => '?').join(', ')})`,
      params: kCreateColumns.map((column) => values[column] ?? null),
    },
    taskId: request.taskId,
    workspaceId: request.workspaceId,
    opType: 'create',
    fields,
    opId: request.opId,
  });
}

/** Writes plain columns; placement columns and unknown names are refused before anything is written. */
export async function updateTaskFields(adapter: DatabaseAdapter, request: UpdateTaskRequest): Promise<void> {
  const normalized = normalizeFields({ ...request.changedFields }, TASK_TEXT_FIELDS);
  for (const key of Object.keys(normalized)) {
    if (!kTaskFields.has(key) || kPlacementFields.has(key)) {
      throw new Error(`updateTaskFields: "${key}" is not a plain task field`);
    }
  }
  const row = await requireTask(adapter, request.taskId, 'snoozed_until');
  const snoozedUntil = textOrNull(row.snoozed_until);
  const changes = clearSnoozeOnRetime(normalized, snoozedUntil);
  if (Object.keys(changes).length === 0) return;

  let baseVersions = request.baseVersions;
  if (baseVersions !== undefined) {
    // Fields the caller did not read (the cleared snooze) take the stored stamps, never a null base.
    const unread = Object.keys(changes).filter((field) => !Object.hasOwn(baseVersions ?? {}, field));
    if (unread.length > 0) {
      baseVersions = { ...baseVersions, ...(await readBaseVersions(adapter, 'task', request.taskId, unread)) };
    }
  }
  await writeTask(adapter, {
    statement: updateStatement(changes, request.taskId),
    taskId: request.taskId,
    workspaceId: request.workspaceId,
    opType: 'update',
    fields: changes,
    ...(baseVersions !== undefined && { baseVersions }),
  });
}

const placementFields = (placement: TaskPlacement, now: string) =>
  withoutUndefined(normalizeFields(buildPlacementFields(placement.target, now), TASK_TEXT_FIELDS));

/** A task's presence and placement stamps, read when its drag starts so that its drop writes at once. */
export interface PlacementReadAhead {
  readonly taskId: string;
  readonly stamps: Readonly<Record<string, HlcStamp | null>>;
}

// Every field a placement may write (`buildPlacementFields`).
const kPlacementStampFields = [...PLACEMENT_FIELDS, 'waiting_on', 'priority'];

/** What `applyPlacements` reads before a move of this task alone; null when the task is gone. */
export async function readPlacementAhead(adapter: DatabaseAdapter, taskId: string): Promise<PlacementReadAhead | null> {
  const [present, stamps] = await Promise.all([
    existingTaskIds(adapter, [taskId]),
    readBaseVersionsOfEach(adapter, TASK_ENTITY.entityType, [{ entityId: taskId, fields: kPlacementStampFields }]),
    getClockContext(adapter),
  ]);
  return present.has(taskId) ? { taskId, stamps: stamps.get(taskId) ?? {} } : null;
}

/**
 * Applies placements in order; stops at the first failure, earlier ones stay. `ahead`, read since the last change to the data, stands in for the
 * reads of a move of that one task: its write is then sent before this call returns.
 */
export async function applyPlacements(
  adapter: DatabaseAdapter,
  placements: readonly TaskPlacement[],
  now: string = new Date().toISOString(),
  onFirstSent?: () => void,
  ahead?: PlacementReadAhead | null,
): Promise<void> {
  const planned = placements.map((placement) => ({ placement, fields: placementFields(placement, now) }));
  const ids = [...new Set(placements.map((placement) => placement.taskId))];
  const only = planned.length === 1 ? planned[0]! : null;
  const [present, stamps] =
    ahead && only !== null && only.placement.taskId === ahead.taskId
      ? [new Set([ahead.taskId]), new Map([[ahead.taskId, pickStamps(ahead.stamps, Object.keys(only.fields))]])]
      : // A move's checks and stamps in one round trip, so its first write goes out at once. A task
        // placed twice reads its stamps at its writes, after its earlier placement is stored.
        await Promise.all([
          existingTaskIds(adapter, ids),
          ids.length === placements.length
            ? readBaseVersionsOfEach(
                adapter,
                TASK_ENTITY.entityType,
                planned.map(({ placement, fields }) => ({ entityId: placement.taskId, fields: Object.keys(fields) })),
              )
            : null,
        ]);
  let onSent = onFirstSent;
  for (const { placement, fields } of planned) {
    if (!present.has(placement.taskId)) throw new Error(`task ${placement.taskId} does not exist`);
    const baseVersions = stamps?.get(placement.taskId);
    await writeTask(
      adapter,
      {
        statement: updateStatement(fields, placement.taskId),
        taskId: placement.taskId,
        workspaceId: placement.workspaceId,
        opType: 'update',
        fields,
        ...(baseVersions !== undefined && { baseVersions }),
      },
      onSent,
    );
    onSent = undefined;
  }
}

function pickStamps(stamps: Readonly<Record<string, HlcStamp | null>>, fields: readonly string[]) {
  const out: Record<string, HlcStamp | null> = {};
  for (const field of fields) out[field] = stamps[field] ?? null;
  return out;
}

async function existingTaskIds(adapter: DatabaseAdapter, ids: readonly string[]): Promise<Set<string>> {
  const present = new Set<string>();
  for (let start = 0; start < ids.length; start += 400) {
    const chunk = ids.slice(start, start + 400);
    const rows = await adapter.select(`SELECT id FROM task WHERE id IN (${chunk.map(() => '?').join(', ')})`, chunk);
    for (const row of rows) present.add(String(row.id));
  }
  return present;
}

/** Puts the task at the end of the move's lane, re-keying the lane's tail first. */
export async function moveTaskToLaneEnd(
  adapter: DatabaseAdapter,
  task: TaskMoveRef,
  move: LaneMove,
  now: string = new Date().toISOString(),
): Promise<void> {
  const lane = await listLaneTail(adapter, { status: move.to }, task.id);
  await applyPlacements(adapter, planLaneAppend(lane, task, move), now);
}

/** Checks or unchecks a task: to the end of done, or back to the end of to-do; no write when nothing changes. */
export async function setTaskDone(
  adapter: DatabaseAdapter,
  task: TaskMoveRef,
  done: boolean,
  now: string = new Date().toISOString(),
): Promise<void> {
  if (done === (task.status === TaskStatus.done)) return;
  await moveTaskToLaneEnd(adapter, task, { to: done ? TaskStatus.done : TaskStatus.todo }, now);
}

interface PlanDateBefore {
  readonly id: string;
  readonly workspaceId: string | null;
  readonly planDate: LocalDate | null;
}

async function writePlanDatesBack(adapter: DatabaseAdapter, tasks: readonly PlanDateBefore[]): Promise<void> {
  for (const task of tasks) {
    await updateTaskFields(adapter, {
      taskId: task.id,
      workspaceId: task.workspaceId,
      changedFields: { plan_date: task.planDate },
    });
  }
}

/**
 * Commits the tasks to a day plan (or clears it); resolves to the undo that writes the old days
 * back. A commit that fails part-way writes the old days back before it reports the failure, so
 * a half-written plan never reads as committed and the user can commit again.
 */
export async function setTasksPlanDate(
  adapter: DatabaseAdapter,
  tasks: readonly BoardTask[],
  date: LocalDate | null,
): Promise<() => Promise<void>> {
  const before: PlanDateBefore[] = tasks.map((task) => ({
    id: task.id,
    workspaceId: task.workspace_id ?? null,
    planDate: task.plan_date ?? null,
  }));
  const written: PlanDateBefore[] = [];
  for (const task of before) {
    try {
      await updateTaskFields(adapter, {
        taskId: task.id,
        workspaceId: task.workspaceId,
        changedFields: { plan_date: date },
      });
    } catch (error) {
      try {
        await writePlanDatesBack(adapter, written.reverse());
      } catch (restoreError) {
        reportFailure('failed to take back a part-written plan', restoreError);
      }
      throw error;
    }
    written.push(task);
  }
  return () => writePlanDatesBack(adapter, before);
}

export async function softDeleteTask(
  adapter: DatabaseAdapter,
  ref: TaskRef,
  at: string = new Date().toISOString(),
): Promise<void> {
  await requireTask(adapter, ref.id);
  await writeTask(adapter, {
    statement: { sql: 'UPDATE task SET deleted_at = ? WHERE id = ?', params: [at, ref.id] },
    taskId: ref.id,
    workspaceId: ref.workspaceId,
    opType: 'update',
    fields: { deleted_at: at },
  });
}

export async function restoreTask(adapter: DatabaseAdapter, ref: TaskRef): Promise<void> {
  await requireTask(adapter, ref.id);
  await writeTask(adapter, {
    statement: { sql: 'UPDATE task SET deleted_at = NULL WHERE id = ?', params: [ref.id] },
    taskId: ref.id,
    workspaceId: ref.workspaceId,
    opType: 'update',
    fields: { deleted_at: null },
  });
}
