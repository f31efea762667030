// One run of the reminder probe: the display permission, the exact-alarm setting, then one test
// notification at now plus the lead. Every step and every failure becomes a line of the log.
import type { LogTone } from '../i18n/locale';
import { formatLocalDate } from '../i18n/locale';
import type { Translator } from '../i18n/translator';
import type { LocalNotificationFacility } from './localNotifications';

export const REMINDER_PROBE_PATH = '/__reminder-spike';
export const PROBE_NOTIFICATION_ID = 424242;

export const PROBE_LEADS = [
  { key: 'probe.lead.60s', ms: 60_000 },
  { key: 'probe.lead.5min', ms: 5 * 60_000 },
  { key: 'probe.lead.10min', ms: 10 * 60_000 },
] as const;

export interface ProbeLogLine {
  readonly tone: LogTone;
  readonly text: string;
}

export interface ProbeRun {
  readonly facility: LocalNotificationFacility;
  readonly translator: Translator;
  readonly leadMs: number;
  readonly now: () => Date;
  readonly log: (line: ProbeLogLine) => void;
}

const errorText = (error: unknown): string => (error instanceof Error ? error.message : String(error));

export async function runReminderProbe({ facility, translator, leadMs, now, log }: ProbeRun): Promise<void> {
  const { t, tFormat } = translator;
  const say = (tone: LogTone, text: string) => log({ tone, text });
  try {
    const display = await facility.checkDisplayPermission();
    if (display === 'granted') {
      say('ok', t('probe.log.displayGranted'));
    } else {
      say('info', tFormat('probe.log.displayRequesting', { state: display }));
      const after = await facility.requestDisplayPermission();
      say('info', tFormat('probe.log.displayAfter', { state: after }));
      if (after !== 'granted') {
        say('error', t('probe.log.displayDenied'));
        return;
      }
    }

    const exact = await facility.checkExactAlarm();
    say('info', tFormat('probe.log.exact', { state: exact }));
    if (exact !== 'granted') {
      say('info', t('probe.log.exactOpening'));
      say('info', tFormat('probe.log.exactAfter', { state: await facility.openExactAlarmSettings() }));
    }

    const at = new Date(now().getTime() + leadMs);
    const time = formatLocalDate(at, 'HH:mm:ss', translator.locale);
    const epoch = String(at.getTime());
    const warning = await facility.schedule({
      id: PROBE_NOTIFICATION_ID,
      title: t('probe.title'),
      body: tFormat('probe.notification.body', { time, epoch }),
      at,
      allowWhileIdle: true,
      exact: 'preferred',
    });
    if (warning !== null) {
      say('error', tFormat('probe.log.scheduledWarning', { code: warning.code, message: warning.message }));
    } else {
      say('ok', tFormat('probe.log.scheduled', { id: String(PROBE_NOTIFICATION_ID), time, epoch }));
    }
  } catch (error) {
    say('error', tFormat('probe.log.error', { error: errorText(error) }));
  }
}
