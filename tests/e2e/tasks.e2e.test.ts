// The main road in the real program, in English and in Persian: a task created on the new-task
// page, seen in the grid, dragged across the board with real pointer actions and into
// Blocked/Waiting through its sheet, edited in the dialog, completed, deleted from the grid and
// restored, and everything kept across a restart.
import { describe, expect, it } from 'vitest';
import type { ChainablePromiseElement } from 'webdriverio';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import { callHost, makeDataDirs, programSession, saveScreenshot, waitFor, type DataDirs, type Program } from './harness';
import { drag, NAV, openNav, select, taskRow, waitForDatabase, waitForTask } from './taskScreens';

const session = programSession();

const cardIn = (lane: string, id: string) => `[data-lane="${lane}"] .kb-card[data-id="${id}"]`;

interface Language {
  readonly locale: 'en' | 'fa';
  readonly texts: Readonly<Record<keyof typeof englishTexts, string>>;
  readonly title: string;
  readonly edited: string;
  readonly waitingOn: string;
}

const kLanguages: readonly Language[] = [
  {
    locale: 'en',
    texts: englishTexts,
    title: 'Write the quarterly report',
    edited: 'Write the quarterly report for March',
    waitingOn: "Sara's figures",
  },
  { locale: 'fa', texts: persianTexts, title: 'نوشتن گزارش فصلی', edited: 'نوشتن گزارش فصلی اسفند', waitingOn: 'ارقام سارا' },
];

/** Starts on fresh data in the given language. */
async function startIn(language: Language, dirs: DataDirs): Promise<Program> {
  let program = await session.start({ dirs });
  await waitForDatabase(program.browser);
  if (language.locale === 'fa') {
    await program.browser.execute(() => localStorage.setItem('qv-settings-boot', 'fa'));
    await session.stop({ keepData: true });
    program = await session.start({ dirs });
    await waitForDatabase(program.browser);
  }
  return program;
}

/** A key press on a kit button: after the drags' action chains the driver's clicks no longer reach its press handlers. */
async function pressByKey(browser: WebdriverIO.Browser, found: ChainablePromiseElement): Promise<void> {
  const button = await found;
  await button.waitForDisplayed({ timeout: 30_000 });
  await browser.execute((element) => element.focus(), button);
  await browser.keys('Enter');
}

describe.each(kLanguages)('the main road in $locale', (language) => {
  it('create a task, see it in the grid, drag it through Blocked, edit, complete, delete and restore it, and keep it all over a restart', async () => {
    const dirs = makeDataDirs();
    let program = await startIn(language, dirs);
    let { browser } = program;
    const { texts } = language;
    const shot = (name: string) => saveScreenshot(program, `tasks ${language.locale} ${name}`);
    expect(await browser.execute(() => document.documentElement.dir)).toBe(language.locale === 'fa' ? 'rtl' : 'ltr');

    // Created from the board: the new-task page starts in To do.
    await openNav(browser, NAV.board);
    await (await browser.$('.board')).waitForExist({ timeout: 30_000 });
    await (await browser.$('.shell-create')).click();
    const page = await browser.$(`//section[@aria-label="${texts['app.region.createTask']}"]`);
    await page.waitForExist({ timeout: 30_000 });
    await (await page.$('.task-form-title input')).setValue(language.title);
    await (await page.$('.task-form-page-actions .task-form-create')).click();
    await page.waitForExist({ reverse: true, timeout: 30_000 });
    const created = await waitFor(async () => (await select(browser, 'SELECT id, status FROM task'))[0], 'the new task');
    const id = String(created.id);
    await waitForTask(browser, id, 'the task placed in To do', (row) => row.status === 'todo');

    // The grid shows the task with its priority.
    await openNav(browser, NAV.tasks);
    const gridRow = await browser.$(`.task-grid-data-row[data-task-id="${id}"]`);
    await gridRow.waitForDisplayed({ timeout: 30_000 });
    const rowText = await browser.execute(
      (selector: string) => document.querySelector(selector)?.textContent ?? '',
      `.task-grid-data-row[data-task-id="${id}"]`,
    );
    expect(rowText).toContain(language.title);
    await shot('1 grid');

    // On the board: dragged from To do into In progress.
    await openNav(browser, NAV.board);
    await (await browser.$(cardIn('todo', id))).waitForDisplayed({ timeout: 30_000 });
    await drag(browser, cardIn('todo', id), '[data-lane="in_progress"] .kb-lane-body');
    await waitForTask(browser, id, 'the move to in progress', (row) => row.status === 'in_progress');
    await (await browser.$(cardIn('in_progress', id))).waitForDisplayed({ timeout: 30_000 });

    // Into Blocked/Waiting: the card stays until the sheet is answered.
    await drag(browser, cardIn('in_progress', id), '[data-lane="blocked"] .kb-lane-body');
    const input = await browser.$('.waiting-on-input');
    await input.waitForDisplayed({ timeout: 30_000 });
    expect(await browser.$(cardIn('in_progress', id)).isExisting()).toBe(true);
    await input.setValue(language.waitingOn);
    await shot('2 waiting-on sheet');
    await browser.keys('Enter');
    await waitForTask(browser, id, 'the move to blocked', (row) => row.status === 'blocked' && row.waiting_on === language.waitingOn);
    const blocked = await browser.$(cardIn('blocked', id));
    await blocked.waitForDisplayed({ timeout: 30_000 });
    expect(
      await browser.execute((selector: string) => document.querySelector(selector)?.textContent ?? '', cardIn('blocked', id)),
    ).toContain(language.waitingOn);
    await shot('3 blocked');

    // Edited in the dialog, opened from the card.
    await (await browser.$(`${cardIn('blocked', id)} .kb-card-body`)).click();
    const dialog = await browser.$(`//*[@role="dialog"][@aria-label="${texts['app.region.editTask']}"]`);
    await dialog.waitForExist({ timeout: 30_000 });
    const titleBox = await dialog.$('.task-form-title input');
    await titleBox.click();
    await browser.keys(['Control', 'a']);
    await browser.keys('Backspace');
    await titleBox.addValue(language.edited);
    await pressByKey(browser, dialog.$(`.//button[normalize-space()="${texts['taskForm.primaryCta.saveChanges']}"]`));
    await dialog.waitForExist({ reverse: true, timeout: 30_000 });
    await waitFor(
      async () => (await select(browser, 'SELECT title FROM task WHERE id = ?', [id]))[0]?.title === language.edited || undefined,
      'the edit',
    );
    await waitFor(
      async () =>
        (await browser.execute((selector: string) => document.querySelector(selector)?.textContent ?? '', cardIn('blocked', id))).includes(
          language.edited,
        ) || undefined,
      'the edited card',
    );

    // Completed: dropped into Done.
    await drag(browser, cardIn('blocked', id), '[data-lane="done"] .kb-lane-body');
    const done = await waitForTask(browser, id, 'the move to done', (row) => row.status === 'done' && row.completed_at !== null);
    expect(done.waiting_on).toBe(language.waitingOn);
    await (await browser.$(cardIn('done', id))).waitForDisplayed({ timeout: 30_000 });
    await shot('4 done');

    // Deleted from the grid's row menu, then restored from the undo notice. Two more rows, so that
    // the first row's menu has rows beneath it that could cover its entries.
    const [work] = await select(browser, 'SELECT workspace_id FROM task WHERE id = ?', [id]);
    await callHost(browser, 'write_atomic', {
      statements: ['9', 'a'].map((n) => ({
        sql: 'INSERT INTO task (id, title, created_at, workspace_id, status) VALUES (?, ?, ?, ?, ?)',
        params: [`00000000-0000-7000-8000-00000000000${n}`, `Row ${n}`, new Date().toISOString(), work?.workspace_id, 'done'],
      })),
    });
    await openNav(browser, NAV.tasks);
    const row = await browser.$(`.task-grid-data-row[data-task-id="${id}"]`);
    await row.waitForDisplayed({ timeout: 30_000 });
    await browser.waitUntil(async () => (await browser.$$('.task-grid-data-row').length) >= 3, { timeout: 30_000 });
    const firstRow = await browser.$('.task-grid-data-row');
    await firstRow.moveTo();
    await (await firstRow.$('.task-row-actions-trigger')).click();
    await (await browser.$('.task-row-actions-menu')).waitForDisplayed({ timeout: 30_000 });
    // Each entry is what a press at its centre reaches, not the cells of the row beneath.
    const reached = await browser.execute(() =>
      Array.from(document.querySelectorAll('.task-row-actions-menu [role="menuitem"]'))
        .map((item) => ({ item, box: item.getBoundingClientRect() }))
        // Only the entries drawn: the menu may hold one it does not show.
        .filter(({ box }) => box.width > 0 && box.height > 0)
        .map(({ item, box }) => item.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2))),
    );
    expect(reached.length).toBeGreaterThan(1);
    expect(reached).toEqual(reached.map(() => true));
    await saveScreenshot(program, `tasks ${language.locale} row menu`);
    await browser.keys('Escape');
    await (await browser.$('.task-row-actions-menu')).waitForExist({ reverse: true, timeout: 30_000 });
    await row.moveTo();
    await (await row.$('.task-row-actions-trigger')).click();
    const remove = await browser.$('.task-row-actions-menu .task-row-actions-item.is-danger');
    await remove.waitForDisplayed({ timeout: 30_000 });
    await remove.click();
    await waitForTask(browser, id, 'the delete', (task) => task.deleted_at !== null);
    await row.waitForExist({ reverse: true, timeout: 30_000 });
    const undo = await browser.$('.undo-toast-action');
    // The notice lasts five seconds: press Undo at once.
    await pressByKey(browser, undo);
    await waitForTask(browser, id, 'the restore', (task) => task.deleted_at === null);
    await (await browser.$(`.task-grid-data-row[data-task-id="${id}"]`)).waitForDisplayed({ timeout: 30_000 });
    await shot('5 restored');

    // Every change is stored: after a restart the task is done, restored, and waits on the same.
    await session.stop({ keepData: true });
    program = await session.start({ dirs });
    browser = program.browser;
    await waitForDatabase(browser);
    const kept = await taskRow(browser, id);
    expect(kept).toMatchObject({ status: 'done', waiting_on: language.waitingOn, deleted_at: null });
    expect((await select(browser, 'SELECT title FROM task WHERE id = ?', [id]))[0]?.title).toBe(language.edited);
    expect(kept.completed_at).toBe(done.completed_at);
    const ops = await select(browser, 'SELECT COUNT(*) AS n FROM outbox');
    expect(Number(ops[0]!.n)).toBeGreaterThanOrEqual(5);
    await openNav(browser, NAV.board);
    await (await browser.$(cardIn('done', id))).waitForDisplayed({ timeout: 30_000 });
    await saveScreenshot(program, `tasks ${language.locale} 6 after restart`);
  });
});
