import { useEffect, useRef, useState } from 'react';
import { isRtl } from '../i18n/locale';
import { useTranslator, type TextKey } from '../i18n/translator';
import { LoadErrorView } from '../screens/loadState';
import { BOARD_LANES, LANE_LABEL_KEYS, type BoardLane } from '../tasks/model/boardLanes';
import type { BoardTask } from '../tasks/model/taskModel';
import { BOARD_GROUP, cardOverlay, DraggableCard, kCardHeight, laneIds, UnplacedLine, useBoardCards } from './Board';
import { elementAtDragPoint, toHtmlElement, useHotTarget, type DragPoint } from '../ui/dragTargets';
import { KanbanGroup, KanbanLane, type LaneDrop } from '../ui/KanbanLane';
import { useLongPress } from '../ui/useLongPress';
import { useBoardController, type BoardScreenProps } from './useBoardController';
import { useScreenProps } from '../screens/screenEnvironment';

// Taps right after a long press open nothing: the finger is still lifting off the card.
const kAfterLongPressMs = 500;
const kAfterDragMs = 300;
const nextTurn = (run: () => void) => setTimeout(run, 0);

function LaneChip({
  lane,
  count,
  isCurrent,
  onPress,
}: {
  lane: BoardLane;
  count: number;
  isCurrent: boolean;
  onPress: () => void;
}) {
  const { t, formatCount } = useTranslator();
  const ref = useRef<HTMLButtonElement | null>(null);
  useEffect(() => {
    if (isCurrent) ref.current?.scrollIntoView?.({ block: 'nearest', inline: 'center' });
  }, [isCurrent]);
  return (
    <button
      ref={ref}
      type="button"
      className={isCurrent ? 'kb-chip on' : 'kb-chip'}
      aria-current={isCurrent ? 'true' : undefined}
      data-chip={lane}
      onClick={onPress}
    >
      <span>{t(LANE_LABEL_KEYS[lane] as TextKey)}</span>
      <span className="kb-chip-count">{formatCount(count)}</span>
    </button>
  );
}

/** The phone board: one page per lane, lane chips above; a long press drags a card onto a chip. */
export function PhoneBoard(own: BoardScreenProps) {
  const props = useScreenProps(own);
  const { t, locale } = useTranslator();
  const controller = useBoardController(props);
  const [current, setCurrent] = useState<BoardLane>('todo');
  const [dragging, setDragging] = useState(false);
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const { renderCard } = useBoardCards(props, controller, { openFor: menuFor, set: setMenuFor });
  const pages = useRef<HTMLDivElement>(null);
  const hot = useHotTarget();
  const { lanes } = controller;
  const readOnly = props.readOnly ?? false;
  const canStartDrag = useLongPress(
    pages,
    (card) => {
      controller.suppressClicks(kAfterLongPressMs);
      setMenuFor(card.getAttribute('data-id'));
    },
    lanes !== null,
    readOnly,
  );

  const goTo = (lane: BoardLane) => {
    setCurrent(lane);
    const box = pages.current;
    if (!box) return;
    const index = BOARD_LANES.indexOf(lane);
    box.scrollTo?.({ left: (isRtl(locale) ? -1 : 1) * index * box.clientWidth, behavior: 'smooth' });
  };
  const onScroll = () => {
    const box = pages.current;
    if (!box || box.clientWidth === 0) return;
    const index = Math.min(Math.round(Math.abs(box.scrollLeft) / box.clientWidth), BOARD_LANES.length - 1);
    const lane = BOARD_LANES[index]!;
    if (lane !== current) setCurrent(lane);
  };

  const onDragMove = (point: DragPoint) => {
    const chip = elementAtDragPoint(point, '.kb-chip');
    hot.set(chip !== null && chip.getAttribute('data-chip') !== current ? chip : null);
  };

  const onDragEnd = (drop: LaneDrop<BoardLane> | null, taskId: string) => {
    setDragging(false);
    const chip = hot.current();
    hot.set(null);
    // Dropped on another lane's chip: the list's own drop is cancelled and the card goes to
    // the end of that lane (or its sheet opens), once the drag has ended.
    if (chip !== null && !readOnly) {
      const lane = chip.getAttribute('data-chip') as BoardLane;
      controller.suppressClicks(kAfterDragMs);
      nextTurn(() => controller.requestMove(taskId, lane));
      return false;
    }
    return controller.onDragEnd(drop);
  };

  if (controller.state === 'error') return <LoadErrorView onReload={() => controller.reload(true)} />;
  if (lanes === null) return null;
  return (
    <section className={dragging ? 'phone-board dragging' : 'phone-board'} aria-label={t('shell.tasksView.board')}>
      <UnplacedLine count={controller.unplaced} />
      <KanbanGroup<BoardLane>
        group={BOARD_GROUP}
        lanes={laneIds(lanes)}
        readOnly={readOnly}
        immediate={false}
        canStartDrag={(item) => {
          const card = toHtmlElement(item);
          return card !== null && canStartDrag(card);
        }}
        onDragStart={(taskId) => {
          setDragging(true);
          controller.onDragStart(taskId);
        }}
        onDragMove={onDragMove}
        onDragEnd={onDragEnd}
        onDrop={controller.onDrop}
        renderOverlay={(id) => cardOverlay(lanes, id, (task, lane) => renderCard(task, lane))}
      >
        <div role="group" aria-label={t('board.phone.chips')} className="kb-chips">
          {BOARD_LANES.map((lane) => (
            <LaneChip
              key={lane}
              lane={lane}
              count={lanes[lane].length}
              isCurrent={lane === current}
              onPress={() => goTo(lane)}
            />
          ))}
        </div>
        {readOnly ? null : <p className="kb-drop-hint">{t('board.phone.dropHint')}</p>}
        {controller.moveError !== null ? (
          <p role="alert" className="board-alert">
            {t(controller.moveError)}
          </p>
        ) : null}
        <div ref={pages} className="kb-pages" onScroll={onScroll}>
          {BOARD_LANES.map((lane) => (
            <div
              key={lane}
              className="kb-page"
              aria-hidden={lane !== current || undefined}
              inert={lane !== current || undefined}
            >
              <KanbanLane<BoardTask>
                laneData={lane}
                name={t(LANE_LABEL_KEYS[lane] as TextKey)}
                count={lanes[lane].length}
                items={lanes[lane]}
                emptyText={t('board.lane.empty')}
                hideName
                itemClassName="kb-card"
                estimatedItemHeight={kCardHeight}
                renderItem={(task, handle) => (
                  <DraggableCard handle={handle} label={task.title}>
                    {renderCard(task, lane)}
                  </DraggableCard>
                )}
              />
            </div>
          ))}
        </div>
      </KanbanGroup>
      {controller.guardSheet}
    </section>
  );
}
