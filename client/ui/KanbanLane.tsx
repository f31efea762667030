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
  type DraggableNode,
  type DragEndEvent,
  type DragOverEvent,
  type CollisionDetection,
  type DragStartEvent,
  type PointerSensorOptions,
  type SensorInstance,
  type SensorProps,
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
import {
  defaultRangeExtractor,
  measureElement,
  observeElementRect,
  useVirtualizer,
  type Virtualizer,
} from '@tanstack/react-virtual';
import {
  createContext,
  memo,
  useCallback,
  useContext,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type HTMLAttributes,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
  type TouchEvent as ReactTouchEvent,
} from 'react';
import { useTranslator } from '../i18n/translator';
import type { DragPoint } from './dragTargets';
import { DRAG_PX } from './useLongPress';
import { useDragTexts } from './kitTexts';

/** A finished drop as the lanes report it; `toIndex` counts the target lane's other items. */
export interface LaneDrop<L extends string> {
  readonly itemId: string;
  readonly fromLane: L;
  readonly fromIndex: number;
  readonly toLane: L;
  readonly toIndex: number;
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

const kMeasuring = { droppable: { strategy: MeasuringStrategy.WhileDragging } };
const kPointerOptions = { activationConstraint: { distance: 5 } };
const kTouchOptions = { activationConstraint: { delay: 250, tolerance: 8 } };
// An instant scroll, so that a long lane draws the next cards before the next key press.
const kKeyboardOptions = { coordinateGetter: sortableKeyboardCoordinates, scrollBehavior: 'auto' as const };

const laneDropId = (group: string, lane: string) => `${group}:lane:${lane}`;
const laneSortId = (group: string, lane: string) => `${group}:sort:${lane}`;

interface DragGate {
  /** Asked with the item's element before a drag starts; false refuses it. */
  readonly canStartDrag?: (item: HTMLElement) => boolean;
}

const allowed = (gate: DragGate, active: DraggableNode) => {
  const node = active.node.current;
  return node === null || gate.canStartDrag?.(node) !== false;
};

// A mouse or pen drags at once, past a few pixels; touches are left to the armed touch sensor.
class MousePointerSensor extends PointerSensor {
  static override activators = [
    {
      eventName: 'onPointerDown' as const,
      // dnd-kit hands every activator the dragged node as a third argument.
      handler: ({ nativeEvent }: ReactPointerEvent, options: PointerSensorOptions, ...context: unknown[]) =>
        nativeEvent.pointerType !== 'touch' &&
        nativeEvent.isPrimary &&
        nativeEvent.button === 0 &&
        allowed(options as DragGate, (context[0] as { active: DraggableNode }).active),
    },
  ];
}

interface Coordinates {
  readonly x: number;
  readonly y: number;
}

const touchPoint = (event: TouchEvent): Coordinates | null => {
  const touch = event.touches[0] ?? event.changedTouches[0];
  return touch === undefined ? null : { x: touch.clientX, y: touch.clientY };
};

/**
 * A touch drag of an item that a long press armed: it starts once the finger has moved past
 * the drag distance and the gate allows it; refused, the touch is left to the page.
 */
class ArmedTouchSensor implements SensorInstance {
  autoScrollEnabled = true;
  private started = false;
  private readonly start: Coordinates;
  private readonly target: EventTarget;

  constructor(private readonly props: SensorProps<DragGate>) {
    const event = props.event as TouchEvent;
    this.start = touchPoint(event) ?? { x: 0, y: 0 };
    // Touch events keep going to the element the finger first touched.
    this.target = event.target ?? window;
    this.target.addEventListener('touchmove', this.onMove, { passive: false });
    this.target.addEventListener('touchend', this.onEnd);
    this.target.addEventListener('touchcancel', this.onCancel);
  }

  static activators = [
    {
      eventName: 'onTouchStart' as const,
      handler: ({ nativeEvent }: ReactTouchEvent) => nativeEvent.touches.length === 1,
    },
  ];

  static setup = TouchSensor.setup;

  private readonly onMove = (event: Event) => {
    const point = touchPoint(event as TouchEvent);
    if (point === null) return;
    if (!this.started) {
      if (Math.hypot(point.x - this.start.x, point.y - this.start.y) <= DRAG_PX) return;
      if (!allowed(this.props.options, this.props.activeNode)) return this.onCancel();
      this.started = true;
      this.props.onStart(this.start);
    }
    if (event.cancelable) event.preventDefault();
    this.props.onMove(point);
  };

  private readonly onEnd = () => {
    this.detach();
    if (!this.started) this.props.onAbort(this.props.active);
    this.props.onEnd();
  };

  private readonly onCancel = () => {
    this.detach();
    if (!this.started) this.props.onAbort(this.props.active);
    this.props.onCancel();
  };

  private detach() {
    this.target.removeEventListener('touchmove', this.onMove);
    this.target.removeEventListener('touchend', this.onEnd);
    this.target.removeEventListener('touchcancel', this.onCancel);
  }
}

/** The pointer's position in a move event: the first touch of a touch event, else the event. */
const movePoint = (event: Event): DragPoint | null =>
  'touches' in event ? ((event as TouchEvent).touches[0] ?? null) : (event as PointerEvent);

export interface KanbanGroupProps<L extends string> {
  /** The drag group: lanes of one group exchange items. */
  group: string;
  /** Every lane of the group in order, with its items' ids. */
  lanes: readonly { readonly lane: L; readonly ids: readonly string[] }[];
  readOnly?: boolean;
  /**
   * True (the default): a touch drags after a short hold, a mouse at once. False (the phone
   * lists): a touch drags only an item that `canStartDrag` allows, once it moves.
   */
  immediate?: boolean;
  /** Asked with the item's element before a drag starts; false refuses it. */
  canStartDrag?: (item: HTMLElement) => boolean;
  onDragStart?: (itemId: string) => void;
  /** Where the pointer is while a drag runs. */
  onDragMove?: (point: DragPoint) => void;
  /** Return false to cancel the drop (the item goes back where it was). */
  onDragEnd?: (drop: LaneDrop<L> | null, itemId: string) => boolean | void;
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

/** Where a dragged item lands: the end of a lane it is over, or beside the item it is over. */
function resolveDrop<L extends string>(
  lanes: KanbanGroupProps<L>['lanes'],
  group: string,
  over: { id: UniqueIdentifier; rect: { top: number; height: number } } | null,
  activeId: string,
  pointerMid: number | null,
): LaneDrop<L> | null {
  const from = laneOfId(lanes, activeId);
  if (!from || !over) return null;
  const overId = String(over.id);
  const lanePrefix = `${group}:lane:`;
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
}

/** The pointer's own position while a drag runs, told to the group's `onDragMove`: the lists' targets know only the lanes. */
function usePointerFollow<L extends string>(latest: { readonly current: KanbanGroupProps<L> }) {
  const stop = useRef<(() => void) | null>(null);
  const follow = () => {
    stop.current?.();
    const onMove = (event: Event) => {
      const point = movePoint(event);
      if (point !== null) latest.current.onDragMove?.(point);
    };
    window.addEventListener('pointermove', onMove, { capture: true, passive: true });
    window.addEventListener('touchmove', onMove, { capture: true, passive: true });
    stop.current = () => {
      window.removeEventListener('pointermove', onMove, { capture: true });
      window.removeEventListener('touchmove', onMove, { capture: true });
      stop.current = null;
    };
  };
  return { follow, stopFollowing: () => stop.current?.() };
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
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });
  const gate = useMemo<DragGate>(() => ({ canStartDrag: (item) => latest.current.canStartDrag?.(item) ?? true }), []);
  const immediate = props.immediate ?? true;
  // Options that stay the same object from render to render: new ones would give every item new
  // drag listeners, and so draw every item again.
  const mouseOptions = useMemo(() => ({ ...gate, ...kPointerOptions }), [gate]);
  const pointer = useSensor(PointerSensor, kPointerOptions);
  const touch = useSensor(TouchSensor, kTouchOptions);
  const mouse = useSensor(MousePointerSensor, mouseOptions);
  const armedTouch = useSensor(ArmedTouchSensor, gate);
  const keyboard = useSensor(KeyboardSensor, kKeyboardOptions);
  const sensors = useSensors(...(immediate ? [pointer, touch] : [mouse, armedTouch]), keyboard);
  const { follow, stopFollowing } = usePointerFollow(latest);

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
    follow();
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
    stopFollowing();
    if (props.readOnly) return;
    if (isLaneDrag(event.active.id)) {
      const order = props.lanes.map((entry) => laneSortId(props.group, entry.lane));
      const fromIndex = order.indexOf(String(event.active.id));
      const toIndex = event.over ? order.indexOf(String(event.over.id)) : -1;
      if (fromIndex >= 0 && toIndex >= 0 && fromIndex !== toIndex) props.onLaneReorder?.({ fromIndex, toIndex });
      return;
    }
    const drop = resolveDrop(props.lanes, props.group, event.over, String(event.active.id), midOf(event));
    if (props.onDragEnd?.(drop, String(event.active.id)) === false || drop === null) return;
    props.onDrop(drop);
  };

  const readOnly = props.readOnly ?? false;
  const sortsLanes = props.onLaneReorder !== undefined;
  const laneDragging = activeLane !== null;
  // One value while nothing in it changed: every lane and item reads it.
  const dragTexts = useDragTexts(t('backlog.row.dragHandle'));
  const context = useMemo<GroupContext>(
    () => ({ group: props.group, readOnly, overLane, activeId: active, sortsLanes, laneDragging }),
    [props.group, readOnly, overLane, active, sortsLanes, laneDragging],
  );
  return (
    <DndContext
      sensors={sensors}
      collisionDetection={collisions}
      // Targets are measured only while a drag runs (again whenever lanes draw other items then):
      // measuring every drawn item at each change outside a drag made every open and drop lay out
      // the page twice.
      measuring={kMeasuring}
      onDragStart={onStart}
      onDragOver={onOver}
      onDragEnd={onEnd}
      onDragCancel={(event) => {
        setActive(null);
        setActiveLane(null);
        setOverLane(null);
        stopFollowing();
        if (!isLaneDrag(event.active.id)) props.onDragEnd?.(null, String(event.active.id));
      }}
      accessibility={dragTexts}
    >
      <KanbanGroupContext.Provider value={context}>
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
  /**
   * For a handle apart from the element that carries the listeners: a key starts a drag only
   * on it, and the focus comes back to it after a drop.
   */
  readonly setActivator: (element: HTMLElement | null) => void;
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
  /**
   * The lane is likely below the window's bottom edge (a lower band): its first drawing holds only
   * its first items, and more once its place is known, rather than a screenful drawn and dropped.
   */
  likelyBelow?: boolean;
  hideName?: boolean;
}

// The room between two items; the lane's list leaves the same gap in its style.
const kItemGap = 8;
// Items drawn beyond the visible ones, so that a keyboard move or a drag finds its next neighbour.
const kOverscan = 6;
const kUnlaidRect = { width: 272, height: 720 };
const kBelowRect = { width: 272, height: 1 };
// About what a lane's body shows in the window (its style caps it below the window's height):
// a first drawing of more cards than that only draws them to drop them again.
const firstRect = () => ({
  width: kUnlaidRect.width,
  height: Math.max(64, Math.min(kUnlaidRect.height, window.innerHeight - 260)),
});

type Rect = { readonly width: number; readonly height: number };

/**
 * The part of a lane's body that the window can show. Without a layout (a hidden pane) a lane
 * draws what would fill a screen; a body below the window's bottom edge draws only its first items
 * (the backlog's lower bands), and one that the edge cuts what lies above the edge.
 */
function shownRect(body: Element, rect: Rect): Rect {
  if (rect.height === 0) return kUnlaidRect;
  const top = body.getBoundingClientRect().top;
  const bottom = window.innerHeight;
  if (top >= bottom) return { width: rect.width, height: kBelowRect.height };
  if (top > 0) return { width: rect.width, height: Math.min(rect.height, Math.ceil(bottom - top)) };
  return rect;
}

/** Whether a scroll of `target` can move `body` in the window: the page, or a box holding it. */
const movesLane = (target: EventTarget | null, body: Element) =>
  target === document || target === window || (target instanceof Node && target !== body && target.contains(body));

/** The body's size as `shownRect` cuts it, told again when the page scrolls or the window resizes. */
function observeShownRect(instance: Virtualizer<HTMLDivElement, Element>, report: (rect: Rect) => void) {
  const body = instance.scrollElement;
  let size: Rect | null = null;
  const stop = observeElementRect(instance, (rect) => {
    size = rect;
    report(body === null ? rect : shownRect(body, rect));
  });
  const again = (event: Event) => {
    // Only a scroll of a box around the lane moves it: its own scroll, or a neighbour lane's,
    // would measure the lane again on every frame for nothing.
    if (size === null || body === null || !movesLane(event.target, body)) return;
    report(shownRect(body, size));
  };
  window.addEventListener('scroll', again, { capture: true, passive: true });
  window.addEventListener('resize', again);
  return () => {
    stop?.();
    window.removeEventListener('scroll', again, { capture: true });
    window.removeEventListener('resize', again);
  };
}

/**
 * The height met most among a lane's measured items, taken as the height of those not measured
 * yet: the cards of a lane mostly share one, and a card drawn at its assumed height moves nothing
 * below it. A card that measures otherwise moves the cards below it and the lane's end, and the
 * frame after such a move takes about twice as long to draw: with a fixed guess, every card a
 * scroll brought in did that.
 */
function useTypicalSize(fallback: number) {
  const seen = useRef({ counts: new Map<number, number>(), typical: fallback, top: 0 });
  const note = useCallback((size: number) => {
    // A hidden lane measures nothing; that is no card's height.
    if (size <= 0) return;
    const state = seen.current;
    const count = (state.counts.get(size) ?? 0) + 1;
    state.counts.set(size, count);
    if (count > state.top) {
      state.top = count;
      state.typical = size;
    }
  }, []);
  return { estimate: () => seen.current.typical, note };
}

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
  // The same function from render to render: a new one is called with null and the element again
  // at every frame of a scroll, and the drop target forgets and finds its node each time.
  const setBody = useCallback(
    (element: HTMLDivElement | null) => {
      body.current = element;
      setNodeRef(element);
    },
    [setNodeRef],
  );
  const { items, renderItem, itemClassName } = props;
  const ids = useMemo(() => items.map((item) => item.id), [items]);
  const [focusedId, setFocusedId] = useState<string | null>(null);
  // The dragged item and the focused one stay drawn while they are scrolled out of view.
  const kept = useMemo(
    () => [activeId, focusedId].map((id) => (id === null ? -1 : ids.indexOf(id))).filter((index) => index >= 0),
    [activeId, focusedId, ids],
  );
  // The same function while the items stand: a new one makes the virtualizer place every item anew.
  const getItemKey = useCallback((index: number) => items[index]!.id, [items]);
  const typical = useTypicalSize(props.estimatedItemHeight ?? 64);
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => body.current,
    estimateSize: typical.estimate,
    measureElement: (element, entry, instance) => {
      const size = measureElement(element, entry, instance);
      // A card of a hidden lane (a page over the board) measures 0; taken as its height, every
      // card of the lane would fit the lane's window and be drawn at once, and be measured again
      // when the lane shows: two long frames each time the new-task page opens or closes.
      if (size <= 0) return typical.estimate();
      if (entry !== undefined) typical.note(size);
      return size;
    },
    gap: kItemGap,
    overscan: kOverscan,
    initialRect: props.likelyBelow ? kBelowRect : firstRect(),
    observeElementRect: observeShownRect,
    getItemKey,
    // dnd-kit loses a drag whose item leaves the page; a focused card keeps its focus.
    rangeExtractor: (range) => {
      const indexes = defaultRangeExtractor(range);
      const missing = kept.filter((index) => !indexes.includes(index));
      return missing.length === 0 ? indexes : [...indexes, ...missing].sort((a, b) => a - b);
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
      <div ref={setBody} className="kb-lane-body">
        <SortableContext items={ids} strategy={verticalListSortingStrategy}>
          {items.length > 0 ? (
            <div
              className="kb-lane-list"
              style={{ blockSize: virtualizer.getTotalSize() }}
              onFocus={(event) => {
                const item = (event.target as Element).closest('[data-id]');
                if (item !== null) setFocusedId(item.getAttribute('data-id'));
              }}
              onBlur={(event) => {
                if (!event.currentTarget.contains(event.relatedTarget)) setFocusedId(null);
              }}
            >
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

/**
 * One drawn item, drawn again only when its own props or the drag state change: a scrolled lane
 * draws again at every frame that brings an item in, and the items that merely stayed in view
 * need not run their drag hooks and renderer again.
 */
const SortableItem = memo(SortableItemOf) as typeof SortableItemOf;

function SortableItemOf<T>({ id, index, start, measure, className, item, renderItem }: SortableItemProps<T>) {
  const { readOnly, laneDragging } = useContext(KanbanGroupContext);
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({
    id,
    disabled: { draggable: readOnly, droppable: readOnly || laneDragging },
  });
  const style = { insetBlockStart: start, transform: CSS.Translate.toString(transform), transition };
  const classes = [className, isDragging ? 'is-dragging' : null].filter(Boolean).join(' ');
  const handle = useMemo<DragHandle>(
    () => ({
      attributes: attributes,
      listeners: listeners ?? {},
      setActivator: setActivatorNodeRef,
      isDragging,
    }),
    [attributes, listeners, setActivatorNodeRef, isDragging],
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
