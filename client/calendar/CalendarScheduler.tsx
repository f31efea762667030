// The calendar's own read-only day, week and month views. Nothing is dragged or
// edited here: pressing an item opens its task. Days, months and the first day
// of the week are the locale's; Persian is mirrored by the page's direction.
import { memo, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';
import { localDateToNoon, type LocalDate } from '../data/localDate';
import { formatLocalDate } from '../i18n/locale';
import { useTranslator } from '../i18n/translator';
import type { CalendarItem, CalendarView } from './calendarItems';
import { itemsByDay, layoutTimedItems, monthGrid, rowWindow, weekDays } from './calendarLayout';
import { formatSinceDay, formatTimeRange } from './calendarTitles';

/** One hour row of the day and week views, in pixels. */
export const HOUR_HEIGHT = 48;
/** The first render of a day or week view shows the day from this hour. */
export const FIRST_SCROLL_HOUR = 8;
/** One item row of an all-day cell, in pixels; the stylesheet's `.cal-all-day-cell` matches it. */
export const ALL_DAY_ROW_HEIGHT = 24;
// An all-day cell shows this many rows and a month cell fewer, and each scrolls for the rest; they
// draw only the rows in view and a few beyond, so a day with thousands of slipped tasks stays
// quick and every one reachable.
const kAllDayViewRows = 4;
const kMonthViewRows = 3;
const kRowOverscan = 3;
// A month draws 42 cells: two rows beyond the view each still keep the next Tab on a drawn row.
const kMonthRowOverscan = 2;

export interface CalendarSchedulerProps {
  readonly day: LocalDate;
  readonly today: LocalDate;
  readonly items: readonly CalendarItem[];
  readonly onOpenTask: (taskId: string) => void;
  readonly view?: CalendarView;
  /** The scrolling height of the time grid; the pane's own height when absent. */
  readonly height?: number;
}

export function CalendarAppointment({ item, today }: { readonly item: CalendarItem; readonly today: LocalDate }) {
  const { t, tFormat, locale } = useTranslator();
  let text = item.text;
  if (item.kind === 'deadline') text = tFormat('calendar.deadline', { title: item.text });
  if (item.kind === 'slipped' && item.sinceDay !== null) {
    text = tFormat('calendar.since', { title: item.text, day: formatSinceDay(item.sinceDay, today, locale) });
  }
  const time = item.kind === 'timed' ? formatTimeRange(item.startDate, item.endDate, locale) : null;
  return (
    <span className="cal-appointment-body">
      <span className="cal-appointment-title" dir="auto">
        {item.done && (
          <span className="cal-done-mark" role="img" aria-label={t('calendar.done')}>
            ✓
          </span>
        )}
        {text}
      </span>
      {time !== null && (
        <span className="cal-appointment-meta">
          {item.priority !== null ? tFormat('calendar.timedMeta', { priority: item.priority, time }) : time}
        </span>
      )}
    </span>
  );
}

function ItemButton(props: {
  readonly item: CalendarItem;
  readonly today: LocalDate;
  readonly onOpenTask: (taskId: string) => void;
  readonly style?: CSSProperties;
}) {
  const { item } = props;
  const open = () => props.onOpenTask(item.taskId);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      open();
    }
  };
  return (
    <div
      role="button"
      tabIndex={0}
      className={`cal-appointment cal-appointment--${item.kind}${item.done ? ' is-done' : ''}`}
      data-item-id={item.id}
      style={props.style}
      onClick={(event) => {
        event.preventDefault();
        open();
      }}
      onKeyDown={onKeyDown}
    >
      <CalendarAppointment item={item} today={props.today} />
    </div>
  );
}

const hours = Array.from({ length: 24 }, (_, hour) => hour);

function ItemRows(props: {
  readonly className: string;
  readonly viewRows: number;
  readonly overscan: number;
  readonly items: readonly CalendarItem[];
  readonly today: LocalDate;
  readonly onOpenTask: (taskId: string) => void;
}) {
  const { items } = props;
  const [scrollTop, setScrollTop] = useState(0);
  const { first, end } = rowWindow(items.length, scrollTop, ALL_DAY_ROW_HEIGHT, props.viewRows, props.overscan);
  return (
    <div className={props.className} onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}>
      <div className="cal-all-day-rows" style={{ height: items.length * ALL_DAY_ROW_HEIGHT }}>
        {items.slice(first, end).map((item, i) => (
          <ItemButton
            key={item.id}
            item={item}
            today={props.today}
            onOpenTask={props.onOpenTask}
            style={{ top: (first + i) * ALL_DAY_ROW_HEIGHT }}
          />
        ))}
      </div>
    </div>
  );
}

function TimeGrid(props: CalendarSchedulerProps & { readonly days: readonly LocalDate[]; readonly view: CalendarView }) {
  const { locale } = useTranslator();
  const scroller = useRef<HTMLDivElement>(null);
  // The view this grid last scrolled for. The month view unmounts the grid and so forgets it:
  // day -> month -> week scrolls again, a reload of the items does not.
  const scrolledFor = useRef<CalendarView | null>(null);
  const { days, items, today, onOpenTask, view } = props;
  // One pass over the items for the shown days.
  const dayKey = days.join();
  const byDay = useMemo(() => itemsByDay(items, dayKey.split(',')), [items, dayKey]);
  useLayoutEffect(() => {
    if (!scroller.current || scrolledFor.current === view) return;
    scrolledFor.current = view;
    scroller.current.scrollTop = FIRST_SCROLL_HOUR * HOUR_HEIGHT;
  }, [view]);
  return (
    <div className={`cal-view cal-view-${props.view}`}>
      {props.view === 'week' && (
        <div className="cal-row cal-head-row">
          <div className="cal-ruler-cell" />
          {days.map((day) => (
            <div
              key={day}
              className={`cal-day-head${day === today ? ' is-today' : ''}`}
              aria-current={day === today ? 'date' : undefined}
            >
              <span className="cal-day-head-name">{formatLocalDate(localDateToNoon(day), 'EEE', locale)}</span>
              <span className="cal-day-head-number">{formatLocalDate(localDateToNoon(day), 'd', locale)}</span>
            </div>
          ))}
        </div>
      )}
      <div className="cal-row cal-all-day-row">
        <div className="cal-ruler-cell" />
        {days.map((day) => (
          <ItemRows
            key={day}
            className="cal-all-day-cell"
            viewRows={kAllDayViewRows}
            overscan={kRowOverscan}
            items={(byDay.get(day) ?? []).filter((item) => item.allDay)}
            today={today}
            onOpenTask={onOpenTask}
          />
        ))}
      </div>
      <div
        className="cal-scroll"
        ref={scroller}
        style={props.height !== undefined ? { height: props.height, flex: 'none' } : undefined}
      >
        <div className="cal-row cal-time-body" style={{ height: 24 * HOUR_HEIGHT }}>
          <div className="cal-ruler">
            {hours.map((hour) => (
              <div key={hour} className="cal-hour-label" style={{ height: HOUR_HEIGHT }}>
                {`${String(hour).padStart(2, '0')}:00`}
              </div>
            ))}
          </div>
          {days.map((day) => (
            <div key={day} className="cal-day-column" data-day={day}>
              {hours.map((hour) => (
                <div key={hour} className="cal-hour-cell" style={{ height: HOUR_HEIGHT }} />
              ))}
              {layoutTimedItems(byDay.get(day) ?? [], day).map((placed) => (
                <ItemButton
                  key={`${placed.item.id}|${day}`}
                  item={placed.item}
                  today={today}
                  onOpenTask={onOpenTask}
                  style={{
                    position: 'absolute',
                    top: (placed.top / 60) * HOUR_HEIGHT,
                    height: ((placed.bottom - placed.top) / 60) * HOUR_HEIGHT,
                    insetInlineStart: `${(placed.lane / placed.lanes) * 100}%`,
                    width: `${100 / placed.lanes}%`,
                  }}
                />
              ))}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}

function MonthView(props: CalendarSchedulerProps) {
  const { locale } = useTranslator();
  const weeks = useMemo(() => monthGrid(props.day, locale), [props.day, locale]);
  const names = weeks[0] ?? [];
  const shown = useMemo(
    () =>
      itemsByDay(
        props.items,
        weeks.flatMap((week) => week.map((cell) => cell.day)),
      ),
    [props.items, weeks],
  );
  return (
    <div className="cal-view cal-view-month" style={props.height !== undefined ? { height: props.height } : undefined}>
      <div className="cal-month-head">
        {names.map((cell) => (
          <div key={cell.day} className="cal-month-weekday">
            {formatLocalDate(localDateToNoon(cell.day), 'EEE', locale)}
          </div>
        ))}
      </div>
      {weeks.map((week) => (
        <div key={week[0]?.day} className="cal-month-week">
          {week.map((cell) => (
            <div
              key={cell.day}
              className={`cal-month-cell${cell.inMonth ? '' : ' is-outside'}${cell.day === props.today ? ' is-today' : ''}`}
              data-day={cell.day}
              aria-current={cell.day === props.today ? 'date' : undefined}
            >
              <span className="cal-month-number">{cell.dayNumber}</span>
              <ItemRows
                className="cal-month-items"
                viewRows={kMonthViewRows}
                overscan={kMonthRowOverscan}
                items={shown.get(cell.day) ?? []}
                today={props.today}
                onOpenTask={props.onOpenTask}
              />
            </div>
          ))}
        </div>
      ))}
    </div>
  );
}

// Drawn again only when its own props change, not on every render of the screen around it.
export const CalendarScheduler = memo(function CalendarScheduler(props: CalendarSchedulerProps) {
  const { locale } = useTranslator();
  const view = props.view ?? 'day';
  if (view === 'month') return <MonthView {...props} />;
  const days = view === 'week' ? weekDays(props.day, locale) : [props.day];
  return <TimeGrid {...props} view={view} days={days} />;
});
