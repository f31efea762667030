// The board's state: lanes loaded from the task repository, optimistic moves that roll back
// when a write fails, moves into the guarded lanes that wait for their sheet, and deletes
// with undo. Loads that a move or a newer load superseded are dropped.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { toLocalDate } from '../data/localDate';
import { useTranslator, type TextKey } from '../i18n/translator';
import { useUndo } from '../ui/undoContext';
import type { LoadState } from '../screens/loadState';
import {
  countUnplaced,
  BOARD_LANES,
  findCard,
  isGuardedLane,
  type BoardLane,
  type BoardLanes,
} from '../tasks/model/boardLanes';
import { placementsOf, planDrop, type DropPlan } from '../tasks/model/planDrop';
import { planLaneAppend } from '../tasks/model/placement';
import { toBoardTask, type BoardTask, type TaskListOptions, type WorkspaceFilter } from '../tasks/model/taskModel';
import type { DatabaseAdapter } from '../data/adapter';
import { keepingUnchanged, readInSlices, type RunSignal } from '../data/slicedRead';
import { keptLanes, withCardReplaced } from './keptArrangement';
import { onWrittenTask, writtenRow, writtenSerial, WrittenOverlay } from '../tasks/model/writtenTasks';
import {
  applyPlacements,
  boardProgressSlices,
  boardTaskSlices,
  listBoardChecklistProgress,
  listBoardTasks,
  listLaneTasks,
  restoreTask,
  softDeleteTask,
  type ChecklistProgress,
} from '../tasks/model/taskRepository';
import type { LaneDrop } from '../ui/KanbanLane';
import type { ScreenEnvironment } from '../screens/screenEnvironment';
import { useLaneGuard } from './useLaneGuard';
import { useMoveWithRollback } from './useMoveWithRollback';
import { usePlacementReadAhead } from './usePlacementReadAhead';

/** What the root hands every full task screen. */
export type ScreenProps = ScreenEnvironment;

/** A board's own props; the environment's fields, when given, win over the shell's. */
export type BoardScreenProps = Omit<BoardControllerProps, keyof ScreenProps> & Partial<ScreenProps>;

export interface BoardControllerProps extends ScreenProps {
  readonly projectId?: string;
  readonly onCardCountChange?: (count: number) => void;
  readonly readOnly?: boolean;
}

export interface BoardController {
  readonly lanes: BoardLanes | null;
  readonly state: LoadState;
  readonly moveError: TextKey | null;
  /** The checklist progress of the cards that have steps. */
  readonly progress: ReadonlyMap<string, ChecklistProgress>;
  readonly today: string;
  /** Tasks read that no lane can show: the board says how many. */
  readonly unplaced: number;
  reload(showLoading: boolean): void;
  requestMove(taskId: string, lane: BoardLane): void;
  /** A card's drag started. */
  onDragStart(taskId: string): void;
  /** Runs first when a drag ends; false cancels the drop. */
  onDragEnd(drop: LaneDrop<BoardLane> | null): boolean;
  onDrop(drop: LaneDrop<BoardLane>): void;
  deleteCard(task: BoardTask): void;
  moveToBacklog(task: BoardTask): void;
  suppressClicks(ms?: number): void;
  /** True while a click right after a drag or long press should open nothing. */
  clicksSuppressed(): boolean;
  readonly guardSheet: ReactNode;
}

const nextTurn = (run: () => void) => setTimeout(run, 0);

/** The board's rows: at once before anything is shown, else in slices beside the lanes on screen. */
function readBoardRows(
  adapter: DatabaseAdapter,
  filter: WorkspaceFilter,
  scope: TaskListOptions | undefined,
  shown: BoardLanes | null,
  signal: RunSignal,
): Promise<BoardTask[]> {
  if (shown === null) return listBoardTasks(adapter, filter, scope);
  const previous = BOARD_LANES.flatMap((lane) => shown[lane]);
  return readInSlices(adapter, keepingUnchanged(boardTaskSlices(filter, scope), previous), signal);
}

// The same counts for the same cards: the cards keep what they were drawn with.
function sameProgress(a: ReadonlyMap<string, ChecklistProgress>, b: ReadonlyMap<string, ChecklistProgress>): boolean {
  if (a.size !== b.size) return false;
  for (const [id, progress] of b) {
    const before = a.get(id);
    if (before === undefined || before.done !== progress.done || before.total !== progress.total) return false;
  }
  return true;
}
const kNoProgress: ReadonlyMap<string, ChecklistProgress> = new Map();

/** The editor's save shows on its card at once (a new task in its lane); the reload confirms it. */
function useWrittenCards(
  adapter: DatabaseAdapter,
  workspaceFilter: WorkspaceFilter,
  projectId: string | undefined,
  overlay: WrittenOverlay<BoardTask>,
  board: { current(): BoardLanes | null; show(next: BoardLanes): void },
): void {
  const { current: currentLanes, show: showLanes } = board;
  useEffect(
    () =>
      onWrittenTask(adapter, (written) => {
        const current = currentLanes();
        if (current === null) return;
        const found = findCard(current, written.id);
        let card = writtenRow(found ? current[found.lane][found.index] : undefined, written, toBoardTask, workspaceFilter);
        if (card === undefined) return;
        if (card !== null && projectId !== undefined && card.project_id !== projectId) card = null;
        overlay.add(written.id, written.serial, card);
        showLanes(withCardReplaced(current, written.id, card, toLocalDate(new Date())));
      }),
    [adapter, workspaceFilter, projectId, overlay, currentLanes, showLanes],
  );
}

export function useBoardController(props: BoardControllerProps): BoardController {
  const { adapter, reloadToken, workspaceFilter, projectId, onCardCountChange } = props;
  const readOnly = props.readOnly ?? false;
  const { t } = useTranslator();
  const undo = useUndo();
  const [progress, setProgress] = useState<ReadonlyMap<string, ChecklistProgress>>(kNoProgress);
  const [unplaced, setUnplaced] = useState(0);
  const progressRequest = useRef(0);
  const arrangedOn = useRef<string | null>(null);
  const suppressUntil = useRef(0);
  const today = toLocalDate(new Date());

  // Every card's checklist progress in one query, asked beside the cards' own so that they draw
  // once, with it; a newer read wins, and a failed one leaves the cards without progress.
  const readProgress = (read: Promise<ReadonlyMap<string, ChecklistProgress>>) => {
    progressRequest.current += 1;
    const mine = progressRequest.current;
    return read.then(
      (next) => {
        if (mine === progressRequest.current) setProgress((shown) => (sameProgress(shown, next) ? shown : next));
      },
      () => undefined,
    );
  };

  // Saves told while a read runs, which its slices read before them would undo.
  const [overlay] = useState(() => new WrittenOverlay<BoardTask>());
  const board = useMoveWithRollback<BoardLanes>({
    // Lanes on screen stay there while a reload reads in slices; the cards that did not change keep
    // their objects and a lane that did not change keeps its list, so neither is drawn again.
    read: async (signal): Promise<BoardLanes> => {
      const scope = projectId === undefined ? undefined : { projectId };
      const shown: BoardLanes | null = board.current();
      const since = writtenSerial();
      const rowsRead = readBoardRows(adapter, workspaceFilter, scope, shown, signal);
      const progressRead = readProgress(
        shown === null
          ? listBoardChecklistProgress(adapter, workspaceFilter, scope)
          : readInSlices(adapter, boardProgressSlices(workspaceFilter, scope), signal).then(
              (counted) => new Map(counted.map((entry) => [entry.id, entry.progress])),
            ),
      );
      const [rows] = await Promise.all([rowsRead, progressRead]);
      setUnplaced(countUnplaced(rows));
      // Lanes arranged on another day may hold follow-ups due since, or done cards gone stale.
      const day = toLocalDate(new Date());
      const lanes = keptLanes(arrangedOn.current === day ? shown : null, rows, day);
      arrangedOn.current = day;
      return overlay.after(since).reduce((next, { id, row }) => withCardReplaced(next, id, row, day), lanes);
    },
    scope: [adapter, workspaceFilter, projectId],
    reloadToken,
    onWrote: props.onWrote,
    what: 'board',
  });
  const lanes = board.shown;
  const { state } = board;
  useWrittenCards(adapter, workspaceFilter, projectId, overlay, board);

  useEffect(() => {
    if (state !== 'loaded' || lanes === null) return;
    onCardCountChange?.(BOARD_LANES.reduce((sum, lane) => sum + lanes[lane].length, 0));
  }, [state, lanes, onCardCountChange]);

  const guard = useLaneGuard(board, adapter, today, props.onWrote);
  const readAhead = usePlacementReadAhead(adapter, reloadToken);
  const runOptimistic = (plan: DropPlan, taskId: string) => {
    const ahead = readAhead.take(taskId);
    return board.move(plan.lanes, (sent) => applyPlacements(adapter, placementsOf(plan.writes), undefined, sent, ahead));
  };

  const requestMove = (taskId: string, lane: BoardLane) => {
    const current = board.current();
    if (readOnly || current === null) return;
    const found = findCard(current, taskId);
    if (!found || found.lane === lane) return;
    if (isGuardedLane(lane)) {
      guard.open({ taskId, lane });
      return;
    }
    const plan = planDrop(
      current,
      { fromLane: found.lane, fromIndex: found.index, toLane: lane, toIndex: current[lane].length },
      today,
    );
    if (plan) void runOptimistic(plan, taskId);
  };

  const onDragEnd = (drop: LaneDrop<BoardLane> | null): boolean => {
    if (readOnly) return false;
    suppressClicks(300);
    if (drop === null) return false;
    if (drop.toLane !== drop.fromLane && isGuardedLane(drop.toLane)) {
      nextTurn(() => requestMove(drop.itemId, drop.toLane));
      return false;
    }
    return true;
  };

  const onDrop = (drop: LaneDrop<BoardLane>) => {
    const current = board.current();
    if (readOnly || current === null) return;
    const plan = planDrop(
      current,
      { fromLane: drop.fromLane, fromIndex: drop.fromIndex, toLane: drop.toLane, toIndex: drop.toIndex },
      today,
    );
    if (plan) void runOptimistic(plan, drop.itemId);
  };

  const withoutCard = (current: BoardLanes, taskId: string): BoardLanes => {
    const found = findCard(current, taskId);
    if (!found) return current;
    return { ...current, [found.lane]: current[found.lane].filter((task) => task.id !== taskId) };
  };

  const deleteCard = (task: BoardTask) => {
    const current = board.current();
    if (current === null) return;
    const ref = { id: task.id, workspaceId: task.workspace_id };
    void board.move(
      withoutCard(current, task.id),
      async () => {
        await softDeleteTask(adapter, ref);
        undo(t('undo.taskDeleted'), () => restoreTask(adapter, ref), ref.id);
      },
      'taskList.deleteConfirm.error',
    );
  };

  const moveToBacklog = (task: BoardTask) => {
    const current = board.current();
    if (readOnly || current === null) return;
    void board.move(withoutCard(current, task.id), async () => {
      const band = await listLaneTasks(adapter, { status: 'backlog', priority: task.priority }, task.id);
      await applyPlacements(
        adapter,
        planLaneAppend(band, { id: task.id, workspaceId: task.workspace_id, status: task.status }, { to: 'backlog' }),
      );
    });
  };

  const suppressClicks = (ms = 300) => {
    suppressUntil.current = Date.now() + ms;
  };
  const clicksSuppressed = () => Date.now() < suppressUntil.current;

  return {
    lanes,
    state,
    moveError: board.moveError,
    progress,
    today,
    unplaced,
    reload: board.reload,
    requestMove,
    onDragStart: (taskId) => {
      if (!readOnly) readAhead.start(taskId);
    },
    onDragEnd,
    onDrop,
    deleteCard,
    moveToBacklog,
    suppressClicks,
    clicksSuppressed,
    guardSheet: guard.sheet,
  };
}
