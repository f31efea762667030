// What a drop on the board or in the backlog writes and shows: the re-keys of
// the rows above the insertion point that need them, then the moved task's
// own placement, and the lanes or bands as they look afterwards.
import type { LocalDate } from '../../data/localDate';
import { rekeyForInsert } from '../../data/orderKey';
import {
  isBoardLane,
  isGuardedLane,
  priorityOfBand,
  withPlacement,
  type BacklogBand,
  type BacklogBands,
  type BoardLane,
  type BoardLanes,
  type GuardAnswer,
} from './boardLanes';
import { isFollowUpDue } from './taskDates';
import type { BoardTask, PlacementTarget, TaskPlacement } from './taskModel';

/** A drop as the lists report it; `toIndex` counts the target's other cards. */
export interface BoardDrop {
  readonly fromLane: BoardLane;
  readonly fromIndex: number;
  readonly toLane: BoardLane;
  readonly toIndex: number;
}

export interface BandDrop {
  readonly fromBand: BacklogBand;
  readonly fromIndex: number;
  readonly toBand: BacklogBand;
  readonly toIndex: number;
}

export interface PlannedWrite {
  /** The task as it was before the write. */
  readonly task: BoardTask;
  readonly target: PlacementTarget;
}

/** The repository's placements of a plan's writes, in their order. */
export const placementsOf = (writes: readonly PlannedWrite[]): TaskPlacement[] =>
  writes.map((write) => ({ taskId: write.task.id, workspaceId: write.task.workspace_id, target: write.target }));

/** The lanes after the move and the writes in the order they must be applied. */
export interface DropPlan {
  readonly lanes: BoardLanes;
  readonly writes: readonly PlannedWrite[];
}

export interface BandDropPlan {
  readonly bands: BacklogBands;
  readonly writes: readonly PlannedWrite[];
}

interface ListPlan {
  readonly source: BoardTask[];
  readonly target: BoardTask[];
  readonly writes: PlannedWrite[];
  readonly key: string;
  readonly index: number;
}

// Takes the card out, keys the insertion point (rows below `pinned` are never
// re-keyed nor used as a bound) and re-keys the rows above it that need it.
function planInsert(
  from: readonly BoardTask[],
  fromIndex: number,
  to: readonly BoardTask[] | null,
  toIndex: number,
  pinnedOf: (target: readonly BoardTask[]) => number,
  now: string,
): ListPlan {
  const source = from.filter((_, index) => index !== fromIndex);
  const target = to === null ? source : [...to];
  const pinned = pinnedOf(target);
  const index = Math.min(Math.max(toIndex, pinned), target.length);
  const { preceding, key } = rekeyForInsert(target, index, (task) => task.board_order, pinned);
  const writes: PlannedWrite[] = [];
  for (const { row, key: boardOrder } of preceding) {
    const rekey: PlacementTarget = { kind: 'reorder', boardOrder };
    writes.push({ task: row, target: rekey });
    const at = target.findIndex((task) => task.id === row.id);
    if (at >= 0) target[at] = withPlacement(target[at] as BoardTask, rekey, now);
  }
  return { source, target, writes, key, index };
}

/**
 * The plan of a drop on the board, or null when nothing changes. A due
 * follow-up counts as a status change even within To do, and no drop lands
 * above the pinned follow-ups there; a status move into a guarded lane needs
 * its sheet's answer.
 */
export function planDrop(
  lanes: BoardLanes,
  drop: BoardDrop,
  today: LocalDate,
  answer?: GuardAnswer,
  now: string = new Date().toISOString(),
): DropPlan | null {
  if (!isBoardLane(drop.fromLane) || !isBoardLane(drop.toLane)) return null;
  const from = lanes[drop.fromLane];
  const card = from[drop.fromIndex];
  if (!card) return null;
  const sameLane = drop.fromLane === drop.toLane;
  const statusChange = card.status !== drop.toLane || isFollowUpDue(card, today);
  if (sameLane && drop.fromIndex === drop.toIndex && !statusChange) return null;

  const pinnedOf = (target: readonly BoardTask[]): number =>
    drop.toLane === 'todo' ? target.filter((task) => isFollowUpDue(task, today)).length : 0;
  const plan = planInsert(from, drop.fromIndex, sameLane ? null : lanes[drop.toLane], drop.toIndex, pinnedOf, now);
  // Clamped below the pinned cards, the card may be back where it was.
  if (sameLane && !statusChange && plan.index === drop.fromIndex) return null;

  let target: PlacementTarget;
  if (!statusChange) {
    target = { kind: 'reorder', boardOrder: plan.key };
  } else if (isGuardedLane(drop.toLane)) {
    if (!answer || answer.to !== drop.toLane) {
      throw new Error(`planDrop: a move into ${drop.toLane} needs its sheet's answer`);
    }
    target = { kind: 'status', from: card.status, boardOrder: plan.key, ...answer };
  } else {
    target = { kind: 'status', from: card.status, to: drop.toLane, boardOrder: plan.key };
  }
  plan.target.splice(plan.index, 0, withPlacement(card, target, now));
  return {
    lanes: { ...lanes, [drop.fromLane]: plan.source, [drop.toLane]: plan.target },
    writes: [...plan.writes, { task: card, target }],
  };
}

/** The plan of a drop in the backlog: a reorder within a band, a priority change across bands. */
export function planBandDrop(
  bands: BacklogBands,
  drop: BandDrop,
  now: string = new Date().toISOString(),
): BandDropPlan | null {
  const from = bands[drop.fromBand];
  const card = from?.[drop.fromIndex];
  if (!card || !bands[drop.toBand]) return null;
  const sameBand = drop.fromBand === drop.toBand;
  if (sameBand && drop.fromIndex === drop.toIndex) return null;
  const plan = planInsert(from, drop.fromIndex, sameBand ? null : bands[drop.toBand], drop.toIndex, () => 0, now);
  if (sameBand && plan.index === drop.fromIndex) return null;
  const target: PlacementTarget = sameBand
    ? { kind: 'reorder', boardOrder: plan.key }
    : { kind: 'band', priority: priorityOfBand(drop.toBand), boardOrder: plan.key };
  plan.target.splice(plan.index, 0, withPlacement(card, target, now));
  return {
    bands: { ...bands, [drop.fromBand]: plan.source, [drop.toBand]: plan.target },
    writes: [...plan.writes, { task: card, target }],
  };
}
