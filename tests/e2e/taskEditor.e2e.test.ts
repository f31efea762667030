// The task editor in the real program: a task made on the new-task page (with a project typed into
// the picker and a day picked from the calendar), edited in the dialog, and kept across a restart,
// in English and in Persian.
import { describe, expect, it } from 'vitest';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import { callHost, makeDataDirs, programSession, reloadInPersian, saveScreenshot, waitFor, type Program } from './harness';

const session = programSession();

async function select(browser: WebdriverIO.Browser, sql: string, params: unknown[] = []): Promise<Record<string, unknown>[]> {
  const reply = (await callHost(browser, 'sqlite_select', { sql, params })) as { ok?: Record<string, unknown>[]; err?: string };
  if (reply.err !== undefined) throw new Error(reply.err);
  return reply.ok ?? [];
}

async function waitForDatabase(browser: WebdriverIO.Browser): Promise<void> {
  await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 30_000 });
}

async function startIn(language: 'en' | 'fa', dirs = makeDataDirs()): Promise<Program> {
  const program = await session.start({ dirs });
  await waitForDatabase(program.browser);
  if (language === 'fa' && (await program.browser.execute(() => document.documentElement.lang)) !== 'fa') {
    await reloadInPersian(program.browser);
    await waitForDatabase(program.browser);
  }
  return program;
}

const byText = (text: string) => `//*[normalize-space()="${text}"]`;

/** The tasks view: the desktop shows no create button on Today. */
async function openTasks(browser: WebdriverIO.Browser, label: string): Promise<void> {
  await (await browser.$(`//button[contains(@class,"shell-nav-item")][normalize-space()="${label}"]`)).click();
  await (await browser.$('.task-grid-screen, .task-list-empty')).waitForExist({ timeout: 30_000 });
}

const cases = [
  {
    language: 'en',
    texts: englishTexts,
    title: 'Renew the passport',
    edited: 'Renew the passport this week',
    project: 'Paperwork',
    calendar: 'gregory',
  },
  {
    language: 'fa',
    texts: persianTexts,
    title: 'تمدید گذرنامه',
    edited: 'تمدید گذرنامه این هفته',
    project: 'کارهای اداری',
    calendar: 'persian',
  },
] as const;

describe.each(cases)('the task editor in $language', ({ language, texts, title, edited, project, calendar }) => {
  it('creates a task on the new-task page, edits it in the dialog, and keeps the edit over a restart', async () => {
    const dirs = makeDataDirs();
    let program = await startIn(language, dirs);
    let { browser } = program;

    await openTasks(browser, texts['shell.nav.tasks']);
    await (await browser.$('.shell-create')).click();
    const page = await browser.$(`//section[@aria-label="${texts['app.region.createTask']}"]`);
    await page.waitForExist({ timeout: 30_000 });
    expect(await (await browser.$('.shell-head')).isExisting()).toBe(false);

    await (await page.$('.task-form-title input')).setValue(title);
    const projectBox = await page.$('.project-picker input');
    await projectBox.click();
    await projectBox.setValue(project);
    await browser.keys('Enter');
    await waitFor(async () => (await select(browser, 'SELECT name FROM project')).length === 1 || undefined, 'the typed project');

    // The day from the calendar: the 15th of the month shown, in the page's calendar.
    await (await page.$('.when-date .ui-date-open')).click();
    const fifteenth = await browser.$(`//*[contains(@class,"ui-calendar-cell") and not(@data-outside-month) and normalize-space()="15"]`);
    await fifteenth.waitForExist({ timeout: 30_000 });
    const heading = await (await browser.$('.ui-calendar-heading')).getText();
    await fifteenth.click();
    await (await page.$('.when-times')).waitForExist({ timeout: 30_000 });
    await saveScreenshot(program, `new task page ${language}`);

    await (await page.$('.task-form-page-actions .task-form-create')).click();
    await page.waitForExist({ reverse: true, timeout: 30_000 });
    const [row] = await select(
      browser,
      'SELECT t.id, t.title, t.status, t.planned_date, p.name AS project FROM task t LEFT JOIN project p ON p.id = t.project_id',
    );
    expect(row).toMatchObject({ title, status: 'backlog', project });
    // The stored day is the 15th of the month in the page's calendar: Persian in Persian.
    const shownDay = await browser.execute(
      (day: string, cal: string) => {
        const [y, m, d] = day.split('-').map(Number);
        return new Intl.DateTimeFormat('en-u-nu-latn', { calendar: cal, day: 'numeric' }).format(new Date(y!, m! - 1, d, 12));
      },
      String(row?.planned_date),
      calendar,
    );
    expect(shownDay).toBe('15');
    if (language === 'fa') {
      const persianMonths = ['فروردین', 'اردیبهشت', 'خرداد', 'تیر', 'مرداد', 'شهریور', 'مهر', 'آبان', 'آذر', 'دی', 'بهمن', 'اسفند'];
      expect(persianMonths.some((month) => heading.includes(month))).toBe(true);
    }

    // The task in the grid, opened into the edit dialog.
    const gridRow = await browser.$(`//*[contains(@class,"task-grid-data-row")]${byText(title)}`);
    await gridRow.waitForExist({ timeout: 30_000 });
    await gridRow.click();
    const dialog = await browser.$(`//*[@role="dialog"][@aria-label="${texts['app.region.editTask']}"]`);
    await dialog.waitForExist({ timeout: 30_000 });
    expect(await dialog.getAttribute('aria-modal')).toBe('true');
    const titleBox = await dialog.$('.task-form-title input');
    // Typed as a user does: select the old title and type over it.
    await titleBox.click();
    await browser.keys(['Control', 'a']);
    await browser.keys('Backspace');
    await titleBox.addValue(edited);
    await saveScreenshot(program, `edit dialog ${language}`);
    await (await dialog.$(`.//button[normalize-space()="${texts['taskForm.primaryCta.saveChanges']}"]`)).click();
    await dialog.waitForExist({ reverse: true, timeout: 30_000 });
    expect((await select(browser, 'SELECT title FROM task'))[0]).toEqual({ title: edited });

    await session.stop({ keepData: true });
    program = await startIn(language, dirs);
    browser = program.browser;
    expect(await browser.execute(() => document.documentElement.dir)).toBe(language === 'fa' ? 'rtl' : 'ltr');
    await openTasks(browser, texts['shell.nav.tasks']);
    await (
      await browser.$(`//*[contains(@class,"task-grid-data-row")]//*[normalize-space()="${edited}"]`)
    ).waitForExist({ timeout: 30_000 });
    expect(await select(browser, 'SELECT COUNT(*) AS n FROM task')).toEqual([{ n: 1 }]);
    await saveScreenshot(program, `after restart ${language}`);

    // The profile menu drops down from its pill as a modal dialog; Escape closes it.
    await (await browser.$('.profile-pill')).click();
    const menu = await browser.$('.profile-menu [role="dialog"]');
    await menu.waitForExist({ timeout: 30_000 });
    expect(await menu.getAttribute('aria-modal')).toBe('true');
    await saveScreenshot(program, `profile menu ${language}`);
    await browser.keys('Escape');
    await menu.waitForExist({ reverse: true, timeout: 30_000 });
  });
});

describe.each(cases)('the new-task page on a phone in $language', ({ language, texts, title }) => {
  it('covers the window, with its create button at the bottom, and creates the task', async () => {
    const program = await startIn(language);
    const { browser } = program;
    await browser.setWindowSize(400, 780);
    await waitFor(async () => (await browser.execute(() => window.innerWidth < 768)) || undefined, 'a narrow page');

    // The profile switcher is a bottom sheet on the phone, modal like every sheet of the shell.
    await (await browser.$('.profile-pill')).click();
    const sheet = await browser.$('.profile-menu [role="dialog"]');
    await sheet.waitForExist({ timeout: 30_000 });
    expect(await sheet.getAttribute('aria-modal')).toBe('true');
    await saveScreenshot(program, `profile sheet phone ${language}`);
    await browser.keys('Escape');
    await sheet.waitForExist({ reverse: true, timeout: 30_000 });

    await (await browser.$('.shell-create')).click();
    const page = await browser.$(`//section[@aria-label="${texts['app.region.createTask']}"]`);
    await page.waitForExist({ timeout: 30_000 });
    const covers = await browser.execute(() => {
      const rect = document.querySelector('.new-task-page')!.getBoundingClientRect();
      return rect.top === 0 && rect.left === 0 && rect.width === window.innerWidth && rect.height === window.innerHeight;
    });
    expect(covers).toBe(true);
    // The page opens on its title box.
    expect(await browser.execute(() => document.activeElement?.closest('.task-form-title') !== null)).toBe(true);
    await (await page.$('.task-form-title input')).addValue(title);
    await saveScreenshot(program, `new task page phone ${language}`);
    await (await browser.$('.task-form-phone-foot .task-form-create')).click();
    await page.waitForExist({ reverse: true, timeout: 30_000 });
    expect(await select(browser, 'SELECT title, status FROM task')).toEqual([{ title, status: 'backlog' }]);

    // From the phone list the task opens in the dialog, which covers the window too.
    await (await browser.$(`//button[contains(@class,"shell-nav-item")][normalize-space()="${texts['shell.nav.tasks']}"]`)).click();
    await (await browser.$(`//*[contains(@class,"task-row")]//*[normalize-space()="${title}"]`)).click();
    const dialog = await browser.$(`//*[@role="dialog"][@aria-label="${texts['app.region.editTask']}"]`);
    await dialog.waitForExist({ timeout: 30_000 });
    const fills = await browser.execute(() => {
      const rect = document.querySelector('.task-edit-dialog')!.getBoundingClientRect();
      return rect.width === window.innerWidth && rect.height === window.innerHeight;
    });
    expect(fills).toBe(true);
    await saveScreenshot(program, `edit dialog phone ${language}`);
    await browser.keys('Escape');
    await dialog.waitForExist({ reverse: true, timeout: 30_000 });
  });
});
