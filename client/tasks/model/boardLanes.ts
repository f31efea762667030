// The board's five lanes and the backlog's five priority bands: which task
// shows where, in which order, and what a card looks like after a move.
import type { LocalDate } from '../../data/localDate';
import { compareByOrderKey } from '../../data/orderKey';
import { normalizeFields } from '../../data/text';
import { buildPlacementFields } from './placement';
import { doneWeekStart, effectiveStatus, isDoneSince, isFollowUpDue } from './taskDates';
import { TASK_TEXT_FIELDS, TaskStatus, type BoardTask, type PlacementTarget, type ReviewInterval } from './taskModel';

export const BOARD_LANES = ['todo', 'in_progress', 'done', 'blocked', 'follow_up'] as const;
export type BoardLane = (typeof BOARD_LANES)[number];

export const LANE_LABEL_KEYS: Readonly<Record<BoardLane, string>> = {
  todo: 'board.lane.todo',
  in_progress: 'board.lane.in_progress',
  done: 'board.lane.done',
  blocked: 'board.lane.blocked',
  follow_up: 'board.lane.follow_up',
};

export const BACKLOG_BANDS = ['P1', 'P2', 'P3', 'P4', 'none'] as const;
export type BacklogBand = (typeof BACKLOG_BANDS)[number];

export type BoardLanes = Readonly<Record<BoardLane, readonly BoardTask[]>>;
export type BacklogBands = Readonly<Record<BacklogBand, readonly BoardTask[]>>;

/** The answer of a guard sheet, spread into the move's status target. */
export type GuardAnswer =
  | { readonly to: 'follow_up'; readonly resurfaceDate: LocalDate; readonly reviewInterval: ReviewInterval | null }
  | { readonly to: 'blocked'; readonly waitingOn: string | null };

/** What the follow-up sheet confirms. */
export interface FollowUpChoice {
  readonly resurface_date: LocalDate;
  readonly review_interval: ReviewInterval | null;
}

export type FollowUpMode = 'date' | 'interval';

export const FOLLOW_UP_INTERVALS: readonly { readonly interval: ReviewInterval; readonly labelKey: string }[] = [
  { interval: '1w', labelKey: 'board.followUp.interval.1w' },
  { interval: '2w', labelKey: 'board.followUp.interval.2w' },
  { interval: '1m', labelKey: 'board.followUp.interval.1m' },
  { interval: '3m', labelKey: 'board.followUp.interval.3m' },
];

/** A status move into these lanes needs the answer of a sheet first. */
export function isGuardedLane(lane: string): lane is 'blocked' | 'follow_up' {
  return lane === TaskStatus.blocked || lane === TaskStatus.followUp;
}

export function isBoardLane(value: string): value is BoardLane {
  return (BOARD_LANES as readonly string[]).includes(value);
}

export function bandOfPriority(priority: string | null | undefined): BacklogBand {
  return priority === 'P1' || priority === 'P2' || priority === 'P3' || priority === 'P4' ? priority : 'none';
}

export function priorityOfBand(band: BacklogBand): string | null {
  return band === 'none' ? null : band;
}

export const byBoardOrder = compareByOrderKey<BoardTask>((task) => task.board_order);

/**
 * The board's lanes: due follow-ups come back pinned at the top of To do,
 * done tasks stay for a week, the backlog is not on the board.
 */
export function arrangeLanes(tasks: readonly BoardTask[], today: LocalDate): BoardLanes {
  const lanes: Record<BoardLane, BoardTask[]> = { todo: [], in_progress: [], done: [], blocked: [], follow_up: [] };
  const resurfaced: BoardTask[] = [];
  // Read once: a local day of each done task would cost a time-zone lookup per card.
  const doneSince = doneWeekStart(today);
  for (const task of tasks) {
    const status = effectiveStatus(task, today);
    if (!isBoardLane(status)) continue;
    if (status === TaskStatus.done && !isDoneSince(task, doneSince)) continue;
    if (isFollowUpDue(task, today)) resurfaced.push(task);
    else lanes[status].push(task);
  }
  for (const lane of BOARD_LANES) lanes[lane].sort(byBoardOrder);
  resurfaced.sort(byBoardOrder);
  lanes.todo = [...resurfaced, ...lanes.todo];
  return lanes;
}

/** Rows whose stored status is no lane of this build (another version's, a hand-edited file's): the board cannot place them. */
export function countUnplaced(tasks: readonly BoardTask[]): number {
  let count = 0;
  for (const task of tasks) if (task.status !== TaskStatus.backlog && !isBoardLane(task.status)) count += 1;
  return count;
}

/** The first lane in board order that holds the card, and its place there. */
export function findCard(lanes: BoardLanes, taskId: string): { lane: BoardLane; index: number } | null {
  for (const lane of BOARD_LANES) {
    const index = lanes[lane].findIndex((task) => task.id === taskId);
    if (index >= 0) return { lane, index };
  }
  return null;
}

export function arrangeBands(tasks: readonly BoardTask[]): BacklogBands {
  const bands: Record<BacklogBand, BoardTask[]> = { P1: [], P2: [], P3: [], P4: [], none: [] };
  for (const task of tasks) bands[bandOfPriority(task.priority)].push(task);
  for (const band of BACKLOG_BANDS) bands[band].sort(byBoardOrder);
  return bands;
}

export function findInBands(bands: BacklogBands, taskId: string): { band: BacklogBand; index: number } | null {
  for (const band of BACKLOG_BANDS) {
    const index = bands[band].findIndex((task) => task.id === taskId);
    if (index >= 0) return { band, index };
  }
  return null;
}

/** The task as the screen shows it once the placement is written. */
export function withPlacement(task: BoardTask, target: PlacementTarget, now: string): BoardTask {
  return { ...task, ...normalizeFields(buildPlacementFields(target, now), TASK_TEXT_FIELDS) } as BoardTask;
}
