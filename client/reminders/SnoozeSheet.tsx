// The snooze choices: a dialog on the desktop, the board's bottom sheet elsewhere.
import { useEffect, useRef, useState } from 'react';
import { formatLocalDate, pickerTypeOptionFor } from '../i18n/locale';
import { useTranslator } from '../i18n/translator';
import { BoardSheet } from '../tasks/screens/BoardSheet';
import { Button } from '../ui/Button';
import { DateTimeBox } from '../ui/DateFields';
import { ModalDialog } from '../ui/Dialog';
import type { SnoozeChoice } from './reminderEngine';
import type { SnoozeTimes } from './reminderTexts';
import { reportFailure } from '../data/reportFailure';

export interface SnoozeSheetProps {
  times: SnoozeTimes;
  showUnblocked: boolean;
  now: Date;
  onSnooze: (choice: SnoozeChoice) => Promise<void>;
  onCancel: () => void;
  variant: 'dialog' | 'sheet';
  startWithPicker?: boolean;
}

export function SnoozeSheet(props: SnoozeSheetProps) {
  const { t, locale } = useTranslator();
  const { onCancel } = props;
  const [pickerOpen, setPickerOpen] = useState(props.startWithPicker ?? false);
  const [picked, setPicked] = useState<Date | null>(null);
  const [writing, setWriting] = useState(false);
  const [problem, setProblem] = useState<'pickFuture' | 'saveFailed' | null>(null);
  const inFlight = useRef(false);

  const choose = (choice: SnoozeChoice) => {
    if (inFlight.current) return;
    inFlight.current = true;
    setWriting(true);
    setProblem(null);
    props.onSnooze(choice).catch((error: unknown) => {
      reportFailure('failed to snooze the reminder', error);
      inFlight.current = false;
      setWriting(false);
      setProblem('saveFailed');
    });
  };
  const pick = (moment: Date | null) => {
    setPicked(moment);
    if (moment === null) return;
    if (moment.getTime() <= props.now.getTime()) {
      setProblem('pickFuture');
      return;
    }
    choose({ kind: 'time', until: moment });
  };

  useEffect(() => {
    if (props.variant !== 'dialog') return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onCancel();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [props.variant, onCancel]);

  const rows = (
    <div className="snooze-rows">
      <SnoozeRow
        label={t('reminder.snooze.tomorrowMorning')}
        time={formatLocalDate(props.times.tomorrowMorning, 'HH:mm', locale)}
        disabled={writing}
        onPress={() => choose({ kind: 'time', until: props.times.tomorrowMorning })}
      />
      <SnoozeRow
        label={t('reminder.snooze.nextWeek')}
        time={formatLocalDate(props.times.nextWeek, 'EEE HH:mm', locale)}
        disabled={writing}
        onPress={() => choose({ kind: 'time', until: props.times.nextWeek })}
      />
      {props.showUnblocked ? (
        <SnoozeRow
          label={t('reminder.snooze.whenUnblocked')}
          disabled={writing}
          onPress={() => choose({ kind: 'unblocked' })}
        />
      ) : null}
      <SnoozeRow label={t('reminder.snooze.pickTime')} disabled={writing} onPress={() => setPickerOpen(true)} />
      {pickerOpen ? (
        <DateTimeBox
          className="snooze-date"
          label={t('reminder.snooze.pickTime')}
          value={picked}
          onChange={pick}
          isDisabled={writing}
          {...pickerTypeOptionFor(locale)}
        />
      ) : null}
    </div>
  );
  const error = problem === null ? null : t(problem === 'pickFuture' ? 'reminder.snooze.pickFuture' : 'board.saveFailed');

  if (props.variant === 'sheet') {
    return (
      <BoardSheet
        title={t('reminder.snooze.title')}
        error={error}
        secondaryLabel={t('reminder.snooze.cancel')}
        onSecondary={onCancel}
        onDismiss={onCancel}
      >
        {rows}
      </BoardSheet>
    );
  }
  return (
    <ModalDialog
      label={t('reminder.snooze.title')}
      onClose={onCancel}
      isKeyboardDismissDisabled
      overlayClassName="question-scrim"
      className="question snooze-dialog"
      dialogClassName="question-dialog"
    >
      <h2 className="question-title">{t('reminder.snooze.title')}</h2>
      {rows}
      {error !== null ? (
        <p role="alert" className="question-error">
          {error}
        </p>
      ) : null}
      <div className="question-actions">
        <Button variant="secondary" onPress={onCancel}>
          {t('reminder.snooze.cancel')}
        </Button>
      </div>
    </ModalDialog>
  );
}

function SnoozeRow(props: { label: string; time?: string; disabled: boolean; onPress: () => void }) {
  return (
    <button type="button" className="snooze-row" disabled={props.disabled} onClick={props.onPress}>
      <span>{props.label}</span>
      {props.time !== undefined ? <span className="snooze-row-time">{props.time}</span> : null}
    </button>
  );
}
