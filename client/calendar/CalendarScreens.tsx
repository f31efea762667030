// The calendar panes: the desktop's day, week or month over the root's
// position, and the phone's week strip above one day.
import { useMemo, useState } from 'react';
import { addDays, toLocalDate, type LocalDate } from '../data/localDate';
import { pageNow } from '../data/pageClock';
import { useTranslator } from '../i18n/translator';
import { LoadErrorView } from '../screens/loadState';
import { useScreenEnvironment } from '../screens/screenEnvironment';
import { weekRangeOf } from '../tasks/model/taskDates';
import { Button } from '../ui';
import { CALENDAR_RANGE_DAYS, calendarItemsForDay, calendarItemsForRange, type CalendarView } from './calendarItems';
import { itemsByDay } from './calendarLayout';
import { CALENDAR_PANEL_ID } from './CalendarHead';
import { CalendarScheduler } from './CalendarScheduler';
import { useCalendarTasks } from './useCalendarTasks';
import { WeekStrip } from './WeekStrip';

export function CalendarLoading() {
  const { t } = useTranslator();
  return (
    <div role="status" aria-label={t('calendar.loading')} className="cal-loading">
      <span className="skeleton-block" />
      <span className="skeleton-block" />
      <span className="skeleton-block" />
    </div>
  );
}

// The database, the filter, the reload token and the task opener come from the screen environment.
interface CalendarPaneProps {
  readonly today?: LocalDate;
}

export function DesktopCalendar(props: CalendarPaneProps & { readonly view: CalendarView; readonly day: LocalDate }) {
  const { t, locale } = useTranslator();
  const { adapter, workspaceFilter, reloadToken, onOpenTask } = useScreenEnvironment();
  const { tasks, failed, retry } = useCalendarTasks(adapter, workspaceFilter, reloadToken);
  const today = props.today ?? toLocalDate(pageNow());
  const items = useMemo(
    () =>
      tasks
        ? calendarItemsForRange(
            tasks,
            addDays(props.day, -CALENDAR_RANGE_DAYS),
            addDays(props.day, CALENDAR_RANGE_DAYS),
            today,
          )
        : [],
    [tasks, props.day, today],
  );
  const emptyWeek = useMemo(() => {
    if (props.view !== 'week') return false;
    const { whenFrom } = weekRangeOf(locale, props.day);
    const days = Array.from({ length: 7 }, (_, i) => addDays(whenFrom, i));
    const byDay = itemsByDay(items, days);
    return days.every((day) => (byDay.get(day) ?? []).length === 0);
  }, [items, props.view, props.day, locale]);
  return (
    <div id={CALENDAR_PANEL_ID} role="tabpanel" aria-label={t(`calendar.view.${props.view}`)} className="cal-pane">
      {tasks === null ? (
        failed ? (
          <LoadErrorView onReload={retry} />
        ) : (
          <CalendarLoading />
        )
      ) : (
        <>
          {emptyWeek && (
            <p role="status" className="cal-empty-week">
              {t('calendar.emptyWeek')}
            </p>
          )}
          <CalendarScheduler view={props.view} day={props.day} today={today} items={items} onOpenTask={onOpenTask} />
        </>
      )}
    </div>
  );
}

export function PhoneCalendar(props: CalendarPaneProps & { readonly onCreateTask: () => void }) {
  const { t } = useTranslator();
  const today = props.today ?? toLocalDate(pageNow());
  const [selected, setSelected] = useState(today);
  const { adapter, workspaceFilter, reloadToken, onOpenTask } = useScreenEnvironment();
  const { tasks, failed, retry } = useCalendarTasks(adapter, workspaceFilter, reloadToken);
  const items = useMemo(() => (tasks ? calendarItemsForDay(tasks, selected, today) : []), [tasks, selected, today]);
  if (tasks === null) return failed ? <LoadErrorView onReload={retry} /> : <CalendarLoading />;
  return (
    <div className="cal-pane cal-pane--phone">
      <WeekStrip day={selected} today={today} onSelectDay={setSelected} />
      {items.length === 0 && (
        <div className="cal-empty">
          <p>{t('calendar.empty')}</p>
          <Button variant="secondary" onPress={props.onCreateTask}>
            {t('taskList.primaryCta.create')}
          </Button>
        </div>
      )}
      <CalendarScheduler view="day" day={selected} today={today} items={items} onOpenTask={onOpenTask} />
    </div>
  );
}
