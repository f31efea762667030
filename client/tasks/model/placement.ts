// Where a task sits on the board or in the backlog: the columns one placement
// writes, and the writes that append a task to the end of a lane.
import { rekeyForInsert } from '../../data/orderKey';
import {
  TaskStatus,
  type BoardTask,
  type LaneMove,
  type PlacementTarget,
  type TaskMoveRef,
  type TaskPlacement,
} from './taskModel';

/** The columns a placement may write. */
export interface PlacementFields {
  status?: string;
  board_order?: string;
  priority?: string | null;
  completed_at?: string | null;
  resurface_date?: string | null;
  review_interval?: string | null;
  waiting_on?: string | null;
}

/**
 * The columns of one placement. Entering done stamps `now`, leaving it clears
 * the stamp; entering follow-up needs its resurface day, leaving it clears the
 * rhythm; entering blocked writes what it waits on, leaving keeps it.
 */
export function buildPlacementFields(target: PlacementTarget, now: string): PlacementFields {
  switch (target.kind) {
    case 'reorder':
      return { board_order: target.boardOrder };
    case 'band':
      return { priority: target.priority, board_order: target.boardOrder };
    case 'status': {
      const fields: PlacementFields = { status: target.to, board_order: target.boardOrder };
      if (target.to === TaskStatus.done && target.from !== TaskStatus.done) fields.completed_at = now;
      if (target.from === TaskStatus.done && target.to !== TaskStatus.done) fields.completed_at = null;
      if (target.to === TaskStatus.followUp) {
        if (!target.resurfaceDate)
          throw new Error('buildPlacementFields: a follow_up move needs a resurface date (BOARD-05)');
        fields.resurface_date = target.resurfaceDate;
        fields.review_interval = target.reviewInterval ?? null;
      } else if (target.from === TaskStatus.followUp) {
        fields.resurface_date = null;
        fields.review_interval = null;
      }
      if (target.to === TaskStatus.blocked) fields.waiting_on = target.waitingOn ?? null;
      return fields;
    }
  }
}

/**
 * The placements that put a task at the end of a lane: re-keys of the lane's
 * keyless or out-of-order tail first, in order, then the task's own move.
 */
export function planLaneAppend(laneRows: readonly BoardTask[], task: TaskMoveRef, move: LaneMove): TaskPlacement[] {
  const { preceding, key } = rekeyForInsert(laneRows, laneRows.length, (row) => row.board_order);
  const placements: TaskPlacement[] = preceding.map(({ row, key: boardOrder }) => ({
    taskId: row.id,
    workspaceId: row.workspace_id,
    target: { kind: 'reorder', boardOrder },
  }));
  const target: PlacementTarget = { kind: 'status', from: task.status, to: move.to, boardOrder: key };
  placements.push({
    taskId: task.id,
    workspaceId: task.workspaceId,
    target: {
      ...target,
      ...(move.resurfaceDate !== undefined && { resurfaceDate: move.resurfaceDate }),
      ...(move.reviewInterval !== undefined && { reviewInterval: move.reviewInterval }),
      ...(move.waitingOn !== undefined && { waitingOn: move.waitingOn }),
    },
  });
  return placements;
}
