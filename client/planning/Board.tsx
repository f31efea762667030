import { useMemo, type ReactNode } from 'react';
import { useTranslator, type TextKey } from '../i18n/translator';
import { LoadErrorView } from '../tasks/loadState';
import { BOARD_LANES, findCard, LANE_LABEL_KEYS, type BoardLane, type BoardLanes } from '../tasks/boardLanes';
import type { BoardTask } from '../tasks/taskModel';
import { BoardCard } from './BoardCard';
import { CardActionsMenu } from './CardActionsMenu';
import { KanbanGroup, KanbanLane } from './KanbanLane';
import { useBoardController, type BoardController, type BoardControllerProps } from './useBoardController';

export const BOARD_GROUP = 'board-cards';

/** The lanes and their cards, shared by the desktop and the phone board. */
export function useBoardCards(props: BoardControllerProps, controller: BoardController) {
  const projects = useMemo(() => new Map(props.projects.map((project) => [project.id, project])), [props.projects]);
  const workspaceColors = useMemo(
    () => new Map(props.workspaces.map((workspace) => [workspace.id, workspace.color])),
    [props.workspaces],
  );
  const readOnly = props.readOnly ?? false;

  const open = (taskId: string) => {
    if (!controller.clicksSuppressed()) props.onOpenTask(taskId);
  };
  const renderCard = (
    task: BoardTask,
    lane: BoardLane,
    menu?: { isOpen: boolean; onOpenChange: (open: boolean) => void },
  ) => (
    <BoardCard
      task={task}
      lane={lane}
      today={controller.today}
      adapter={props.adapter}
      project={task.project_id === null ? undefined : projects.get(task.project_id)}
      inProject={props.projectId !== undefined}
      workspaceColor={
        props.workspaceFilter === 'all' && task.workspace_id !== null ? workspaceColors.get(task.workspace_id) : undefined
      }
      reloadToken={props.reloadToken}
      onOpen={() => open(task.id)}
      actions={
        readOnly ? null : (
          <CardActionsMenu
            currentLane={lane}
            onOpen={() => props.onOpenTask(task.id)}
            onMoveTo={(to) => controller.requestMove(task.id, to)}
            onMoveToBacklog={() => controller.moveToBacklog(task)}
            onDelete={() => controller.deleteCard(task)}
            isOpen={menu?.isOpen}
            onOpenChange={menu?.onOpenChange}
          />
        )
      }
    />
  );
  return { renderCard };
}

export function laneIds(lanes: BoardLanes) {
  return BOARD_LANES.map((lane) => ({ lane, ids: lanes[lane].map((task) => task.id) }));
}

export function cardOverlay(lanes: BoardLanes | null, id: string, render: (task: BoardTask, lane: BoardLane) => ReactNode) {
  if (lanes === null) return null;
  const found = findCard(lanes, id);
  if (!found) return null;
  return <div className="kb-card is-overlay">{render(lanes[found.lane][found.index]!, found.lane)}</div>;
}

/** The desktop board: five lanes side by side. */
export function Board(props: BoardControllerProps) {
  const { t } = useTranslator();
  const controller = useBoardController(props);
  const { renderCard } = useBoardCards(props, controller);
  const { lanes } = controller;

  if (controller.state === 'error') return <LoadErrorView onReload={() => controller.reload(true)} />;
  if (lanes === null) return null;
  return (
    <section className="board" aria-label={t('shell.tasksView.board')}>
      {controller.moveError !== null ? (
        <p role="alert" className="board-alert">
          {t(controller.moveError)}
        </p>
      ) : null}
      <KanbanGroup<BoardLane>
        group={BOARD_GROUP}
        lanes={laneIds(lanes)}
        readOnly={props.readOnly}
        onDragEnd={controller.onDragEnd}
        onDrop={controller.onDrop}
        renderOverlay={(id) => cardOverlay(lanes, id, (task, lane) => renderCard(task, lane))}
      >
        <div className="board-lanes">
          {BOARD_LANES.map((lane) => (
            <KanbanLane<BoardTask>
              key={lane}
              laneData={lane}
              name={t(LANE_LABEL_KEYS[lane] as TextKey)}
              count={lanes[lane].length}
              items={lanes[lane]}
              emptyText={t('board.lane.empty')}
              className="board-lane"
              itemClassName="kb-card"
              renderItem={(task, handle) => (
                <div className="kb-card-handle" {...handle.attributes} {...handle.listeners}>
                  {renderCard(task, lane)}
                </div>
              )}
            />
          ))}
        </div>
      </KanbanGroup>
      {controller.guardSheet}
    </section>
  );
}
