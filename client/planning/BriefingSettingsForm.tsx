// The three settings that drive the Today pane: the morning time, the night
// time and the daily capacity. An invalid value is shown with its problem and
// never saved; a valid one is saved at once.
import { useEffect, useRef, useState } from 'react';
import { pickerTypeOptionFor } from '../i18n/locale';
import { useTranslator, type TextKey } from '../i18n/translator';
import {
  capacityChoices,
  validateBriefingSettings,
  type BriefingSettings,
  type BriefingSettingsError,
} from '../settings/settingsStore';
import { SelectBox, TimeBox, type TimeOfDay } from '../ui';
import { formatDuration } from './briefingFacts';
import { reportFailure } from '../data/reportFailure';

const problemKeys: Record<BriefingSettingsError, TextKey> = {
  notTime: 'briefing.settings.timeFormat',
  nightNotAfterMorning: 'briefing.settings.nightAfterMorning',
  capacityOutOfRange: 'briefing.settings.capacityRange',
};

function toTime(text: string): TimeOfDay {
  const [hour, minute] = text.split(':').map(Number);
  return { hour: hour ?? 0, minute: minute ?? 0 };
}

function toText(time: TimeOfDay): string {
  return `${String(time.hour).padStart(2, '0')}:${String(time.minute).padStart(2, '0')}`;
}

export interface SettingsEdit {
  /** What the form shows now. */
  readonly shown: BriefingSettings;
  readonly problem: BriefingSettingsError | null;
  /** The settings to save, when the edit is valid and changes something. */
  readonly save: BriefingSettings | null;
}

/** One edited field against the accepted settings: back to the accepted value, a problem, or a save. */
export function editBriefingSettings(
  accepted: BriefingSettings,
  field: keyof BriefingSettings,
  value: string | number,
): SettingsEdit {
  if (accepted[field] === value) return { shown: accepted, problem: null, save: null };
  const candidate = { ...accepted, [field]: value };
  const problem = validateBriefingSettings(candidate);
  return { shown: candidate, problem, save: problem === null ? candidate : null };
}

export interface BriefingSettingsFormProps {
  readonly settings: BriefingSettings;
  readonly onSave: (next: BriefingSettings) => Promise<unknown>;
}

export function BriefingSettingsForm({ settings, onSave }: BriefingSettingsFormProps) {
  const { t, tFormat, locale } = useTranslator();
  const picker = pickerTypeOptionFor(locale);
  const [shown, setShown] = useState(settings);
  const [problem, setProblem] = useState<BriefingSettingsError | null>(null);
  const accepted = useRef(settings);
  const inFlight = useRef(0);

  // A value from outside counts only while none of ours is on its way.
  useEffect(() => {
    if (inFlight.current > 0) return;
    accepted.current = settings;
    setShown(settings);
  }, [settings]);

  const change = (field: keyof BriefingSettings, value: string | number) => {
    const edit = editBriefingSettings(accepted.current, field, value);
    setShown(edit.shown);
    setProblem(edit.problem);
    if (edit.save === null) return;
    accepted.current = edit.save;
    inFlight.current += 1;
    onSave(edit.save)
      .catch((error: unknown) => reportFailure('failed to save the briefing settings', error))
      .finally(() => {
        inFlight.current -= 1;
      });
  };

  const timeProblem = problem === 'notTime' || problem === 'nightNotAfterMorning';
  return (
    <div className="briefing-settings-form">
      <div className="briefing-settings-row">
        <div className="briefing-settings-text">
          <span className="briefing-settings-label">{t('briefing.settings.morningLabel')}</span>
          <span className="briefing-settings-hint">{t('briefing.settings.morningHint')}</span>
        </div>
        <TimeBox
          label={t('briefing.settings.morningLabel')}
          showLabel={false}
          value={toTime(shown.morningTime)}
          onChange={(time) => time && change('morningTime', toText(time))}
          className="briefing-settings-pill"
          {...picker}
        />
      </div>
      <div className="briefing-settings-row">
        <div className="briefing-settings-text">
          <span className="briefing-settings-label">{t('briefing.settings.nightLabel')}</span>
          <span className="briefing-settings-hint">{t('briefing.settings.nightHint')}</span>
        </div>
        <TimeBox
          label={t('briefing.settings.nightLabel')}
          showLabel={false}
          value={toTime(shown.nightTime)}
          onChange={(time) => time && change('nightTime', toText(time))}
          className="briefing-settings-pill"
          {...picker}
        />
      </div>
      {timeProblem && (
        <p role="alert" className="briefing-settings-problem">
          {t(problemKeys[problem])}
        </p>
      )}
      <div className="briefing-settings-row">
        <div className="briefing-settings-text">
          <span className="briefing-settings-label">{t('briefing.settings.capacityLabel')}</span>
          <span className="briefing-settings-hint">{t('briefing.settings.capacityHint')}</span>
        </div>
        <SelectBox
          label={t('briefing.settings.capacityLabel')}
          showLabel={false}
          options={capacityChoices.map((minutes) => ({ id: String(minutes), label: formatDuration(minutes, tFormat) }))}
          value={String(shown.capacityMinutes)}
          onChange={(id) => change('capacityMinutes', Number(id))}
          className="briefing-settings-pill briefing-settings-capacity"
        />
      </div>
      {problem === 'capacityOutOfRange' && (
        <p role="alert" className="briefing-settings-problem">
          {t(problemKeys[problem])}
        </p>
      )}
    </div>
  );
}
