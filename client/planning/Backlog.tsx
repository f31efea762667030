// The backlog: tasks of status backlog in priority bands, reordered and moved between bands by
// drag and drop, or sent to the end of the board's To do lane.
import { memo, useLayoutEffect, useMemo, useRef } from 'react';
import { useTranslator } from '../i18n/translator';
import type { Project } from '../workspaces/workspaceStore';
import { Button } from '../ui/Button';
import { ChevronForwardIcon } from '../ui/icons';
import { LoadErrorView } from '../screens/loadState';
import { PriorityBadge } from '../tasks/screens/PriorityBadge';
import { arrangeBands, BACKLOG_BANDS, findInBands, type BacklogBand, type BacklogBands } from '../tasks/model/boardLanes';
import { planLaneAppend } from '../tasks/model/placement';
import { placementsOf, planBandDrop, type BandDropPlan } from '../tasks/model/planDrop';
import type { BoardTask } from '../tasks/model/taskModel';
import { applyPlacements, backlogTaskSlices, listBacklogTasks, listLaneTasks } from '../tasks/model/taskRepository';
import { keepingUnchanged, readInSlices } from '../data/slicedRead';
import { keptBands } from './keptArrangement';
import { KanbanGroup, KanbanLane, type DragHandle, type LaneDrop } from '../ui/KanbanLane';
import type { ScreenProps } from './useBoardController';
import { useMoveWithRollback } from './useMoveWithRollback';
import { usePlacementReadAhead } from './usePlacementReadAhead';
import { useScreenProps } from '../screens/screenEnvironment';
import { TaskTitle } from '../tasks/screens/TaskTitle';

export const BACKLOG_GROUP = 'backlog-rows';
// A row's height before it is measured.
const kRowHeight = 44;

const hasPassed = (deadline: number) => Date.now() >= deadline;

export interface BacklogProps extends ScreenProps {
  readonly projectId?: string;
  readonly onCreateTask?: () => void;
  readonly readOnly?: boolean;
}

/** The backlog's own props; the environment's fields, when given, win over the shell's. */
export type BacklogScreenProps = Omit<BacklogProps, keyof ScreenProps> & Partial<ScreenProps>;

export interface BacklogRowProps {
  task: BoardTask;
  project?: Project;
  workspaceColor?: string;
  inProject?: boolean;
  handle?: DragHandle;
  onOpen: () => void;
  onMoveToBoard?: () => void;
}

export function BacklogRow({
  task,
  project,
  workspaceColor,
  inProject = false,
  handle,
  onOpen,
  onMoveToBoard,
}: BacklogRowProps) {
  const { t } = useTranslator();
  return (
    <div className="bl-row-inner" data-task-id={task.id}>
      <span className="bl-grip" title={t('backlog.row.dragHandle')} {...handle?.attributes} {...handle?.listeners}>
        ⋮⋮
      </span>
      <button type="button" className="bl-row-main" onClick={onOpen}>
        <TaskTitle title={task.title} className="bl-row-title" />
        {workspaceColor !== undefined ? (
          <span className="kb-card-ws" style={{ backgroundColor: workspaceColor }} aria-hidden="true" />
        ) : null}
        <PriorityBadge priority={task.priority} />
        {project !== undefined && !inProject ? (
          <span className="bl-row-project" dir="auto">
            {project.name}
          </span>
        ) : null}
      </button>
      {onMoveToBoard ? (
        // A plain button: a row is drawn many times over while the backlog scrolls.
        <button
          type="button"
          className="btn btn-text bl-row-move"
          aria-label={t('backlog.row.moveToBoard')}
          onClick={onMoveToBoard}
        >
          <span className="bl-row-move-label">{t('backlog.row.moveToBoard')}</span>
          <ChevronForwardIcon className="bl-row-move-icon" />
        </button>
      ) : null}
    </div>
  );
}

/** What a row's buttons do; one object for every row, so that rows can skip redrawing. */
interface RowHandlers {
  open(taskId: string): void;
  moveToBoard(task: BoardTask): void;
}

interface BacklogRowItemProps extends Omit<BacklogRowProps, 'onOpen' | 'onMoveToBoard'> {
  readOnly: boolean;
  handlers: RowHandlers;
}

/** A row drawn again only when one of its own values changed. */
const BacklogRowItem = memo(function BacklogRowItem({ readOnly, handlers, ...row }: BacklogRowItemProps) {
  return (
    <BacklogRow
      {...row}
      onOpen={() => handlers.open(row.task.id)}
      onMoveToBoard={readOnly ? undefined : () => handlers.moveToBoard(row.task)}
    />
  );
});

export function Backlog(own: BacklogScreenProps) {
  const props = useScreenProps(own);
  const { adapter, reloadToken, workspaceFilter, projectId } = props;
  const readOnly = props.readOnly ?? false;
  const { t, tFormat, formatCount } = useTranslator();
  const suppressUntil = useRef(0);
  const projects = useMemo(() => new Map(props.projects.map((project) => [project.id, project])), [props.projects]);
  const colors = useMemo(
    () => new Map(props.workspaces.map((workspace) => [workspace.id, workspace.color])),
    [props.workspaces],
  );
  const backlog = useMoveWithRollback<BacklogBands>({
    // Bands on screen stay there while a reload reads in slices; the rows that did not change keep
    // their objects and a band that did not change keeps its list, so neither is drawn again.
    read: async (signal): Promise<BacklogBands> => {
      const scope = projectId === undefined ? undefined : { projectId };
      const shown: BacklogBands | null = backlog.current();
      if (shown === null) return arrangeBands(await listBacklogTasks(adapter, workspaceFilter, scope));
      const previous = BACKLOG_BANDS.flatMap((band) => shown[band]);
      const rows = await readInSlices(
        adapter,
        keepingUnchanged(backlogTaskSlices(workspaceFilter, scope), previous),
        signal,
      );
      return keptBands(shown, rows);
    },
    scope: [adapter, workspaceFilter, projectId],
    reloadToken,
    onWrote: props.onWrote,
    what: 'backlog',
  });
  const { shown: bands, state, moveError } = backlog;

  const readAhead = usePlacementReadAhead(adapter, reloadToken);
  const runPlan = (plan: BandDropPlan, taskId: string) => {
    const ahead = readAhead.take(taskId);
    return backlog.move(plan.bands, (sent) => applyPlacements(adapter, placementsOf(plan.writes), undefined, sent, ahead));
  };

  const onDrop = (drop: LaneDrop<BacklogBand>) => {
    const current = backlog.current();
    if (readOnly || current === null) return;
    const plan = planBandDrop(current, {
      fromBand: drop.fromLane,
      fromIndex: drop.fromIndex,
      toBand: drop.toLane,
      toIndex: drop.toIndex,
    });
    if (plan) void runPlan(plan, drop.itemId);
  };

  const moveToBoard = (task: BoardTask) => {
    const current = backlog.current();
    const found = current ? findInBands(current, task.id) : null;
    if (readOnly || current === null || found === null) return;
    const next = { ...current, [found.band]: current[found.band].filter((row) => row.id !== task.id) };
    void backlog.move(next, async () => {
      const lane = await listLaneTasks(adapter, { status: 'todo' }, task.id);
      await applyPlacements(
        adapter,
        planLaneAppend(lane, { id: task.id, workspaceId: task.workspace_id, status: task.status }, { to: 'todo' }),
      );
    });
  };

  const open = (taskId: string) => {
    if (hasPassed(suppressUntil.current)) props.onOpenTask(taskId);
  };
  const latest = useRef({ open, moveToBoard });
  useLayoutEffect(() => {
    latest.current = { open, moveToBoard };
  });
  const handlers = useMemo<RowHandlers>(
    () => ({
      open: (taskId) => latest.current.open(taskId),
      moveToBoard: (task) => latest.current.moveToBoard(task),
    }),
    [],
  );

  if (state === 'error') return <LoadErrorView onReload={() => backlog.reload(true)} />;
  if (bands === null) return null;
  const shownBands = BACKLOG_BANDS.filter((band) => bands[band].length > 0);
  return (
    <section className="backlog" aria-label={t('shell.tasksView.backlog')}>
      {moveError !== null ? (
        <p role="alert" className="board-alert">
          {t(moveError)}
        </p>
      ) : null}
      {shownBands.length === 0 ? (
        <div className="backlog-empty">
          <p>{t('backlog.empty')}</p>
          {!readOnly && props.onCreateTask ? (
            <Button variant="primary" onPress={props.onCreateTask}>
              {t('taskList.primaryCta.create')}
            </Button>
          ) : null}
        </div>
      ) : (
        <KanbanGroup<BacklogBand>
          group={BACKLOG_GROUP}
          lanes={BACKLOG_BANDS.map((band) => ({ lane: band, ids: bands[band].map((task) => task.id) }))}
          readOnly={readOnly}
          onDragStart={(taskId) => {
            if (!readOnly) readAhead.start(taskId);
          }}
          onDragEnd={() => {
            suppressUntil.current = Date.now() + 300;
            return !readOnly;
          }}
          onDrop={onDrop}
        >
          {shownBands.map((band, index) => (
            <KanbanLane<BoardTask>
              key={band}
              laneData={band}
              likelyBelow={index > 0}
              dataAttribute="data-band"
              name={tFormat('backlog.band.header', {
                band: band === 'none' ? t('backlog.band.none') : band,
                N: formatCount(bands[band].length),
              })}
              items={bands[band]}
              emptyText=""
              className="backlog-band"
              itemClassName="bl-row"
              estimatedItemHeight={kRowHeight}
              renderItem={(task, handle) => (
                <BacklogRowItem
                  task={task}
                  handle={handle}
                  project={task.project_id === null ? undefined : projects.get(task.project_id)}
                  workspaceColor={
                    workspaceFilter === 'all' && task.workspace_id !== null ? colors.get(task.workspace_id) : undefined
                  }
                  inProject={projectId !== undefined}
                  readOnly={readOnly}
                  handlers={handlers}
                />
              )}
            />
          ))}
        </KanbanGroup>
      )}
    </section>
  );
}
