// The task's reminder: none, at the start, 15 minutes before it, or at a picked time.
import { firstDayOfWeek, formatLocalDate, isolateNumbers, pickerTypeOptionFor } from '../../i18n/locale';
import { useTranslator } from '../../i18n/translator';
import { ChoiceGroup, DateTimeBox } from '../../ui';
import { REMINDER_OPTIONS, type ReminderChoice } from '../model/taskFormModel';

const kLabels = {
  none: 'taskForm.reminder.none',
  at_start: 'taskForm.reminder.atStart',
  '15_before': 'taskForm.reminder.before15',
  pick_time: 'reminder.snooze.pickTime',
} as const;

// The picked time's pattern; the Persian one is all digits, kept left to right.
const kPickedPattern = { en: 'MMM d, yyyy HH:mm', fa: 'yyyy/MM/dd HH:mm' };

export interface ReminderFieldProps {
  value: ReminderChoice;
  onChange: (choice: ReminderChoice) => void;
  hasStartTime: boolean;
  pickedAt: Date | null;
  onPickedAt: (moment: Date | null) => void;
  now: Date;
  onSnooze?: () => void;
}

export function ReminderField(props: ReminderFieldProps) {
  const { t, locale } = useTranslator();
  const needsStart = (choice: ReminderChoice) => choice === 'at_start' || choice === '15_before';
  const inPast = props.value === 'pick_time' && props.pickedAt !== null && props.pickedAt.getTime() <= props.now.getTime();
  return (
    <div className="reminder-field">
      <ChoiceGroup<ReminderChoice>
        label={t('taskForm.field.reminder')}
        value={props.value}
        onChange={(choice) => {
          if (choice !== null) props.onChange(choice);
        }}
        choices={REMINDER_OPTIONS.map((choice) => ({
          id: choice,
          label: t(kLabels[choice]),
          isDisabled: !props.hasStartTime && needsStart(choice),
        }))}
      />
      {!props.hasStartTime ? <p className="reminder-hint">{t('taskForm.reminder.needsTime')}</p> : null}
      {props.value === 'pick_time' ? (
        <DateTimeBox
          label={t('reminder.snooze.pickTime')}
          showLabel={false}
          value={props.pickedAt}
          onChange={props.onPickedAt}
          weekStart={firstDayOfWeek[locale]}
          format={(moment) => isolateNumbers(formatLocalDate(moment, kPickedPattern, locale), locale)}
          {...pickerTypeOptionFor(locale)}
          className="reminder-at"
        />
      ) : null}
      {inPast ? (
        <p role="alert" className="reminder-hint is-error">
          {t('reminder.snooze.pickFuture')}
        </p>
      ) : null}
      {props.onSnooze ? (
        <button type="button" className="btn-chip" onClick={props.onSnooze}>
          {t('reminder.snooze.title')}
        </button>
      ) : null}
    </div>
  );
}
