// A developer page for trying the notification facility by hand: three lead times, and the log of
// the last run.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslator } from '../i18n/translator';
import { webNotificationFacility, type LocalNotificationFacility } from './localNotifications';
import { PROBE_LEADS, runReminderProbe, type ProbeLogLine } from './reminderProbe';

export interface ReminderProbePageProps {
  readonly onBack: () => void;
  /** The facility to try; the web view's own answer unless a test brings one. */
  readonly facility?: LocalNotificationFacility;
}

export function ReminderProbePage({ onBack, facility: given }: ReminderProbePageProps) {
  const translator = useTranslator();
  const { t } = translator;
  const facility = useMemo(() => given ?? webNotificationFacility(), [given]);
  const [lines, setLines] = useState<readonly ProbeLogLine[]>([]);
  // Only the latest run writes to the log: a run still waiting on the facility when another starts
  // (or the page closes) is dropped.
  const runNumber = useRef(0);
  useEffect(
    () => () => {
      runNumber.current += 1;
    },
    [],
  );

  const run = (leadMs: number) => {
    const mine = ++runNumber.current;
    setLines([]);
    void runReminderProbe({
      facility,
      translator,
      leadMs,
      now: () => new Date(),
      log: (line) => {
        if (runNumber.current === mine) setLines((previous) => [...previous, line]);
      },
    });
  };

  return (
    <main className="reminder-probe">
      <button type="button" className="reminder-probe-back" onClick={onBack}>
        {t('probe.back')}
      </button>
      <h1>{t('probe.title')}</h1>
      <p>{t('probe.note')}</p>
      <p>{t('probe.pickLead')}</p>
      <div className="reminder-probe-leads">
        {PROBE_LEADS.map((lead) => (
          <button key={lead.key} type="button" onClick={() => run(lead.ms)}>
            {t(lead.key)}
          </button>
        ))}
      </div>
      <ul className="reminder-probe-log" aria-live="polite">
        {lines.map((line, index) => (
          <li key={index} data-tone={line.tone}>
            {line.text}
          </li>
        ))}
      </ul>
    </main>
  );
}
