// The task's day with quick chips, a date box, and its start and end times once a day is set.
import { addDays, toLocalDate, type LocalDate } from '../../data/localDate';
import { firstDayOfWeek, pickerTypeOptionFor } from '../../i18n/locale';
import { useTranslator, type TextKey } from '../../i18n/translator';
import { DateBox, TimeBox, type TimeOfDay } from '../../ui';
import { formatBoxDay, quickDateRange } from '../model/taskDates';
import { chooseDay, timeOnDay, type WhenValue } from '../model/taskFormModel';

export interface WhenPickerProps {
  value: WhenValue;
  onChange: (value: WhenValue) => void;
  today?: Date;
}

function timeOf(date: Date | null): TimeOfDay | null {
  return date === null ? null : { hour: date.getHours(), minute: date.getMinutes() };
}

export function WhenPicker({ value, onChange, today = new Date() }: WhenPickerProps) {
  const { t, locale } = useTranslator();
  const day = toLocalDate(today);
  const quick = quickDateRange(locale, today);
  const chips: { id: string; key: TextKey; date: LocalDate | null }[] = [
    { id: 'none', key: 'taskForm.when.noDate', date: null },
    { id: 'today', key: 'taskForm.when.today', date: day },
    { id: 'tomorrow', key: 'taskForm.when.tomorrow', date: addDays(day, 1) },
    { id: 'weekend', key: 'taskForm.when.thisWeekend', date: quick.thisWeekend },
    { id: 'nextweek', key: 'taskForm.when.nextWeek', date: quick.nextWeek },
  ];
  // Two chips may share a day (on a Saturday, today is the weekend): the first one is pressed.
  const pressed = chips.find((chip) => chip.date === value.plannedDate)?.id;
  const choose = (next: LocalDate | null) => onChange(chooseDay(value, next));
  const setTime = (which: 'start' | 'end', time: TimeOfDay | null) => {
    if (value.plannedDate === null) return;
    const moment = timeOnDay(value.plannedDate, time);
    if ((moment?.getTime() ?? null) === (value[which]?.getTime() ?? null)) return;
    onChange({ ...value, [which]: moment });
  };

  return (
    <div className="when-picker">
      <div className="when-chips" role="group" aria-label={t('taskForm.field.when')}>
        {chips.map((chip) => (
          <button
            key={chip.id}
            type="button"
            className="btn-chip"
            aria-pressed={chip.id === pressed}
            onClick={() => choose(chip.date)}
          >
            {t(chip.key)}
          </button>
        ))}
      </div>
      <DateBox
        label={t('taskForm.when.pickDate')}
        showLabel={false}
        openLabel={t('taskForm.when.pickDate')}
        value={value.plannedDate}
        weekStart={firstDayOfWeek[locale]}
        format={(next) => formatBoxDay(next, locale)}
        placeholder={t('taskForm.when.pickDate')}
        onChange={(next) => {
          if (next !== value.plannedDate) choose(next);
        }}
        className="when-date"
      />
      {value.plannedDate !== null ? (
        <div className="when-times">
          <TimeBox
            label={t('taskForm.field.start')}
            value={timeOf(value.start)}
            onChange={(time) => setTime('start', time)}
            {...pickerTypeOptionFor(locale)}
          />
          <TimeBox
            label={t('taskForm.field.end')}
            value={timeOf(value.end)}
            onChange={(time) => setTime('end', time)}
            {...pickerTypeOptionFor(locale)}
          />
        </div>
      ) : null}
    </div>
  );
}
