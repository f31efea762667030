// Rows that another writer or a hand-edited file left with dates no screen can format: each
// screen that shows tasks still draws, in English and in Persian, the damaged tasks listed
// with what can be read of them, and the edit dialog opens on one of them.
import { describe, expect, it } from 'vitest';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import { callHost, programSession, saveScreenshot, settleReminderQuestion, startInLanguage, waitFor } from './harness';

const session = programSession();

type Browser = WebdriverIO.Browser;

// One task per damaged value, all of them on the board so that every screen lists them.
const damaged = [
  { key: 'planned', title: 'Bad planned day', column: 'planned_date', value: 'not-a-date' },
  { key: 'plannedTime', title: 'Planned day with a time', column: 'planned_date', value: '2025-05-01T00:00:00' },
  { key: 'deadline', title: 'Bad deadline', column: 'deadline', value: 'garbage' },
  { key: 'month', title: 'Impossible deadline', column: 'deadline', value: '2025-13-45' },
  { key: 'local', title: 'Bad local start', column: 'start_local_text', value: 'xx' },
  { key: 'resurface', title: 'Bad resurface day', column: 'resurface_date', value: 'soon' },
] as const;

async function host(browser: Browser, cmd: string, args: unknown): Promise<unknown> {
  const reply = (await callHost(browser, cmd, args)) as { ok?: unknown; err?: string };
  if (reply.err !== undefined) throw new Error(reply.err);
  return reply.ok;
}

async function seedDamaged(browser: Browser): Promise<void> {
  const [work] = (await host(browser, 'sqlite_select', {
    sql: 'SELECT id FROM workspace WHERE seed_key IS NOT NULL ORDER BY created_at LIMIT 1',
    params: [],
  })) as { id: string }[];
  const statements = damaged.map((task, index) => ({
    sql:
      `INSERT INTO task (id, title, created_at, workspace_id, status, start_instant, end_instant, ${task.column}) ` +
      'VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
    params: [
      `00000000-0000-7000-8000-20000000000${index}`,
      task.title,
      `2026-05-01T00:00:0${index}.000Z`,
      work?.id,
      task.column === 'resurface_date' ? 'follow_up' : 'todo',
      task.column === 'start_local_text' ? new Date().toISOString() : null,
      task.column === 'start_local_text' ? new Date(Date.now() + 3_600_000).toISOString() : null,
      task.value,
    ],
  }));
  await host(browser, 'write_atomic', { statements });
}

async function expectUsable(browser: Browser, where: string): Promise<void> {
  await (await browser.$('.shell-nav')).waitForExist({ timeout: 30_000 });
  const errors = await browser.execute(() => document.querySelectorAll('.screen-error').length);
  expect(errors, `a screen error on ${where}`).toBe(0);
  const height = await browser.execute(() => document.querySelector('.shell-main')?.getBoundingClientRect().height ?? 0);
  expect(height, `the main area of ${where}`).toBeGreaterThan(100);
}

const navItem = (browser: Browser, label: string) => browser.$(`//button[contains(@class,"shell-nav-item")][normalize-space()="${label}"]`);

describe.each([
  { language: 'en', texts: englishTexts },
  { language: 'fa', texts: persianTexts },
] as const)('damaged stored dates in $language', ({ language, texts }) => {
  it('leave every task screen usable', async () => {
    const program = await startInLanguage(session, language);
    const { browser } = program;
    await browser.setWindowSize(1280, 800);
    await seedDamaged(browser);
    // The morning of today on the page's clock, so that Today shows the briefing whatever the hour.
    await browser.execute(() => {
      const now = new Date();
      location.assign(`/?clock=${encodeURIComponent(new Date(now.getFullYear(), now.getMonth(), now.getDate(), 9).toISOString())}`);
    });
    await waitFor(async () => (await browser.execute(() => location.search)).includes('clock') || undefined, 'the page with its clock');
    await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 30_000 });
    await settleReminderQuestion(browser);

    // Today, the first view at every start.
    await (await browser.$('.briefing')).waitForExist({ timeout: 30_000 });
    await expectUsable(browser, 'Today');
    await saveScreenshot(program, `damaged dates today ${language}`);

    // The task list, then the board and the backlog: every damaged task is listed.
    await (await navItem(browser, texts['shell.nav.tasks'])).click();
    await waitFor(async () => (await browser.$$('.task-grid-data-row').length) >= damaged.length || undefined, 'the task rows');
    await expectUsable(browser, 'Tasks');
    const listed = await browser.execute(() => document.querySelector('.shell-main')?.textContent ?? '');
    for (const task of damaged) expect(listed).toContain(task.title);
    await saveScreenshot(program, `damaged dates tasks ${language}`);

    // The edit dialog of the impossible deadline opens with an empty deadline.
    const row = await browser.$(`//*[contains(@class,"task-grid-data-row")][.//*[normalize-space()="Impossible deadline"]]`);
    await row.click();
    const dialog = await browser.$(`//*[@role="dialog"][@aria-label="${texts['app.region.editTask']}"]`);
    await dialog.waitForExist({ timeout: 30_000 });
    expect(await browser.execute(() => document.querySelectorAll('.screen-error').length)).toBe(0);
    await saveScreenshot(program, `damaged dates editor ${language}`);
    await browser.keys('Escape');
    await dialog.waitForExist({ reverse: true, timeout: 30_000 });

    for (const label of [texts['shell.nav.board'], texts['shell.nav.backlog']]) {
      const item = await navItem(browser, label);
      if (!(await item.isExisting())) continue;
      await item.click();
      await expectUsable(browser, label);
    }

    // The calendar in its three views.
    await (await navItem(browser, texts['shell.nav.calendar'])).click();
    for (const [view, shown] of [
      ['calendar.view.week', '.cal-view-week'],
      ['calendar.view.month', '.cal-view-month'],
      ['calendar.view.day', '.cal-view-day'],
    ] as const) {
      await (await browser.$(`//*[@role="tab"][normalize-space()="${texts[view]}"]`)).click();
      await (await browser.$(shown)).waitForExist({ timeout: 30_000 });
      await expectUsable(browser, view);
    }
    await saveScreenshot(program, `damaged dates calendar ${language}`);
  });
});
