// What a notification says and which snooze buttons it offers, in both languages.
import { describe, expect, it } from 'vitest';
import { formatLocalDate } from '../i18n/locale';
import type { ReminderSlot, ReminderTask } from './reminderEngine';
import { renderSlot, snoozeTimes, type RenderContext } from './reminderTexts';
import { reminderTask } from '../test-support/reminderTasks';

// Local times, so the texts read the same in every test zone.
const local = (h: number, m: number) => new Date(2025, 2, 10, h, m);
const key = (when: Date) => when.toISOString();

function slotOf(entries: [string, Date][], heldBy: ReminderSlot['heldBy'] = []): ReminderSlot {
  const first = entries[0]?.[1] ?? local(9, 0);
  const id = Math.floor(first.getTime() / 60000);
  return { id, fireAt: id * 60000, entries: entries.map(([taskId, when]) => ({ taskId, key: key(when) })), heldBy };
}

function context(tasks: ReminderTask[], fields: Partial<RenderContext> = {}): RenderContext {
  return {
    tasks,
    locale: 'en',
    projectNames: new Map([['p1', 'Launch']]),
    morningTime: '07:30',
    breakThroughDnd: false,
    ...fields,
  };
}

describe('the texts of one notification', () => {
  it.each([
    ['a task alone shows its time', 'en', { projectId: null }, 'Call Sara', '09:05'],
    ['with a project: project and time', 'en', { projectId: 'p1' }, 'Call Sara', 'Launch · 09:05'],
    ['a project the root does not know is left out', 'en', { projectId: 'gone' }, 'Call Sara', '09:05'],
    ['Persian keeps the title and Latin digits', 'fa', { projectId: 'p1', title: 'تماس با سارا' }, 'تماس با سارا', 'Launch · 09:05'],
  ] as const)('%s', (_name, locale, fields, title, body) => {
    const item = renderSlot(slotOf([['t1', local(9, 5)]]), context([reminderTask('t1', { title: 'Call Sara', ...fields })], { locale }));
    expect([item.title, item.body, item.lines]).toEqual([title, body, []]);
    expect(item.actionTypeId).toBe('reminder');
    expect(item.channelId).toBe('reminders');
  });

  it('a held reminder says until when and by which event', () => {
    const slot = slotOf([['t1', local(10, 0)]], [{ taskId: 't1', busyTaskId: 'meet', until: local(11, 0).getTime() }]);
    const tasks = [reminderTask('t1', { title: 'Call Sara' }), reminderTask('meet', { title: 'Standup' })];
    expect(renderSlot(slot, context(tasks)).body).toBe('Held until 11:00 · Standup');
    expect(renderSlot(slot, context(tasks, { locale: 'fa' })).body).toBe('نگه‌داشته تا 11:00 · Standup');
  });

  it('two tasks make a digest: a count, one line each, the held text appended', () => {
    const slot = slotOf(
      [
        ['a', local(9, 0)],
        ['b', local(9, 10)],
      ],
      [{ taskId: 'b', busyTaskId: 'meet', until: local(9, 30).getTime() }],
    );
    const tasks = [
      reminderTask('a', { title: 'Call Sara' }),
      reminderTask('b', { title: 'Send notes', projectId: 'p1' }),
      reminderTask('meet', { title: 'Standup' }),
    ];
    const item = renderSlot(slot, context(tasks));
    expect(item.title).toBe('2 reminders');
    expect(item.lines).toEqual(['Call Sara · 09:00', 'Send notes · Launch · 09:10 · Held until 09:30 · Standup']);
    expect(item.body).toBe(item.lines.join('\n'));
    expect(item.actionTypeId).toBe('reminder-digest');
    expect(renderSlot(slot, context(tasks, { locale: 'fa' })).title).toBe('2 یادآور');
  });

  it('breaking through do-not-disturb changes the channel and so the fingerprint', () => {
    const slot = slotOf([['t1', local(9, 0)]]);
    const tasks = [reminderTask('t1')];
    const quiet = renderSlot(slot, context(tasks));
    const loud = renderSlot(slot, context(tasks, { breakThroughDnd: true }));
    expect(loud.channelId).toBe('default');
    expect(loud.fingerprint).not.toBe(quiet.fingerprint);
  });
});

describe('the snooze buttons', () => {
  it.each([
    ['en', 'Tomorrow morning · 07:30', 'Next week · '],
    ['fa', 'فردا صبح · 07:30', 'هفته بعد · '],
  ] as const)('in %s: tomorrow, next week, then pick a time', (locale, tomorrow, nextWeek) => {
    const item = renderSlot(slotOf([['t1', local(9, 0)]]), context([reminderTask('t1')], { locale }));
    expect(item.snoozeActions.map((action) => action.actionId)).toEqual(['snooze_tomorrow', 'snooze_next_week', 'pick_time']);
    expect(item.snoozeActions[0]?.label).toBe(tomorrow);
    expect(item.snoozeActions[1]?.label.startsWith(nextWeek)).toBe(true);
    expect(item.snoozeActions[0]?.until).toBe(new Date(2025, 2, 11, 7, 30).toISOString());
    expect(item.snoozeActions[2]?.until).toBeNull();
  });

  it('offers "when unblocked" only when every task of the slot is blocked', () => {
    const slot = slotOf([
      ['a', local(9, 0)],
      ['b', local(9, 1)],
    ]);
    const ids = (tasks: ReminderTask[]) => renderSlot(slot, context(tasks)).snoozeActions.map((action) => action.actionId);
    expect(ids([reminderTask('a', { status: 'blocked' }), reminderTask('b', { status: 'blocked' })])).toContain('snooze_unblocked');
    expect(ids([reminderTask('a', { status: 'blocked' }), reminderTask('b')])).not.toContain('snooze_unblocked');
  });

  it.each([
    // Monday 10 March 2025: next Monday in English is a week on; next Saturday in Persian.
    ['en', new Date(2025, 2, 10, 23, 50), new Date(2025, 2, 11, 7, 30), new Date(2025, 2, 17, 7, 30)],
    ['fa', new Date(2025, 2, 10, 23, 50), new Date(2025, 2, 11, 7, 30), new Date(2025, 2, 15, 7, 30)],
    ['fa', new Date(2025, 2, 15, 9, 0), new Date(2025, 2, 16, 7, 30), new Date(2025, 2, 22, 7, 30)],
  ] as const)('in %s from %s: tomorrow morning is the next calendar day', (locale, now, tomorrow, nextWeek) => {
    expect(snoozeTimes(now, locale, '07:30')).toEqual({ tomorrowMorning: tomorrow, nextWeek });
  });

  it('next week shows its weekday', () => {
    const item = renderSlot(slotOf([['t1', local(9, 0)]]), context([reminderTask('t1')]));
    expect(item.snoozeActions[1]?.label).toBe(`Next week · ${formatLocalDate(new Date(2025, 2, 17, 7, 30), 'EEE HH:mm', 'en')}`);
    expect(item.snoozeActions[1]?.label).toBe('Next week · Mon 07:30');
  });
});
