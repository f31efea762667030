// The board's state: lanes loaded from the task repository, optimistic moves that roll back
// when a write fails, moves into the guarded lanes that wait for their sheet, and deletes
// with undo. Loads that a move or a newer load superseded are dropped.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { toLocalDate } from '../data/localDate';
import { useTranslator, type TextKey } from '../i18n/translator';
import { useUndo } from '../ui/undoContext';
import type { Project, Workspace } from '../workspaces/workspaceStore';
import type { LoadState } from '../tasks/loadState';
import {
  arrangeLanes,
  BOARD_LANES,
  findCard,
  isGuardedLane,
  type BoardLane,
  type BoardLanes,
  type GuardAnswer,
} from '../tasks/boardLanes';
import { planDrop, type DropPlan } from '../tasks/planDrop';
import { planLaneAppend } from '../tasks/placement';
import type { BoardTask, WorkspaceFilter } from '../tasks/taskModel';
import {
  applyPlacement,
  applyPlacements,
  listBoardTasks,
  listLaneTasks,
  restoreTask,
  softDeleteTask,
} from '../tasks/taskRepository';
import { FollowUpSheet } from '../tasks/FollowUpSheet';
import type { LaneDrop } from './KanbanLane';
import { WaitingOnSheet } from '../tasks/WaitingOnSheet';

/** What the root hands every full task screen. */
export interface ScreenProps {
  readonly adapter: DatabaseAdapter;
  readonly reloadToken: number;
  readonly workspaceFilter: WorkspaceFilter;
  readonly projects: readonly Project[];
  readonly workspaces: readonly Workspace[];
  readonly onOpenTask: (taskId: string) => void;
  readonly onWrote: () => void;
}

export interface BoardControllerProps extends ScreenProps {
  readonly projectId?: string;
  readonly onCardCountChange?: (count: number) => void;
  readonly readOnly?: boolean;
}

export interface BoardController {
  readonly lanes: BoardLanes | null;
  readonly state: LoadState;
  readonly moveError: TextKey | null;
  readonly today: string;
  reload(showLoading: boolean): void;
  requestMove(taskId: string, lane: BoardLane): void;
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

export function useBoardController(props: BoardControllerProps): BoardController {
  const { adapter, reloadToken, workspaceFilter, projectId, onWrote, onCardCountChange } = props;
  const readOnly = props.readOnly ?? false;
  const { t } = useTranslator();
  const undo = useUndo();
  const [lanes, setLanesState] = useState<BoardLanes | null>(null);
  const [state, setState] = useState<LoadState>('loading');
  const [moveError, setMoveError] = useState<TextKey | null>(null);
  const [guard, setGuard] = useState<{ taskId: string; lane: 'blocked' | 'follow_up' } | null>(null);
  const lanesRef = useRef<BoardLanes | null>(null);
  const request = useRef(0);
  const pending = useRef(0);
  const suppressUntil = useRef(0);
  const shown = useRef<{ adapter: DatabaseAdapter; filter: WorkspaceFilter; projectId?: string } | null>(null);
  const today = toLocalDate(new Date());

  const setLanes = (next: BoardLanes) => {
    lanesRef.current = next;
    setLanesState(next);
  };

  const load = useCallback(
    (showLoading: boolean) => {
      request.current += 1;
      const mine = request.current;
      if (showLoading) setState('loading');
      listBoardTasks(adapter, workspaceFilter, projectId === undefined ? undefined : { projectId }).then(
        (rows) => {
          if (mine !== request.current || pending.current > 0) return;
          const next = arrangeLanes(rows, toLocalDate(new Date()));
          lanesRef.current = next;
          setLanesState(next);
          setState('loaded');
        },
        (error: unknown) => {
          if (mine !== request.current || pending.current > 0) return;
          console.warn('failed to load the board', error);
          setState('error');
        },
      );
    },
    [adapter, workspaceFilter, projectId],
  );

  useEffect(() => {
    const last = shown.current;
    const fresh =
      last === null || last.adapter !== adapter || last.filter !== workspaceFilter || last.projectId !== projectId;
    shown.current = { adapter, filter: workspaceFilter, projectId };
    load(fresh);
  }, [adapter, workspaceFilter, projectId, load, reloadToken]);

  useEffect(
    () => () => {
      request.current += 1;
    },
    [],
  );

  useEffect(() => {
    if (state !== 'loaded' || lanes === null) return;
    onCardCountChange?.(BOARD_LANES.reduce((sum, lane) => sum + lanes[lane].length, 0));
  }, [state, lanes, onCardCountChange]);

  // One pending write: a load in flight is dropped, and the last write to finish reloads.
  const beginWrite = () => {
    request.current += 1;
    pending.current += 1;
  };
  const endWrite = () => {
    pending.current -= 1;
    if (pending.current === 0) load(false);
  };

  const runOptimistic = async (plan: DropPlan) => {
    const before = lanesRef.current;
    beginWrite();
    setLanes(plan.lanes);
    setMoveError(null);
    try {
      for (const write of plan.writes) {
        await applyPlacement(adapter, { taskId: write.task.id, workspaceId: write.task.workspace_id, target: write.target });
      }
      onWrote();
    } catch (error) {
      console.warn('failed to move the task', error);
      if (before) setLanes(before);
      setMoveError('board.moveFailed');
    } finally {
      endWrite();
    }
  };

  const requestMove = (taskId: string, lane: BoardLane) => {
    const current = lanesRef.current;
    if (readOnly || current === null) return;
    const found = findCard(current, taskId);
    if (!found || found.lane === lane) return;
    if (isGuardedLane(lane)) {
      setGuard({ taskId, lane });
      return;
    }
    const plan = planDrop(
      current,
      { fromLane: found.lane, fromIndex: found.index, toLane: lane, toIndex: current[lane].length },
      today,
    );
    if (plan) void runOptimistic(plan);
  };

  const confirmGuard = async (answer: GuardAnswer) => {
    const current = lanesRef.current;
    const open = guard;
    if (current === null || open === null) return;
    const found = findCard(current, open.taskId);
    const plan = found
      ? planDrop(
          current,
          { fromLane: found.lane, fromIndex: found.index, toLane: open.lane, toIndex: current[open.lane].length },
          today,
          answer,
        )
      : null;
    if (!plan) {
      setGuard(null);
      return;
    }
    beginWrite();
    try {
      for (const write of plan.writes) {
        await applyPlacement(adapter, { taskId: write.task.id, workspaceId: write.task.workspace_id, target: write.target });
      }
      setLanes(plan.lanes);
      setGuard(null);
      setMoveError(null);
      onWrote();
    } finally {
      // After a failure too: earlier re-keys may be stored, and the screen shows what is.
      endWrite();
    }
  };

  const onDragEnd = (drop: LaneDrop<BoardLane> | null): boolean => {
    if (readOnly) return false;
    suppressClicks(300);
    if (drop === null) return false;
    const target = drop.target as BoardLane | undefined;
    if (target !== undefined) {
      nextTurn(() => requestMove(drop.itemId, target));
      return false;
    }
    if (drop.toLane !== drop.fromLane && isGuardedLane(drop.toLane)) {
      nextTurn(() => requestMove(drop.itemId, drop.toLane));
      return false;
    }
    return true;
  };

  const onDrop = (drop: LaneDrop<BoardLane>) => {
    const current = lanesRef.current;
    if (readOnly || current === null) return;
    const plan = planDrop(
      current,
      { fromLane: drop.fromLane, fromIndex: drop.fromIndex ?? -1, toLane: drop.toLane, toIndex: drop.toIndex ?? 0 },
      today,
    );
    if (plan) void runOptimistic(plan);
  };

  const withoutCard = (current: BoardLanes, taskId: string): BoardLanes => {
    const found = findCard(current, taskId);
    if (!found) return current;
    return { ...current, [found.lane]: current[found.lane].filter((task) => task.id !== taskId) };
  };

  const deleteCard = (task: BoardTask) => {
    const before = lanesRef.current;
    if (before === null) return;
    beginWrite();
    setLanes(withoutCard(before, task.id));
    setMoveError(null);
    const ref = { id: task.id, workspaceId: task.workspace_id };
    softDeleteTask(adapter, ref)
      .then(
        () => {
          undo(t('undo.taskDeleted'), () => restoreTask(adapter, ref));
          onWrote();
        },
        (error: unknown) => {
          console.warn('failed to delete the task', error);
          setLanes(before);
          setMoveError('taskList.deleteConfirm.error');
        },
      )
      .finally(endWrite);
  };

  const moveToBacklog = (task: BoardTask) => {
    const before = lanesRef.current;
    if (readOnly || before === null) return;
    beginWrite();
    setLanes(withoutCard(before, task.id));
    setMoveError(null);
    (async () => {
      const band = await listLaneTasks(adapter, { status: 'backlog', priority: task.priority }, task.id);
      const placements = planLaneAppend(
        band,
        { id: task.id, workspaceId: task.workspace_id, status: task.status },
        { to: 'backlog' },
      );
      await applyPlacements(adapter, placements);
    })()
      .then(onWrote, (error: unknown) => {
        console.warn('failed to move the task', error);
        setLanes(before);
        setMoveError('board.moveFailed');
      })
      .finally(endWrite);
  };

  const suppressClicks = (ms = 300) => {
    suppressUntil.current = Date.now() + ms;
  };
  const clicksSuppressed = () => Date.now() < suppressUntil.current;

  let guardSheet: ReactNode = null;
  if (guard !== null && lanes !== null) {
    const found = findCard(lanes, guard.taskId);
    const card = found ? lanes[found.lane][found.index] : undefined;
    guardSheet =
      guard.lane === 'follow_up' ? (
        <FollowUpSheet
          today={today}
          onConfirm={(choice) =>
            confirmGuard({ to: 'follow_up', resurfaceDate: choice.resurface_date, reviewInterval: choice.review_interval })
          }
          onCancel={() => setGuard(null)}
        />
      ) : (
        <WaitingOnSheet
          initialText={card?.waiting_on ?? null}
          onConfirm={(text) => confirmGuard({ to: 'blocked', waitingOn: text })}
          onCancel={() => setGuard(null)}
        />
      );
  }

  return {
    lanes,
    state,
    moveError,
    today,
    reload: load,
    requestMove,
    onDragEnd,
    onDrop,
    deleteCard,
    moveToBacklog,
    suppressClicks,
    clicksSuppressed,
    guardSheet,
  };
}
