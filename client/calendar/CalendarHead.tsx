// What the shell's head carries while the desktop calendar shows: previous,
// today and next, and the day / week / month switch.
import { useTranslator } from '../i18n/translator';
import { Button, ChevronForwardIcon, SegmentedTabs } from '../ui';
import { CALENDAR_VIEWS, type CalendarView } from './calendarItems';

export function CalendarNav(props: {
  readonly onPrevious: () => void;
  readonly onToday: () => void;
  readonly onNext: () => void;
}) {
  const { t } = useTranslator();
  return (
    <div role="group" aria-label={t('calendar.nav')} className="cal-nav">
      <Button variant="secondary" onPress={props.onPrevious}>
        <ChevronForwardIcon className="cal-chevron-back mirror-rtl" />
        {t('calendar.nav.previous')}
      </Button>
      <Button variant="secondary" onPress={props.onToday}>
        {t('calendar.nav.today')}
      </Button>
      <Button variant="secondary" onPress={props.onNext}>
        {t('calendar.nav.next')}
        <ChevronForwardIcon className="mirror-rtl" />
      </Button>
    </div>
  );
}

/** The calendar pane, the panel of the view switch's selected tab. */
export const CALENDAR_PANEL_ID = 'calendar-view-panel';

export function CalendarViewSwitch(props: {
  readonly view: CalendarView;
  readonly onViewChange: (view: CalendarView) => void;
}) {
  const { t } = useTranslator();
  return (
    <SegmentedTabs
      label={t('calendar.views')}
      tabs={CALENDAR_VIEWS.map((id) => ({ id, label: t(`calendar.view.${id}`) }))}
      selected={props.view}
      onChange={props.onViewChange}
      controls={CALENDAR_PANEL_ID}
      className="cal-view-switch"
      listClassName="tasks-view-seg"
      tabClassName="tasks-view-seg-btn"
    />
  );
}
