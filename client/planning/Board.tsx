import { memo, useLayoutEffect, useMemo, useRef, type ReactNode } from 'react';
import type { LocalDate } from '../data/localDate';
import { pluralKey, useTranslator, type TextKey } from '../i18n/translator';
import { LoadErrorView } from '../screens/loadState';
import { BOARD_LANES, findCard, LANE_LABEL_KEYS, type BoardLane, type BoardLanes } from '../tasks/model/boardLanes';
import type { BoardTask } from '../tasks/model/taskModel';
import type { ChecklistProgress } from '../tasks/model/taskRepository';
import type { Project } from '../workspaces/workspaceStore';
import { BoardCard } from './BoardCard';
import { CardActionsMenu } from './CardActionsMenu';
import { KanbanGroup, KanbanLane, type DragHandle } from '../ui/KanbanLane';
import {
  useBoardController,
  type BoardController,
  type BoardControllerProps,
  type BoardScreenProps,
} from './useBoardController';
import { useScreenProps } from '../screens/screenEnvironment';

export const BOARD_GROUP = 'board-cards';
// A card with a one-line title and a meta line; taller cards are measured once drawn.
export const kCardHeight = 64;

/** What a card's button and menu do; one object for every card, so that cards can skip redrawing. */
interface CardHandlers {
  open(taskId: string): void;
  openNow(taskId: string): void;
  moveTo(taskId: string, lane: BoardLane): void;
  moveToBacklog(task: BoardTask): void;
  remove(task: BoardTask): void;
  menuOpenChange(taskId: string, open: boolean): void;
}

interface BoardCardItemProps {
  task: BoardTask;
  lane: BoardLane;
  today: LocalDate;
  progress?: ChecklistProgress;
  project?: Project;
  inProject: boolean;
  workspaceColor?: string;
  readOnly: boolean;
  /** Set on the phone, where a long press opens the menu; the menu is its own otherwise. */
  menuOpen?: boolean;
  handlers: CardHandlers;
}

/** A card with its menu; drawn again only when one of its own values changed. */
const BoardCardItem = memo(function BoardCardItem({
  task,
  lane,
  readOnly,
  menuOpen,
  handlers,
  ...card
}: BoardCardItemProps) {
  return (
    <BoardCard
      {...card}
      task={task}
      lane={lane}
      onOpen={() => handlers.open(task.id)}
      actions={
        readOnly ? null : (
          <CardActionsMenu
            currentLane={lane}
            onOpen={() => handlers.openNow(task.id)}
            onMoveTo={(to) => handlers.moveTo(task.id, to)}
            onMoveToBacklog={() => handlers.moveToBacklog(task)}
            onDelete={() => handlers.remove(task)}
            isOpen={menuOpen}
            onOpenChange={menuOpen === undefined ? undefined : (open) => handlers.menuOpenChange(task.id, open)}
          />
        )
      }
    />
  );
});

/** The lanes and their cards, shared by the desktop and the phone board. */
export function useBoardCards(
  props: BoardControllerProps,
  controller: BoardController,
  menu?: { readonly openFor: string | null; set(taskId: string | null): void },
) {
  const projects = useMemo(() => new Map(props.projects.map((project) => [project.id, project])), [props.projects]);
  const workspaceColors = useMemo(
    () => new Map(props.workspaces.map((workspace) => [workspace.id, workspace.color])),
    [props.workspaces],
  );
  const readOnly = props.readOnly ?? false;
  const latest = useRef({ props, controller, menu });
  useLayoutEffect(() => {
    latest.current = { props, controller, menu };
  });
  const handlers = useMemo<CardHandlers>(
    () => ({
      open: (taskId) => {
        if (!latest.current.controller.clicksSuppressed()) latest.current.props.onOpenTask(taskId);
      },
      openNow: (taskId) => latest.current.props.onOpenTask(taskId),
      moveTo: (taskId, lane) => latest.current.controller.requestMove(taskId, lane),
      moveToBacklog: (task) => latest.current.controller.moveToBacklog(task),
      remove: (task) => latest.current.controller.deleteCard(task),
      menuOpenChange: (taskId, open) => latest.current.menu?.set(open ? taskId : null),
    }),
    [],
  );

  const renderCard = (task: BoardTask, lane: BoardLane) => (
    <BoardCardItem
      task={task}
      lane={lane}
      today={controller.today}
      progress={controller.progress.get(task.id)}
      project={task.project_id === null ? undefined : projects.get(task.project_id)}
      inProject={props.projectId !== undefined}
      workspaceColor={
        props.workspaceFilter === 'all' && task.workspace_id !== null ? workspaceColors.get(task.workspace_id) : undefined
      }
      readOnly={readOnly}
      menuOpen={menu === undefined ? undefined : menu.openFor === task.id}
      handlers={handlers}
    />
  );
  return { renderCard };
}

// A lane that a reload left as it was keeps its ids too, so the drag lists see no change.
const kLaneIds = new WeakMap<readonly BoardTask[], string[]>();
function idsOf(tasks: readonly BoardTask[]): string[] {
  let ids = kLaneIds.get(tasks);
  if (ids === undefined) {
    ids = tasks.map((task) => task.id);
    kLaneIds.set(tasks, ids);
  }
  return ids;
}

export function laneIds(lanes: BoardLanes) {
  return BOARD_LANES.map((lane) => ({ lane, ids: idsOf(lanes[lane]) }));
}

export function cardOverlay(lanes: BoardLanes | null, id: string, render: (task: BoardTask, lane: BoardLane) => ReactNode) {
  if (lanes === null) return null;
  const found = findCard(lanes, id);
  if (!found) return null;
  return <div className="kb-card is-overlay">{render(lanes[found.lane][found.index]!, found.lane)}</div>;
}

/**
 * A card that a pointer drags from anywhere on it; the keyboard drags it from its handle, a
 * sibling of the card's own buttons that draws its focus ring around the whole card.
 */
export function DraggableCard(props: { readonly handle: DragHandle; readonly label: string; readonly children: ReactNode }) {
  const { listeners, attributes, setActivator } = props.handle;
  return (
    <div className="kb-card-drag" {...listeners}>
      <span ref={setActivator} className="kb-card-handle" aria-label={props.label} {...attributes} />
      {props.children}
    </div>
  );
}

/** How many tasks the board read but cannot place in a lane; nothing when every task has its lane. */
export function UnplacedLine({ count }: { readonly count: number }) {
  const { tFormat, formatCount } = useTranslator();
  if (count === 0) return null;
  return (
    <p role="status" className="board-unplaced">
      {tFormat(pluralKey('board.unplaced', count), { N: formatCount(count) })}
    </p>
  );
}

/** The desktop board: five lanes side by side. */
export function Board(own: BoardScreenProps) {
  const props = useScreenProps(own);
  const { t } = useTranslator();
  const controller = useBoardController(props);
  const { renderCard } = useBoardCards(props, controller);
  const { lanes } = controller;

  if (controller.state === 'error') return <LoadErrorView onReload={() => controller.reload(true)} />;
  if (lanes === null) return null;
  return (
    <section className="board" aria-label={t('shell.tasksView.board')}>
      <UnplacedLine count={controller.unplaced} />
      {controller.moveError !== null ? (
        <p role="alert" className="board-alert">
          {t(controller.moveError)}
        </p>
      ) : null}
      <KanbanGroup<BoardLane>
        group={BOARD_GROUP}
        lanes={laneIds(lanes)}
        readOnly={props.readOnly}
        onDragStart={controller.onDragStart}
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
              estimatedItemHeight={kCardHeight}
              renderItem={(task, handle) => (
                <DraggableCard handle={handle} label={task.title}>
                  {renderCard(task, lane)}
                </DraggableCard>
              )}
            />
          ))}
        </div>
      </KanbanGroup>
      {controller.guardSheet}
    </section>
  );
}
