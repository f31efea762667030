// Sortable lanes that share one drag group: cards move within a lane and between any two lanes,
// and, where the group asks for it, the lanes themselves move sideways by their grips.
// The board, the backlog and the brainstorm boards build on these.
import {
  closestCenter,
  closestCorners,
  DndContext,
  DragOverlay,
  KeyboardSensor,
  MeasuringStrategy,
  PointerSensor,
  TouchSensor,
  useDroppable,
  useSensor,
  useSensors,
  type DragEndEvent,
  type DragOverEvent,
  type CollisionDetection,
  type DragStartEvent,
  type UniqueIdentifier,
} from '@dnd-kit/core';
import {
  rectSortingStrategy,
  SortableContext,
  sortableKeyboardCoordinates,
  useSortable,
  verticalListSortingStrategy,
} from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { defaultRangeExtractor, observeElementRect, useVirtualizer } from '@tanstack/react-virtual';
import {
  createContext,
  useCallback,
  useContext,
  useMemo,
  useRef,
  useState,
  type HTMLAttributes,
  type ReactNode,
} from 'react';
import { useTranslator } from '../i18n/translator';

/** A finished drop as the lanes report it; `toIndex` counts the target lane's other items. */
export interface LaneDrop<L extends string> {
  readonly itemId: string;
  readonly fromLane: L;
  readonly fromIndex: number;
  readonly toLane: L;
  readonly toIndex: number;
  /** The drop landed on a target outside the lanes (a phone chip): its data. */
  readonly target?: string;
}

/** A lane dragged to another place: indexes among all lanes, `toIndex` the place it ends at. */
export interface LaneReorder {
  readonly fromIndex: number;
  readonly toIndex: number;
}

interface GroupContext {
  readonly group: string;
  readonly readOnly: boolean;
  readonly overLane: string | null;
  /** The item being dragged: its lane keeps it drawn while it is scrolled out of view. */
  readonly activeId: string | null;
  /** The lanes move by their grips. */
  readonly sortsLanes: boolean;
  /** A lane is being dragged: items and lane bodies take no drops meanwhile. */
  readonly laneDragging: boolean;
}

const KanbanGroupContext = createContext<GroupContext>({
  group: '',
  readOnly: false,
  overLane: null,
  activeId: null,
  sortsLanes: false,
  laneDragging: false,
});

const laneDropId = (group: string, lane: string) => `${group}:lane:${lane}`;
const targetDropId = (group: string, target: string) => `${group}:target:${target}`;
const laneSortId = (group: string, lane: string) => `${group}:sort:${lane}`;

export interface KanbanGroupProps<L extends string> {
  /** The drag group: lanes of one group exchange items. */
  group: string;
  /** Every lane of the group in order, with its items' ids. */
  lanes: readonly { readonly lane: L; readonly ids: readonly string[] }[];
  readOnly?: boolean;
  /** Touch starts a drag only after a press of this long (ms); a mouse drags at once. */
  touchDelay?: number;
  onDragStart?: (itemId: string) => void;
  /** Return false to cancel the drop (the item goes back where it was). */
  onDragEnd?: (drop: LaneDrop<L> | null) => boolean | void;
  onDrop: (drop: LaneDrop<L>) => void;
  /** The item as it follows the pointer. */
  renderOverlay?: (itemId: string) => ReactNode;
  /**
   * Makes the lanes a sideways sortable dragged by their grips (lanes without a grip stay put but
   * still take a place); called when a lane is dropped at another place.
   */
  onLaneReorder?: (move: LaneReorder) => void;
  children: ReactNode;
}

function laneOfId<L extends string>(lanes: KanbanGroupProps<L>['lanes'], id: string) {
  for (const entry of lanes) {
    const index = entry.ids.indexOf(id);
    if (index >= 0) return { lane: entry.lane, index };
  }
  return null;
}

/** The drag and drop of one group of lanes: pointer, touch and keyboard. */
export function KanbanGroup<L extends string>(props: KanbanGroupProps<L>) {
  const { t } = useTranslator();
  const [active, setActive] = useState<string | null>(null);
  const [activeLane, setActiveLane] = useState<string | null>(null);
  const [overLane, setOverLane] = useState<string | null>(null);
  const sortPrefix = `${props.group}:sort:`;
  const isLaneDrag = (id: UniqueIdentifier) => String(id).startsWith(sortPrefix);
  // Lanes meet lanes side by side; items meet the nearest corner of an item or a lane body.
  const collisions: CollisionDetection = (args) => (isLaneDrag(args.active.id) ? closestCenter(args) : closestCorners(args));
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(TouchSensor, { activationConstraint: { delay: props.touchDelay ?? 250, tolerance: 8 } }),
    // An instant scroll, so that a long lane draws the next cards before the next key press.
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates, scrollBehavior: 'auto' }),
  );

  const resolve = (
    over: { id: UniqueIdentifier; rect: { top: number; height: number } } | null,
    activeId: string,
    pointerMid: number | null,
  ) => {
    const lanes = props.lanes;
    const from = laneOfId(lanes, activeId);
    if (!from || !over) return null;
    const overId = String(over.id);
    const lanePrefix = `${props.group}:lane:`;
    const targetPrefix = `${props.group}:target:`;
    if (overId.startsWith(targetPrefix)) {
      return {
        itemId: activeId,
        fromLane: from.lane,
        fromIndex: from.index,
        toLane: from.lane,
        toIndex: from.index,
        target: overId.slice(targetPrefix.length),
      };
    }
    if (overId.startsWith(lanePrefix)) {
      const lane = overId.slice(lanePrefix.length) as L;
      const entry = lanes.find((candidate) => candidate.lane === lane);
      if (!entry) return null;
      const others = entry.ids.filter((id) => id !== activeId).length;
      return { itemId: activeId, fromLane: from.lane, fromIndex: from.index, toLane: lane, toIndex: others };
    }
    const at = laneOfId(lanes, overId);
    if (!at) return null;
    if (at.lane === from.lane) {
      // Within a lane the item takes the place of the one it is over.
      return { itemId: activeId, fromLane: from.lane, fromIndex: from.index, toLane: at.lane, toIndex: at.index };
    }
    const below = pointerMid !== null && pointerMid > over.rect.top + over.rect.height / 2;
    return {
      itemId: activeId,
      fromLane: from.lane,
      fromIndex: from.index,
      toLane: at.lane,
      toIndex: at.index + (below ? 1 : 0),
    };
  };

  const midOf = (event: DragEndEvent | DragOverEvent): number | null => {
    const rect = event.active.rect.current.translated;
    return rect ? rect.top + rect.height / 2 : null;
  };

  const onStart = (event: DragStartEvent) => {
    if (props.readOnly) return;
    if (isLaneDrag(event.active.id)) {
      setActiveLane(String(event.active.id));
      return;
    }
    setActive(String(event.active.id));
    props.onDragStart?.(String(event.active.id));
  };
  const onOver = (event: DragOverEvent) => {
    if (isLaneDrag(event.active.id)) return;
    const overId = event.over ? String(event.over.id) : null;
    if (overId === null) return setOverLane(null);
    const lanePrefix = `${props.group}:lane:`;
    if (overId.startsWith(lanePrefix)) return setOverLane(overId.slice(lanePrefix.length));
    const at = laneOfId(props.lanes, overId);
    setOverLane(at ? at.lane : null);
  };
  const onEnd = (event: DragEndEvent) => {
    setActive(null);
    setActiveLane(null);
    setOverLane(null);
    if (props.readOnly) return;
    if (isLaneDrag(event.active.id)) {
      const order = props.lanes.map((entry) => laneSortId(props.group, entry.lane));
      const fromIndex = order.indexOf(String(event.active.id));
      const toIndex = event.over ? order.indexOf(String(event.over.id)) : -1;
      if (fromIndex >= 0 && toIndex >= 0 && fromIndex !== toIndex) props.onLaneReorder?.({ fromIndex, toIndex });
      return;
    }
    const drop = resolve(event.over, String(event.active.id), midOf(event));
    if (props.onDragEnd?.(drop) === false || drop === null) return;
    props.onDrop(drop);
  };

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={collisions}
      measuring={{ droppable: { strategy: MeasuringStrategy.Always } }}
      onDragStart={onStart}
      onDragOver={onOver}
      onDragEnd={onEnd}
      onDragCancel={(event) => {
        setActive(null);
        setActiveLane(null);
        setOverLane(null);
        if (!isLaneDrag(event.active.id)) props.onDragEnd?.(null);
      }}
      accessibility={{ screenReaderInstructions: { draggable: t('backlog.row.dragHandle') } }}
    >
      <KanbanGroupContext.Provider
        value={{
          group: props.group,
          readOnly: props.readOnly ?? false,
          overLane,
          activeId: active,
          sortsLanes: props.onLaneReorder !== undefined,
          laneDragging: activeLane !== null,
        }}
      >
        {props.onLaneReorder ? (
          // Lanes may differ in height: the sorting only slides them sideways (see `KanbanLane`).
          <SortableContext
            items={props.lanes.map((entry) => laneSortId(props.group, entry.lane))}
            strategy={rectSortingStrategy}
          >
            {props.children}
          </SortableContext>
        ) : (
          props.children
        )}
      </KanbanGroupContext.Provider>
      {/* A lifted lane moves itself: with an overlay present the sortable would leave it in place. */}
      {activeLane === null && (
        <DragOverlay dropAnimation={null}>
          {active !== null && props.renderOverlay ? props.renderOverlay(active) : null}
        </DragOverlay>
      )}
    </DndContext>
  );
}

/** What an item's renderer receives: the props of its drag handle (the whole item, or a grip). */
export interface DragHandle {
  readonly attributes: HTMLAttributes<HTMLElement>;
  readonly listeners: HTMLAttributes<HTMLElement>;
  readonly isDragging: boolean;
}

export interface KanbanLaneProps<T extends { readonly id: string }> {
  /** The lane's identity, handed back in drops and carried as `data-lane`. */
  laneData: string;
  name: string;
  /** Shown after the name; left out where the name already carries it (the backlog's bands). */
  count?: number;
  items: readonly T[];
  emptyText: string;
  /** Renders one item; spread the handle's props on the element that starts a drag. */
  renderItem: (item: T, handle: DragHandle) => ReactNode;
  /** The height an item is assumed to have until it is measured (px). */
  estimatedItemHeight?: number;
  /**
   * Shown before the name in the heading; in a group whose lanes move, pressing it drags the lane
   * (it is then hidden from assistive technology: lane moves have their own commands).
   */
  grip?: ReactNode;
  /** Shown after the count in the heading (a lane's menu, say). */
  headEnd?: ReactNode;
  className?: string;
  /** Items carry this class (`kb-card`, `bl-row`). */
  itemClassName?: string;
  /** Data attribute of the lane section: `data-lane` by default, `data-band` for bands. */
  dataAttribute?: 'data-lane' | 'data-band';
  hideName?: boolean;
}

// The room between two items; the lane's list leaves the same gap in its style.
const kItemGap = 8;
// Items drawn beyond the visible ones, so that a keyboard move or a drag finds its next neighbour.
const kOverscan = 6;
const kUnlaidRect = { width: 272, height: 720 };

/**
 * One lane: a section labelled by its name, a heading with the count, and its sortable items.
 * The lane's body scrolls and only the items in view (and a few around them) are drawn; the
 * sortable list still knows every id, so indexes count the whole lane.
 */
export function KanbanLane<T extends { readonly id: string }>(props: KanbanLaneProps<T>) {
  const { formatCount } = useTranslator();
  const { group, overLane, activeId, sortsLanes, laneDragging, readOnly } = useContext(KanbanGroupContext);
  const { setNodeRef } = useDroppable({ id: laneDropId(group, props.laneData), disabled: laneDragging });
  // The lane as a place among the lanes; only a lane with a grip can be picked up.
  const lane = useSortable({
    id: laneSortId(group, props.laneData),
    disabled: {
      draggable: !sortsLanes || readOnly || props.grip === undefined,
      droppable: !sortsLanes || activeId !== null,
    },
  });
  const body = useRef<HTMLDivElement | null>(null);
  const { items, renderItem, itemClassName } = props;
  const ids = useMemo(() => items.map((item) => item.id), [items]);
  const activeIndex = activeId === null ? -1 : ids.indexOf(activeId);
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => body.current,
    estimateSize: () => props.estimatedItemHeight ?? 64,
    gap: kItemGap,
    overscan: kOverscan,
    initialRect: kUnlaidRect,
    // Without a layout (a hidden pane) a lane draws what would fill a screen.
    observeElementRect: (instance, report) =>
      observeElementRect(instance, (rect) => report(rect.height === 0 ? kUnlaidRect : rect)),
    getItemKey: (index) => items[index]!.id,
    // The dragged item stays drawn: dnd-kit loses a drag whose item leaves the page.
    rangeExtractor: (range) => {
      const indexes = defaultRangeExtractor(range);
      return activeIndex < 0 || indexes.includes(activeIndex) ? indexes : [...indexes, activeIndex].sort((a, b) => a - b);
    },
  });
  const headingId = `${group}-${props.laneData}-heading`;
  const classes = [
    'kb-lane',
    props.className,
    overLane === props.laneData ? 'is-over' : null,
    lane.isDragging ? 'is-lifted' : null,
  ]
    .filter(Boolean)
    .join(' ');
  const laneAttribute = { [props.dataAttribute ?? 'data-lane']: props.laneData };
  // Only the sideways slide: lanes of other heights must not be stretched to each other's size.
  const laneStyle = sortsLanes
    ? { transform: CSS.Translate.toString(lane.transform && { ...lane.transform, y: 0 }), transition: lane.transition }
    : undefined;
  return (
    <section
      ref={sortsLanes ? lane.setNodeRef : undefined}
      style={laneStyle}
      className={classes}
      aria-labelledby={headingId}
      {...laneAttribute}
    >
      <h2 id={headingId} className={props.hideName ? 'kb-lane-head is-hidden' : 'kb-lane-head'}>
        {sortsLanes && props.grip !== undefined ? (
          <span className="kb-list-grip" aria-hidden="true" {...lane.listeners}>
            {props.grip}
          </span>
        ) : (
          props.grip
        )}
        <span className="kb-lane-name">{props.name}</span>
        {props.count !== undefined && <span className="kb-lane-count">{formatCount(props.count)}</span>}
        {props.headEnd}
      </h2>
      <div
        ref={(element) => {
          body.current = element;
          setNodeRef(element);
        }}
        className="kb-lane-body"
      >
        <SortableContext items={ids} strategy={verticalListSortingStrategy}>
          {items.length > 0 ? (
            <div className="kb-lane-list" style={{ blockSize: virtualizer.getTotalSize() }}>
              {virtualizer.getVirtualItems().map((row) => {
                const item = items[row.index]!;
                return (
                  <SortableItem
                    key={item.id}
                    id={item.id}
                    index={row.index}
                    start={row.start}
                    measure={virtualizer.measureElement}
                    className={itemClassName}
                    item={item}
                    renderItem={renderItem}
                  />
                );
              })}
            </div>
          ) : null}
        </SortableContext>
        {items.length === 0 ? <p className="kb-lane-empty">{props.emptyText}</p> : null}
      </div>
    </section>
  );
}

interface SortableItemProps<T> {
  id: string;
  index: number;
  /** Where the item sits in its lane's list (px). */
  start: number;
  measure: (element: Element | null) => void;
  className?: string;
  item: T;
  renderItem: (item: T, handle: DragHandle) => ReactNode;
}

function SortableItem<T>({ id, index, start, measure, className, item, renderItem }: SortableItemProps<T>) {
  const { readOnly, laneDragging } = useContext(KanbanGroupContext);
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({
    id,
    disabled: { draggable: readOnly, droppable: readOnly || laneDragging },
  });
  const style = { insetBlockStart: start, transform: CSS.Translate.toString(transform), transition };
  const classes = [className, isDragging ? 'is-dragging' : null].filter(Boolean).join(' ');
  const handle = useMemo<DragHandle>(
    () => ({
      attributes: attributes,
      listeners: listeners ?? {},
      isDragging,
    }),
    [attributes, listeners, isDragging],
  );
  const ref = useCallback(
    (element: HTMLDivElement | null) => {
      setNodeRef(element);
      measure(element);
    },
    [setNodeRef, measure],
  );
  return (
    <div ref={ref} style={style} className={classes || undefined} data-id={id} data-index={index}>
      {renderItem(item, handle)}
    </div>
  );
}

/** A drop target outside the lanes (a phone board's lane chip); `target` comes back in the drop. */
export function useKanbanTarget(target: string) {
  const { group } = useContext(KanbanGroupContext);
  const droppable = useDroppable({ id: targetDropId(group, target) });
  return { ref: droppable.setNodeRef, isOver: droppable.isOver };
}
