// Reminders on the page in the real program: the question of this computer, a reminder notified
// while only the tray shows, snoozed from its button and notified again at the snoozed time, and a
// task's reminder snoozed from the dialog and taken back, in English and in Persian.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import {
  holdUndoNotice,
  hostCall,
  mainWindowViewable,
  programSession,
  saveScreenshot,
  selectRows,
  waitFor,
  waitForReminders,
} from './harness';
import { closeToTray, invokeAction, notificationBus, notifyCalls } from './notificationBus';
import { segmentsOnScreen } from './readingOrder';

// The program's wall clock at midday, whatever the hour here, so no quiet hours hold the reminder.
const utcHour = new Date().getUTCHours();
const ahead = 12 - utcHour;
process.env.TZ = ahead === 0 ? 'Etc/GMT' : `Etc/GMT${ahead > 0 ? '-' : '+'}${Math.abs(ahead)}`;

notificationBus();
const session = programSession();
const scratch = mkdtempSync(join(tmpdir(), 'quorvane-reminder-screens-'));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

type Browser = WebdriverIO.Browser;

/** A task of the first seeded workspace whose reminder is at `at`. */
async function seedTask(browser: Browser, title: string, at: Date): Promise<string> {
  const [work] = await selectRows(browser, 'SELECT id FROM workspace WHERE seed_key IS NOT NULL ORDER BY created_at LIMIT 1');
  const id = '00000000-0000-7000-8000-000000000001';
  await hostCall(browser, 'sqlite_execute', {
    sql: 'INSERT INTO task (id, title, created_at, workspace_id, status, reminder_at_instant) VALUES (?, ?, ?, ?, ?, ?)',
    params: [id, title, new Date().toISOString(), work?.id, 'todo', at.toISOString()],
  });
  return id;
}

/** Tomorrow at 07:30 on the program's wall clock. */
function tomorrowMorning(browser: Browser): Promise<string> {
  return browser.execute(() => {
    const now = new Date();
    return new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, 7, 30).toISOString();
  });
}

const snoozedUntil = async (browser: Browser, id: string) =>
  (await selectRows(browser, 'SELECT snoozed_until FROM task WHERE id = ?', [id]))[0]?.snoozed_until ?? null;

const cases = [
  { language: 'en', texts: englishTexts, title: 'Renew the passport' },
  { language: 'fa', texts: persianTexts, title: 'تمدید گذرنامه' },
] as const;

/** Switches the page to Persian the way the settings do: the boot locale, then a reload. */
async function bootInPersian(browser: Browser): Promise<void> {
  await browser.execute(() => {
    localStorage.setItem('qv-settings-boot', 'fa');
    location.reload();
  });
  await waitForReminders(browser, 'ask');
}

describe.each(cases)('a reminder while only the tray shows, in $language', ({ language, texts, title }) => {
  it('is notified, snoozed to tomorrow morning from its button and notified again then', async () => {
    // The test build's scheduler reads its clock's lead from this file, so the test need not wait for the time.
    const clockFile = join(scratch, `clock-${language}`);
    writeFileSync(clockFile, '0');
    const moveSchedulerTo = (ms: number) => writeFileSync(clockFile, String(ms - Date.now()));
    const program = await session.start({
      args: ['--reminder-tick-ms=200', `--reminder-clock-offset-file=${clockFile}`],
      reminderQuestion: 'keep',
    });
    const { browser } = program;
    await waitForReminders(browser, 'ask');
    if (language === 'fa') await bootInPersian(browser);
    const at = new Date((Math.floor(Date.now() / 60000) + 3) * 60000);
    const id = await seedTask(browser, title, at);
    await (await browser.$(`//button[normalize-space()="${texts['reminder.desktop.yes']}"]`)).click();
    await waitForReminders(browser, 'yes');
    const planned = (atMs: number) =>
      waitFor(
        async () => {
          const pending = (await hostCall(browser, 'reminders_list', { state: 'SCHEDULED' })) as { atMs: number }[];
          return pending.some((toast) => toast.atMs === atMs) || undefined;
        },
        `the reminder at ${new Date(atMs).toISOString()} to be planned`,
      );
    await planned(at.getTime());

    // Closed with reminders on: the window hides and the program waits in the tray.
    await closeToTray(session.x.display);
    // The daemon is the file's: earlier tests' notifications are on it too.
    const shown = () => notifyCalls().filter((call) => call.summary === title);
    const notified = (after: number) => waitFor(() => shown()[after], 'the notification');
    expect(shown()).toEqual([]);
    moveSchedulerTo(at.getTime() - 1000);
    const first = await notified(0);
    // Hours and minutes on the program's clock, which shares this process's zone.
    const time = (d: Date) => `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
    expect({ title: first.summary, body: first.body }).toEqual({ title, body: time(at) });
    expect(first.actions.filter((_, i) => i % 2 === 0)).toEqual(['default', 'open', 'snooze_tomorrow', 'snooze_next_week', 'pick_time']);
    expect(mainWindowViewable(session.x.display)).toBe(false);

    const expected = await tomorrowMorning(browser);
    invokeAction(notifyCalls().length, 'snooze_tomorrow');
    expect(await waitFor(async () => ((await snoozedUntil(browser, id)) === expected ? expected : undefined), 'the snooze')).toBe(expected);
    expect(mainWindowViewable(session.x.display)).toBe(false);
    await planned(Date.parse(expected));

    // The scheduler's clock a moment before tomorrow morning: the snoozed reminder comes again.
    expect(shown()).toHaveLength(1);
    moveSchedulerTo(Date.parse(expected) - 1000);
    const second = await notified(1);
    const button = (choice: string, at: string) => texts['reminder.desktop.snoozeButton'].replace('{choice}', choice).replace('{time}', at);
    const [, , , openLabel, , tomorrow, , nextWeek, , pickTime] = second.actions;
    expect({ title: second.summary, body: second.body, ids: second.actions.filter((_, i) => i % 2 === 0) }).toEqual({
      title,
      body: time(new Date(expected)),
      ids: ['default', 'open', 'snooze_tomorrow', 'snooze_next_week', 'pick_time'],
    });
    expect({ openLabel, tomorrow, pickTime }).toEqual({
      openLabel: texts['reminder.notification.open'],
      tomorrow: button(texts['reminder.snooze.tomorrowMorning'], time(new Date(expected))),
      pickTime: texts['reminder.snooze.pickTime'],
    });
    expect(nextWeek?.startsWith(button(texts['reminder.snooze.nextWeek'], ''))).toBe(true);
    expect(nextWeek?.endsWith(time(new Date(expected)))).toBe(true);
    expect(mainWindowViewable(session.x.display)).toBe(false);

    // Its open button brings the window back.
    invokeAction(notifyCalls().length, 'open');
    await waitFor(() => mainWindowViewable(session.x.display) || undefined, 'the window to come forward');
  }, 150_000);
});

describe.each(cases)('snoozing in $language', ({ language, texts, title }) => {
  it('asks once, snoozes a reminder from the dialog and undoes it', async () => {
    const program = await session.start({ reminderQuestion: 'keep' });
    const { browser } = program;
    await waitForReminders(browser, 'ask');
    if (language === 'fa') await bootInPersian(browser);
    expect(await browser.execute(() => document.documentElement.dir)).toBe(language === 'fa' ? 'rtl' : 'ltr');
    const id = await seedTask(browser, title, new Date(Date.now() + 2 * 3600_000));
    // The page reads the task at its next start.
    await browser.execute(() => location.reload());
    await waitForReminders(browser, 'ask');
    const notNow = await browser.$(`//button[normalize-space()="${texts['reminder.desktop.notNow']}"]`);
    await notNow.waitForDisplayed({ timeout: 30_000 });
    expect(await notNow.isFocused()).toBe(true);
    // The question names the user's computer, not another system's.
    const body = await (await browser.$('.question-text')).getText();
    expect(body).toBe(texts['reminder.desktop.body']);
    expect(body).not.toContain('Windows');
    await saveScreenshot(program, `reminder question ${language}`);
    await (await browser.$(`//button[normalize-space()="${texts['reminder.desktop.yes']}"]`)).click();
    await waitForReminders(browser, 'yes');
    await (await browser.$('.question')).waitForExist({ reverse: true, timeout: 10_000 });

    // The task's editor offers the snooze of its reminder.
    await (await browser.$(`//button[contains(@class,"shell-nav-item")][normalize-space()="${texts['shell.nav.tasks']}"]`)).click();
    await (await browser.$(`//*[contains(@class,"task-grid-row")]//*[normalize-space()="${title}"]`)).click();
    const snoozeChip = await browser.$('.reminder-field > .btn-chip');
    await snoozeChip.waitForClickable({ timeout: 10_000 });
    // The picked reminder time: in Persian its time is picked with the rollers, as the day's times are.
    const reminderAt = await browser.$('.reminder-at');
    await reminderAt.scrollIntoView({ block: 'center' });
    const rollers = await reminderAt.$$(`button[aria-label="${language === 'fa' ? 'انتخاب ساعت' : 'Choose the time'}"]`);
    expect(rollers.length).toBe(language === 'fa' ? 1 : 0);
    await saveScreenshot(program, `reminder field ${language}`);
    await snoozeChip.click();
    const dialog = await browser.$('.snooze-dialog');
    await dialog.waitForDisplayed({ timeout: 10_000 });
    const rows = await browser.$$('.snooze-dialog .snooze-row');
    const labels: string[] = [];
    for (const row of rows) labels.push(await row.$('span').getText());
    expect(labels).toEqual([
      texts['reminder.snooze.tomorrowMorning'],
      texts['reminder.snooze.nextWeek'],
      texts['reminder.snooze.pickTime'],
    ]);
    await saveScreenshot(program, `snooze dialog ${language}`);

    await rows[0]!.click();
    const undo = await holdUndoNotice(browser);
    const expected = await tomorrowMorning(browser);
    expect(await snoozedUntil(browser, id)).toBe(expected);
    const message = await (await browser.$('.undo-toast-message')).getText();
    expect(message.startsWith(texts['reminder.snooze.done'].split('{time}')[0]!)).toBe(true);
    await saveScreenshot(program, `snoozed with undo ${language}`);

    await undo.click();
    await waitFor(async () => ((await snoozedUntil(browser, id)) === null ? true : undefined), 'the undo');

    // The reminder settings: this computer's switch on, a row of quiet hours per workspace.
    await (await browser.$('.shell-settings')).click();
    await (
      await browser.$(`//button[contains(@class,"settings-panel-entry")][normalize-space()="${texts['reminder.settings.title']}"]`)
    ).click();
    const page = await browser.$('.reminder-settings-page');
    await page.waitForDisplayed({ timeout: 10_000 });
    await (await browser.$('.rs-group')).waitForExist({ timeout: 10_000 });
    expect(await browser.$$('.rs-group').length).toBe(2);
    const deviceSwitch = await browser.$(
      `//label[contains(@class,"ui-switch")][normalize-space()="${texts['reminder.desktop.switch']}"]//input`,
    );
    expect(await deviceSwitch.isSelected()).toBe(true);
    // Quiet hours read hours first, and Persian picks them on the rollers.
    expect(await segmentsOnScreen(browser, '.rs-pill')).toEqual(Array.from({ length: 4 }, () => ['hour', 'minute']));
    expect((await browser.$$('.rs-pill .ui-date-open')).length).toBe(language === 'fa' ? 4 : 0);
    await saveScreenshot(program, `reminder settings ${language}`);
  }, 120_000);
});
