// The task editor's save: a sequence of separate local writes (create, plain changes, the move into
// a lane) that the next save completes without repeating what was already stored.
import type { DatabaseAdapter } from '../../data/adapter';
import { newUuidV7 } from '../../data/uuid';
import { normalizeFields } from '../../data/text';
import { buildPlacementFields, planLaneAppend } from './placement';
import { applyPlacements, createTask, listLaneTail, updateTaskFields } from './taskRepository';
import { announceWrittenTask } from './writtenTasks';
import { appendChecklistItems, type DraftStep } from './checklistRepository';
import { TASK_TEXT_FIELDS, TaskStatus, type LaneMove, type TaskForEdit, type TaskPlacement } from './taskModel';
import {
  baseVersionsFor,
  createdRecordOf,
  diffTaskFields,
  TASK_COLUMN_TO_FORM_KEY,
  toTaskRecordPatch,
  type ConfirmedMove,
  type StoredTask,
  type TaskColumns,
} from './taskFormModel';

/** The guard a status move into a sheet's lane needs; the form reports it as a save error. */
export function moveTargetFor(status: TaskStatus, confirmed: ConfirmedMove | null): LaneMove {
  if (confirmed !== null && confirmed.to === status) return confirmed;
  if (status === TaskStatus.followUp || status === TaskStatus.blocked) {
    throw new Error(`a move to ${status} needs its sheet first (D-12)`);
  }
  return { to: status };
}

/** Puts the task at the end of the move's lane (of its priority band in the backlog). */
export async function moveIntoLane(
  adapter: DatabaseAdapter,
  taskId: string,
  workspaceId: string | null,
  from: TaskStatus,
  move: LaneMove,
  priority: string | null,
): Promise<void> {
  const query = move.to === TaskStatus.backlog ? { status: move.to, priority } : { status: move.to };
  const lane = await listLaneTail(adapter, query, taskId);
  await placeAndTell(adapter, planLaneAppend(lane, { id: taskId, workspaceId, status: from }, move));
}

/** Applies the placements and tells the screens each task's new columns. */
async function placeAndTell(adapter: DatabaseAdapter, placements: readonly TaskPlacement[]): Promise<void> {
  const now = new Date().toISOString();
  await applyPlacements(adapter, placements, now);
  for (const placement of placements) {
    const fields = normalizeFields(buildPlacementFields(placement.target, now), TASK_TEXT_FIELDS);
    announceWrittenTask(adapter, placement.taskId, storedValues(fields));
  }
}

/** The values the task's record holds for `columns`, as the row holds them. */
function storedColumnsOf(task: TaskForEdit, columns: readonly string[]): Record<string, string | null> {
  const out: Record<string, string | null> = {};
  for (const column of columns) {
    if (!Object.hasOwn(TASK_COLUMN_TO_FORM_KEY, column)) continue;
    const value = task[TASK_COLUMN_TO_FORM_KEY[column as keyof typeof TASK_COLUMN_TO_FORM_KEY]];
    out[column] = typeof value === 'string' ? value : null;
  }
  return out;
}

/** The written values as the row holds them: undefined keys were not written. */
function storedValues(fields: object): Record<string, string | null> {
  const out: Record<string, string | null> = {};
  for (const [key, value] of Object.entries(fields)) if (value !== undefined) out[key] = value as string | null;
  return out;
}

/** Moves a backlog task to the end of its new priority's band. */
export async function moveToBand(
  adapter: DatabaseAdapter,
  taskId: string,
  workspaceId: string | null,
  priority: string | null,
): Promise<void> {
  const lane = await listLaneTail(adapter, { status: TaskStatus.backlog, priority }, taskId);
  const placements = planLaneAppend(
    lane,
    { id: taskId, workspaceId, status: TaskStatus.backlog },
    { to: TaskStatus.backlog },
  );
  const own = placements[placements.length - 1];
  if (!own || own.target.kind !== 'status') return;
  const band: TaskPlacement = { ...own, target: { kind: 'band', priority, boardOrder: own.target.boardOrder } };
  await placeAndTell(adapter, [...placements.slice(0, -1), band]);
}

export interface EditSave {
  readonly task: TaskForEdit;
  /** Used when the task has no workspace of its own. */
  readonly workspaceId: string | null;
  readonly columns: TaskColumns;
  readonly status: TaskStatus;
  readonly confirmedMove: ConfirmedMove | null;
}

/** Saves an edited task: its plain changes, then its move into another lane or band. */
export async function saveEditedTask(adapter: DatabaseAdapter, save: EditSave): Promise<void> {
  const { task } = save;
  const workspaceId = task.workspaceId ?? save.workspaceId;
  const storedStatus = task.status ?? TaskStatus.backlog;
  const changes = diffTaskFields(task, { ...save.columns, status: save.status });
  const statusChanged = Object.hasOwn(changes, 'status');
  delete changes.status;
  const priority = save.columns.priority ?? null;
  // A backlog task's new priority is a move to that band, not a plain change.
  const bandMove = !statusChanged && storedStatus === TaskStatus.backlog && Object.hasOwn(changes, 'priority');
  if (bandMove) delete changes.priority;

  if (Object.keys(changes).length > 0) {
    const baseVersions = baseVersionsFor(task, changes);
    // Shown at once, before the write's reads and the write itself; put back if it fails.
    const told = storedValues(normalizeFields(changes, TASK_TEXT_FIELDS));
    announceWrittenTask(adapter, task.id, told);
    try {
      await updateTaskFields(adapter, {
        taskId: task.id,
        workspaceId,
        changedFields: changes,
        ...(baseVersions !== undefined && { baseVersions }),
      });
    } catch (error) {
      announceWrittenTask(adapter, task.id, storedColumnsOf(task, Object.keys(told)));
      throw error;
    }
  }
  if (statusChanged) {
    await moveIntoLane(
      adapter,
      task.id,
      workspaceId,
      storedStatus,
      moveTargetFor(save.status, save.confirmedMove),
      priority,
    );
  } else if (bandMove) {
    await moveToBand(adapter, task.id, workspaceId, priority);
  }
}

/** What a new task's saves carry from one Save press to the next. */
export interface NewTaskProgress {
  readonly taskId: string;
  readonly opId: string;
  /** What is stored, once the create succeeded. */
  created: StoredTask | null;
  storedStatus: TaskStatus;
  /** Draft steps already stored: a step's create is not repeatable. */
  readonly writtenSteps: Set<string>;
  /** The key of the last step stored; only this page writes the new task's checklist. */
  lastStepKey: string | null;
  reported: boolean;
}

/** The fixed identity of a new task, made once when the editor opens. */
export function newTaskProgress(): NewTaskProgress {
  return {
    taskId: newUuidV7(),
    opId: newUuidV7(),
    created: null,
    storedStatus: TaskStatus.backlog,
    writtenSteps: new Set(),
    lastStepKey: null,
    reported: false,
  };
}

export interface NewSave {
  readonly workspaceId: string;
  readonly columns: TaskColumns;
  readonly status: TaskStatus;
  readonly confirmedMove: ConfirmedMove | null;
  /** The checklist typed on the page, in its shown order. */
  readonly steps?: readonly DraftStep[];
}

/**
 * Saves a new task: created in the backlog under the ids fixed when the editor opened, then the
 * changes made since a failed earlier save, then the move into its lane, then the typed checklist
 * steps not yet stored, together. Each write that succeeded is remembered in `progress`, so a
 * repeated save completes only what is missing.
 */
export async function saveNewTask(adapter: DatabaseAdapter, progress: NewTaskProgress, save: NewSave): Promise<void> {
  if (progress.created === null) {
    await createTask(adapter, {
      taskId: progress.taskId,
      opId: progress.opId,
      workspaceId: save.workspaceId,
      fields: { ...save.columns, title: save.columns.title ?? '', status: TaskStatus.backlog },
    });
    progress.created = createdRecordOf(save.columns);
    // The row as created, near enough: its creation time is the host's, a moment earlier.
    announceWrittenTask(
      adapter,
      progress.taskId,
      {
        ...storedValues(normalizeFields({ ...save.columns, title: save.columns.title ?? '' }, TASK_TEXT_FIELDS)),
        status: TaskStatus.backlog,
        workspace_id: save.workspaceId,
        created_at: new Date().toISOString(),
      },
      true,
    );
  } else {
    const changes = diffTaskFields(progress.created, save.columns);
    if (Object.keys(changes).length > 0) {
      await updateTaskFields(adapter, { taskId: progress.taskId, workspaceId: save.workspaceId, changedFields: changes });
      announceWrittenTask(adapter, progress.taskId, storedValues(normalizeFields(changes, TASK_TEXT_FIELDS)));
      progress.created = { ...progress.created, ...toTaskRecordPatch(changes) };
    }
  }
  if (save.status !== progress.storedStatus) {
    const move = moveTargetFor(save.status, save.confirmedMove);
    // Shown at the end of its lane (a card without a key sorts last) before the lane is read for
    // its key, which over a long lane takes a while; put back where it is stored if the move fails.
    const early = {
      ...storedValues(
        buildPlacementFields(
          { kind: 'status', from: progress.storedStatus, boardOrder: '', ...move },
          new Date().toISOString(),
        ),
      ),
      board_order: null,
    };
    announceWrittenTask(adapter, progress.taskId, early);
    try {
      await moveIntoLane(
        adapter,
        progress.taskId,
        save.workspaceId,
        progress.storedStatus,
        move,
        save.columns.priority ?? null,
      );
    } catch (error) {
      const back: Record<string, string | null> = Object.fromEntries(Object.keys(early).map((key) => [key, null]));
      announceWrittenTask(adapter, progress.taskId, { ...back, status: progress.storedStatus });
      throw error;
    }
    progress.storedStatus = save.status;
  }
  // One batch for the steps: hundreds of typed steps save as fast as one.
  const pending = (save.steps ?? []).filter((step) => !progress.writtenSteps.has(step.id));
  const stored = await appendChecklistItems(
    adapter,
    progress.taskId,
    pending.map((step) => step.text),
    { lastKey: progress.lastStepKey },
  );
  pending.forEach((step, i) => {
    progress.writtenSteps.add(step.id);
    progress.lastStepKey = stored[i]?.orderKey ?? progress.lastStepKey;
  });
}
