// The task editor in the real program: a task made on the new-task page (with a project typed into
// the picker and a day picked from the calendar), edited in the dialog, and kept across a restart;
// the dialog over a task of 3,300 steps: its head and foot stay put while the body scrolls, the
// sections side by side on a wide window, the date boxes spelt in the locale's calendar, only the
// steps in view drawn; and the filter bar's calendar. In English and in Persian.
import { cpSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SqliteCommandAdapter } from '../../client/data/adapter';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import { BridgeHost } from '../../client/test-support/bridge';
import {
  callHost,
  makeDataDirs,
  pressKey,
  pressKeyThatLands,
  programSession,
  reloadInPersian,
  removeDataDirs,
  saveScreenshot,
  typeInto,
  waitFor,
  waitForEqual,
  type DataDirs,
  type Program,
} from './harness';
import { seedLongChecklist } from './seedTasks';
import { clickMiddle, typeTime } from './taskScreens';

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

    // Times typed as a user does on a new task for today: a click in the middle of the empty End
    // box puts the caret in its hour, and 0649 fills hour then minute.
    await (await browser.$('.shell-create')).click();
    const next = await browser.$(`//section[@aria-label="${texts['app.region.createTask']}"]`);
    await next.waitForExist({ timeout: 30_000 });
    const nextTitle = await next.$('.task-form-title input');
    await typeInto(browser, nextTitle, language === 'fa' ? 'بیدار شدن' : 'Wake up');
    await (await next.$(`.//*[contains(@class,"when-chips")]//button[normalize-space()="${texts['taskForm.when.today']}"]`)).click();
    await (await next.$('.when-times')).waitForExist({ timeout: 30_000 });
    const [start, end] = await next.$$('.when-times .ui-time-box');
    await typeTime(browser, end!, '06:49');
    // A half-typed start stays as typed, marked, when the box is left; its clear button empties it.
    await clickMiddle(browser, await start!.$('.ui-date-group').getElement());
    await pressKeyThatLands(browser, '1');
    await clickMiddle(browser, await nextTitle.getElement());
    const shownTimes = () =>
      browser.execute(() =>
        Array.from(document.querySelectorAll('.when-times .ui-date-group')).map((group) => {
          const shown = group.querySelector('.ui-date-shown');
          const text = shown === null ? (group.querySelector('.ui-date-input')?.textContent ?? '') : shown.textContent;
          // In the order of their names: the driver hands an object back with its keys sorted.
          return {
            marked: group.classList.contains('is-incomplete'),
            opaque: getComputedStyle(group.querySelector('.ui-date-input')!).opacity === '1',
            // The segments are isolated as a run left to right; the marks are not what a user reads.
            text: text?.replace(/[\u2066-\u2069]/g, ''),
          };
        }),
      );
    await waitForEqual(
      shownTimes,
      [
        { marked: true, opaque: true, text: '01:––' },
        { marked: false, opaque: true, text: '06:49' },
      ],
      'the half-typed start marked and the end typed',
    );
    await saveScreenshot(program, `typed times ${language}`);
    await (await start!.$('.ui-date-clear')).click();
    await waitForEqual(
      async () => (await shownTimes())[0],
      { marked: false, opaque: false, text: texts['taskForm.field.notSet'] },
      'the start empty',
    );
    await (await next.$('.task-form-page-actions .task-form-create')).click();
    await next.waitForExist({ reverse: true, timeout: 30_000 });
    const [woken] = await select(browser, 'SELECT start_instant, end_local_text FROM task WHERE end_local_text IS NOT NULL');
    expect(woken?.start_instant).toBeNull();
    expect(String(woken?.end_local_text).slice(11)).toBe('06:49');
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

const kSteps = 3300;
const kLongTitle = 'Move house';
// 16 December 2026 is 25 Azar 1405.
const kDeadline = '2026-12-16';
let longSeeded: DataDirs;
let longTaskId: string;

/** Where the dialog's parts are on screen, and what the body shows. */
const dialogView = (browser: WebdriverIO.Browser) =>
  browser.execute(() => {
    const place = (selector: string) => {
      const box = document.querySelector(selector)?.getBoundingClientRect();
      return box ? { x: Math.round(box.x), y: Math.round(box.y), width: Math.round(box.width) } : null;
    };
    const body = document.querySelector('.task-edit-dialog .task-form-body')!;
    const view = body.getBoundingClientRect();
    const rows = [...body.querySelectorAll('.checklist-row')];
    const seen = rows
      .filter((row) => {
        const box = row.getBoundingClientRect();
        return box.bottom > view.top && box.top < view.bottom;
      })
      .map((row) => row.querySelector('.checklist-text')?.textContent ?? '');
    return {
      close: place('.task-form-close'),
      save: place('.task-form-foot .btn-primary'),
      checklist: place('.task-edit-dialog .checklist-section'),
      comments: place('.task-edit-dialog .comments-section'),
      scrollTop: body.scrollTop,
      scrollHeight: body.scrollHeight,
      drawn: rows.length,
      seen,
    };
  });

async function scrollBodyTo(browser: WebdriverIO.Browser, top: number | 'end') {
  await browser.execute((y: number | 'end') => {
    const body = document.querySelector('.task-edit-dialog .task-form-body')!;
    body.scrollTop = y === 'end' ? body.scrollHeight : y;
  }, top);
  await waitFor(async () => ((await dialogView(browser)).seen.length > 0 ? true : undefined), 'the steps in view drawn');
}

const dayBoxText = (browser: WebdriverIO.Browser, selector: string) =>
  browser.execute((s: string) => document.querySelector(`${s} .ui-date-shown`)?.textContent ?? null, selector);

const longCases = [
  { language: 'en', texts: englishTexts, deadline: 'Dec 16, 2026', calendarMonth: /\w+ \d{4}/ },
  {
    language: 'fa',
    texts: persianTexts,
    deadline: '25 آذر 1405',
    calendarMonth: /(فروردین|اردیبهشت|خرداد|تیر|مرداد|شهریور|مهر|آبان|آذر|دی|بهمن|اسفند)/,
  },
] as const;

// Seeded once for both languages; each starts on its own copy.
describe('the edit dialog over a long checklist', () => {
  beforeAll(async () => {
    longSeeded = makeDataDirs();
    const host = new BridgeHost(`${longSeeded.XDG_DATA_HOME}/com.quorvane.desktop`);
    longTaskId = await seedLongChecklist(new SqliteCommandAdapter((command, args) => host.call(command, args)), {
      title: kLongTitle,
      steps: kSteps,
      deadline: kDeadline,
    });
    await host.close({ keepData: true });
  }, 600_000);

  afterAll(() => removeDataDirs(longSeeded));

  describe.each(longCases)('the edit dialog over a long checklist in $language', ({ language, texts, deadline, calendarMonth }) => {
    it('keeps its head and foot in place, lays the sections side by side and draws only the steps in view', async () => {
      const dirs = makeDataDirs();
      cpSync(longSeeded.root, dirs.root, { recursive: true });
      const program = await startIn(language, dirs);
      const { browser } = program;
      await browser.setWindowSize(1280, 800);
      await waitFor(async () => (await browser.execute(() => window.innerWidth)) >= 1200 || undefined, 'a wide window');

      await openTasks(browser, texts['shell.nav.tasks']);
      await (await browser.$(`//*[contains(@class,"task-grid-data-row")]${byText(kLongTitle)}`)).click();
      const dialog = await browser.$(`//*[@role="dialog"][@aria-label="${texts['app.region.editTask']}"]`);
      await dialog.waitForExist({ timeout: 30_000 });
      await waitFor(async () => ((await dialogView(browser)).drawn > 0 ? true : undefined), 'the steps');

      // The date boxes in the locale's day, month and year, or their placeholders.
      expect(await dayBoxText(browser, '.task-form-deadline')).toBe(deadline);
      expect(await dayBoxText(browser, '.when-date')).toBe(texts['taskForm.when.pickDate']);
      await saveScreenshot(program, `edit dialog long checklist ${language}`);

      // Far fewer rows than steps are drawn; head and foot stay where they are while the body scrolls.
      const top = await dialogView(browser);
      expect(top.drawn).toBeLessThan(200);
      expect(top.seen[0]).toBe('Step 1');
      await scrollBodyTo(browser, 3000);
      const scrolled = await dialogView(browser);
      expect(scrolled.scrollTop).toBeGreaterThan(2000);
      expect(scrolled.close).toEqual(top.close);
      expect(scrolled.save).toEqual(top.save);
      expect(scrolled.seen).not.toContain('Step 1');

      // The last step is reached by scrolling.
      await scrollBodyTo(browser, 'end');
      await waitFor(async () => ((await dialogView(browser)).seen.includes(`Step ${kSteps}`) ? true : undefined), 'the last step in view');
      const end = await dialogView(browser);
      expect(end.drawn).toBeLessThan(200);
      expect(end.save).toEqual(top.save);

      // Two columns at 1280 px: the checklist and the comments side by side, at the same height.
      await scrollBodyTo(browser, 0);
      const wide = await dialogView(browser);
      expect(wide.checklist!.y).toBe(wide.comments!.y);
      const [first, second] = language === 'fa' ? [wide.comments!, wide.checklist!] : [wide.checklist!, wide.comments!];
      expect(first.x + first.width).toBeLessThanOrEqual(second.x);

      // A focused step stays drawn while it is scrolled away, and keeps its keyboard move.
      await browser.execute(() => document.querySelector<HTMLElement>('.task-edit-dialog .checklist-handle')!.focus());
      await scrollBodyTo(browser, 'end');
      expect(
        await browser.execute(() => document.activeElement?.closest('.checklist-row')?.querySelector('.checklist-text')?.textContent),
      ).toBe('Step 1');
      await scrollBodyTo(browser, 0);
      // Each key waits for the drag's own state: picked up, moved over the next step, dropped.
      const dragged = () =>
        browser.execute(() => document.querySelector<HTMLElement>('.checklist-row.is-dragging')?.style.transform ?? null);
      await pressKey(browser, ' ');
      await waitFor(async () => (await dragged()) !== null || undefined, 'the step picked up');
      const before = await dragged();
      await pressKey(browser, 'ArrowDown');
      await waitFor(async () => (await dragged()) !== before || undefined, 'the step moved over the next one');
      // Over the next step, that step makes way: its own row shifts up by the moved one's place.
      await waitFor(
        async () =>
          (await browser.execute(() => {
            const next = [...document.querySelectorAll<HTMLElement>('.task-edit-dialog .checklist-row')].find(
              (row) => row.querySelector('.checklist-text')?.textContent === 'Step 2',
            );
            return /translate3d\(0px, -[1-9]/.test(next?.style.transform ?? '');
          })) || undefined,
        'the next step making way',
      );
      await pressKey(browser, ' ');
      await waitForEqual(
        async () =>
          (
            await select(browser, 'SELECT text FROM checklist_item WHERE task_id = ? AND deleted_at IS NULL ORDER BY order_key LIMIT 3', [
              longTaskId,
            ])
          ).map((row) => row.text),
        ['Step 2', 'Step 1', 'Step 3'],
        'the first step moved down one',
      );

      // Below 768 px one column: the comments under the checklist.
      await browser.setWindowSize(700, 800);
      await waitFor(async () => (await browser.execute(() => window.innerWidth < 768)) || undefined, 'a narrow window');
      const narrow = await dialogView(browser);
      expect(narrow.comments!.x).toBe(narrow.checklist!.x);
      expect(narrow.comments!.width).toBe(narrow.checklist!.width);

      // Cleared, the deadline says so.
      await browser.setWindowSize(1280, 800);
      await waitFor(async () => (await browser.execute(() => window.innerWidth)) >= 1200 || undefined, 'a wide window');
      await (await dialog.$('.task-form-deadline .ui-date-clear')).click();
      await waitFor(
        async () => ((await dayBoxText(browser, '.task-form-deadline')) === texts['taskForm.field.notSet'] ? true : undefined),
        'the deadline placeholder',
      );
      await (await dialog.$('.task-form-close')).click();
      await dialog.waitForExist({ reverse: true, timeout: 30_000 });

      // The filter bar's day boxes open the calendar, in the page's calendar.
      await (
        await browser.$(`//button[contains(@class,"task-filter-chip-button")][normalize-space()="${texts['tasks.filter.when']}"]`)
      ).click();
      await (await browser.$('.task-filter-day .ui-date-open')).click();
      const heading = await browser.$('.ui-calendar-heading');
      await heading.waitForExist({ timeout: 30_000 });
      expect(await heading.getText()).toMatch(calendarMonth);
      await saveScreenshot(program, `filter bar calendar ${language}`);
    });
  });
});
