// Seven day buttons of the locale week that holds the selected day.
import { localDateToNoon, type LocalDate } from '../data/localDate';
import { formatLocalDate } from '../i18n/locale';
import { useTranslator } from '../i18n/translator';
import { weekDays } from './calendarLayout';

export interface WeekStripProps {
  readonly day: LocalDate;
  readonly today: LocalDate;
  readonly onSelectDay: (day: LocalDate) => void;
}

// Indexed by weekday number, Sunday first, whatever column the day stands in.
const weekdayKeys = [
  'calendar.weekday.0',
  'calendar.weekday.1',
  'calendar.weekday.2',
  'calendar.weekday.3',
  'calendar.weekday.4',
  'calendar.weekday.5',
  'calendar.weekday.6',
] as const;

export function WeekStrip({ day, today, onSelectDay }: WeekStripProps) {
  const { t, locale } = useTranslator();
  return (
    <div role="group" aria-label={t('calendar.weekStrip')} className="week-strip">
      {weekDays(day, locale).map((cell) => {
        const noon = localDateToNoon(cell);
        return (
          <button
            key={cell}
            type="button"
            className={`week-strip-day${cell === today ? ' is-today' : ''}`}
            aria-pressed={cell === day}
            aria-current={cell === today ? 'date' : undefined}
            onClick={() => onSelectDay(cell)}
          >
            <span className="week-strip-letter">{t(weekdayKeys[noon.getDay()] ?? 'calendar.weekday.0')}</span>
            <span className="week-strip-number">{formatLocalDate(noon, 'd', locale)}</span>
          </button>
        );
      })}
    </div>
  );
}
