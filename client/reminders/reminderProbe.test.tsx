// @vitest-environment jsdom
// The reminder probe: the log of a run over each answer of the facility, the web view's own answer,
// and the page's log when runs overlap.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createTranslator, TranslatorProvider } from '../i18n/translator';
import type { FacilityPermission, LocalNotificationFacility, ProbeNotification, ScheduleWarning } from './localNotifications';
import { webNotificationFacility } from './localNotifications';
import { PROBE_NOTIFICATION_ID, runReminderProbe, type ProbeLogLine } from './reminderProbe';
import { ReminderProbePage } from './ReminderProbePage';

afterEach(cleanup);

// 09:00:00 on this machine's clock, and a 60 s lead.
const NOW = new Date(2026, 2, 2, 9, 0, 0);
const AT = NOW.getTime() + 60_000;
const scheduled = `Scheduled notification id 424242 for 09:01:00 (epoch ${AT}). Check \`adb shell dumpsys alarm | grep -i <package-name>\` for a pending entry.`;

interface FakeAnswers {
  display?: FacilityPermission;
  afterRequest?: FacilityPermission;
  exact?: FacilityPermission | Error;
  exactAfter?: FacilityPermission;
  schedule?: ScheduleWarning | null | Error;
}

function fakeFacility(answers: FakeAnswers): LocalNotificationFacility & { readonly sent: ProbeNotification[] } {
  const answer = <T,>(value: T | Error): Promise<T> => (value instanceof Error ? Promise.reject(value) : Promise.resolve(value));
  const sent: ProbeNotification[] = [];
  return {
    sent,
    checkDisplayPermission: () => answer(answers.display ?? 'granted'),
    requestDisplayPermission: () => answer(answers.afterRequest ?? 'denied'),
    checkExactAlarm: () => answer(answers.exact ?? 'granted'),
    openExactAlarmSettings: () => answer(answers.exactAfter ?? 'denied'),
    schedule: (notification) => {
      sent.push(notification);
      return answer(answers.schedule ?? null);
    },
  };
}

async function logOf(facility: LocalNotificationFacility, locale: 'en' | 'fa' = 'en'): Promise<ProbeLogLine[]> {
  const lines: ProbeLogLine[] = [];
  await runReminderProbe({
    facility,
    translator: createTranslator(locale),
    leadMs: 60_000,
    now: () => NOW,
    log: (line) => lines.push(line),
  });
  return lines;
}

describe('a probe run logs every step and every failure', () => {
  it.each<[string, FakeAnswers, [ProbeLogLine['tone'], string][]]>([
    [
      'everything granted schedules at once',
      {},
      [
        ['ok', 'Notification display permission already granted.'],
        ['info', 'Exact-alarm setting: granted'],
        ['ok', scheduled],
      ],
    ],
    [
      'a display permission refused at the request stops before scheduling',
      { display: 'prompt', afterRequest: 'denied' },
      [
        ['info', 'Notification display permission is "prompt" — requesting...'],
        ['info', 'Display permission after request: denied'],
        ['error', 'Notification display permission denied — cannot schedule.'],
      ],
    ],
    [
      'a display permission granted at the request goes on',
      { display: 'prompt', afterRequest: 'granted' },
      [
        ['info', 'Notification display permission is "prompt" — requesting...'],
        ['info', 'Display permission after request: granted'],
        ['info', 'Exact-alarm setting: granted'],
        ['ok', scheduled],
      ],
    ],
    [
      'a missing exact alarm opens its settings and still schedules',
      { exact: 'denied', exactAfter: 'denied' },
      [
        ['ok', 'Notification display permission already granted.'],
        ['info', 'Exact-alarm setting: denied'],
        ['info', 'Exact-alarm permission not granted — opening system settings...'],
        ['info', 'Exact-alarm setting after prompt: denied'],
        ['ok', scheduled],
      ],
    ],
    [
      'a warning from the schedule is an error line',
      { schedule: { code: 'inexact', message: 'falls back to an inexact alarm' } },
      [
        ['ok', 'Notification display permission already granted.'],
        ['info', 'Exact-alarm setting: granted'],
        ['error', 'Scheduled, but with a warning: inexact — falls back to an inexact alarm'],
      ],
    ],
    [
      'a schedule that throws ends with the error line',
      { schedule: new Error('alarm service gone') },
      [
        ['ok', 'Notification display permission already granted.'],
        ['info', 'Exact-alarm setting: granted'],
        ['error', 'Error scheduling test alarm: alarm service gone'],
      ],
    ],
  ])('%s', async (_name, answers, expected) => {
    expect((await logOf(fakeFacility(answers))).map((line) => [line.tone, line.text])).toEqual(expected);
  });

  it('schedules id 424242 with the page title and the body at now plus the lead', async () => {
    const facility = fakeFacility({});
    await logOf(facility);
    expect(facility.sent).toEqual([
      {
        id: PROBE_NOTIFICATION_ID,
        title: 'Reminder spike probe',
        body: `Scheduled for 09:01:00 (epoch ${AT})`,
        at: new Date(AT),
        allowWhileIdle: true,
        exact: 'preferred',
      },
    ]);
  });
});

describe("the web view's own answer", () => {
  const webApi = (permission: NotificationPermission, afterRequest: NotificationPermission) => ({
    permission,
    requestPermission: () => Promise.resolve(afterRequest),
  });

  it.each<[string, Parameters<typeof webNotificationFacility>[0], string[]]>([
    [
      'a settled permission reaches the exact alarms it does not know',
      webApi('granted', 'granted'),
      ['Notification display permission already granted.', 'Error scheduling test alarm: Exact alarms are not available in this program'],
    ],
    [
      'an unasked permission is requested as "prompt"',
      webApi('default', 'denied'),
      [
        'Notification display permission is "prompt" — requesting...',
        'Display permission after request: denied',
        'Notification display permission denied — cannot schedule.',
      ],
    ],
    [
      'without web notifications the first check fails',
      null,
      ['Error scheduling test alarm: Web notifications are not available in this program'],
    ],
  ])('%s', async (_name, api, expected) => {
    expect((await logOf(webNotificationFacility(api))).map((line) => line.text)).toEqual(expected);
  });
});

describe('the probe page', () => {
  const page = (facility: LocalNotificationFacility) =>
    render(
      <TranslatorProvider locale="en">
        <ReminderProbePage facility={facility} onBack={() => {}} />
      </TranslatorProvider>,
    );
  const logTexts = () => Array.from(document.querySelectorAll('.reminder-probe-log li'), (li) => li.textContent);

  it('clears the log for each run and drops the lines of a run overtaken by the next', async () => {
    let answerFirst: (state: FacilityPermission) => void = () => {};
    let checks = 0;
    const facility: LocalNotificationFacility = {
      ...fakeFacility({ exact: new Error('no exact alarms') }),
      checkDisplayPermission: () => (++checks === 1 ? new Promise((resolve) => (answerFirst = resolve)) : Promise.resolve('granted')),
    };
    page(facility);
    fireEvent.click(screen.getByRole('button', { name: '60 s' }));
    fireEvent.click(screen.getByRole('button', { name: '5 min' }));
    await screen.findByText('Error scheduling test alarm: no exact alarms');
    await act(async () => answerFirst('granted'));
    expect(logTexts()).toEqual(['Notification display permission already granted.', 'Error scheduling test alarm: no exact alarms']);

    fireEvent.click(screen.getByRole('button', { name: '10 min' }));
    expect(logTexts()).toEqual([]);
    await screen.findByText('Error scheduling test alarm: no exact alarms');
  });
});
