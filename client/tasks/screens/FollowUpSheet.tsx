import { useState } from 'react';
import { localDateToNoon, type LocalDate } from '../../data/localDate';
import { datePatterns, firstDayOfWeek, formatLocalDate } from '../../i18n/locale';
import { useTranslator, type TextKey } from '../../i18n/translator';
import { FOLLOW_UP_INTERVALS, type FollowUpChoice, type FollowUpMode } from '../model/boardLanes';
import { addReviewInterval } from '../model/taskDates';
import type { ReviewInterval } from '../model/taskModel';
import { ChoiceGroup } from '../../ui/ChoiceGroup';
import { DateBox } from '../../ui/DateFields';
import { BoardSheet } from './BoardSheet';
import { reportFailure } from '../../data/reportFailure';

export interface FollowUpSheetProps {
  today: LocalDate;
  onConfirm: (choice: FollowUpChoice) => Promise<unknown>;
  onCancel: () => void;
}

/** The choice of a day or a rhythm: a date on or after today, or today plus an interval. */
export function followUpChoiceOf(
  mode: FollowUpMode | null,
  day: LocalDate | null,
  interval: ReviewInterval | null,
  today: LocalDate,
): FollowUpChoice | null {
  if (mode === 'date' && day !== null && day >= today) return { resurface_date: day, review_interval: null };
  if (mode === 'interval' && interval !== null)
    return { resurface_date: addReviewInterval(today, interval), review_interval: interval };
  return null;
}

/** Asks when a task moved to Needs follow-up should come back. */
export function FollowUpSheet({ today, onConfirm, onCancel }: FollowUpSheetProps) {
  const { t, locale } = useTranslator();
  const [mode, setMode] = useState<FollowUpMode | null>(null);
  const [day, setDay] = useState<LocalDate | null>(null);
  const [interval, setInterval] = useState<ReviewInterval | null>(null);
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState(false);
  const choice = followUpChoiceOf(mode, day, interval, today);
  const intervalLabel = (value: ReviewInterval) =>
    t(FOLLOW_UP_INTERVALS.find((entry) => entry.interval === value)!.labelKey as TextKey);

  const confirm = async () => {
    if (choice === null) return;
    setSaving(true);
    setFailed(false);
    try {
      await onConfirm(choice);
    } catch (error) {
      reportFailure('failed to save the follow-up', error);
      setFailed(true);
    } finally {
      setSaving(false);
    }
  };

  const dateValue =
    day === null ? t('board.followUp.notSet') : formatLocalDate(localDateToNoon(day), datePatterns.dayMonthYear, locale);
  const intervalValue = interval === null ? t('board.followUp.notSet') : intervalLabel(interval);
  return (
    <BoardSheet
      title={t('board.followUp.title')}
      description={t('board.followUp.body')}
      error={failed ? t('board.saveFailed') : null}
      confirmLabel={t('board.followUp.confirm')}
      confirmDisabled={choice === null || saving}
      onConfirm={() => void confirm()}
      secondaryLabel={t('board.followUp.cancel')}
      onSecondary={onCancel}
      onDismiss={onCancel}
    >
      <ChoiceGroup<FollowUpMode>
        label={t('board.followUp.title')}
        value={mode}
        onChange={setMode}
        className="follow-up-modes"
        choiceClassName="follow-up-mode"
        choices={[
          {
            id: 'date',
            textValue: `${t('board.followUp.resurfaceOn')} ${dateValue}`,
            label: (
              <>
                <span className="follow-up-mode-name">{t('board.followUp.resurfaceOn')}</span>
                <span className="follow-up-mode-value">{dateValue}</span>
              </>
            ),
          },
          {
            id: 'interval',
            textValue: `${t('board.followUp.reviewEvery')} ${intervalValue}`,
            label: (
              <>
                <span className="follow-up-mode-name">{t('board.followUp.reviewEvery')}</span>
                <span className="follow-up-mode-value">{intervalValue}</span>
              </>
            ),
          },
        ]}
      />
      {mode === 'date' ? (
        <DateBox
          label={t('board.followUp.resurfaceOn')}
          showLabel={false}
          clearLabel={t('board.followUp.notSet')}
          openLabel={t('board.followUp.resurfaceOn')}
          value={day}
          minDay={today}
          weekStart={firstDayOfWeek[locale]}
          onChange={setDay}
          className="follow-up-date"
        />
      ) : null}
      {mode === 'interval' ? (
        <ChoiceGroup<ReviewInterval>
          label={t('board.followUp.reviewEvery')}
          value={interval}
          onChange={setInterval}
          className="follow-up-intervals"
          choices={FOLLOW_UP_INTERVALS.map((entry) => ({ id: entry.interval, label: intervalLabel(entry.interval) }))}
        />
      ) : null}
    </BoardSheet>
  );
}
