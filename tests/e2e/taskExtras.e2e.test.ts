// A task's checklist and comments, the trash and a project's board in the real program, in
// English and in Persian: steps typed on the new-task page, reordered by keyboard and checked
// off in the editor; a comment posted, deleted and brought back; the task deleted and restored
// from the trash; a new project opened on its board.
import { describe, expect, it } from 'vitest';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import { callHost, makeDataDirs, programSession, saveScreenshot, waitFor, type Program } from './harness';

const session = programSession();

async function select(browser: WebdriverIO.Browser, sql: string, params: unknown[] = []): Promise<Record<string, unknown>[]> {
  const reply = (await callHost(browser, 'sqlite_select', { sql, params })) as { ok?: Record<string, unknown>[]; err?: string };
  if (reply.err !== undefined) throw new Error(reply.err);
  return reply.ok ?? [];
}

async function startIn(language: 'en' | 'fa'): Promise<Program> {
  const program = await session.start({ dirs: makeDataDirs() });
  const ready = async () => (await program.browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 30_000 });
  await ready();
  if (language === 'fa' && (await program.browser.execute(() => document.documentElement.lang)) !== 'fa') {
    await program.browser.execute(() => {
      localStorage.setItem('qv-settings-boot', 'fa');
      location.reload();
    });
    await waitFor(
      async () => (await program.browser.execute(() => document.documentElement.dir)) === 'rtl' || undefined,
      'a right-to-left page',
    );
    await ready();
  }
  return program;
}

const steps = (browser: WebdriverIO.Browser, taskId: string) =>
  select(browser, 'SELECT text, done FROM checklist_item WHERE task_id = ? AND deleted_at IS NULL ORDER BY order_key', [taskId]);

const cases = [
  {
    language: 'en',
    texts: englishTexts,
    title: 'Plan the trip',
    steps: ['Book flights', 'Pack', 'Get visas'],
    comment: 'Tickets at https://example.org/trip.',
    project: 'Travel',
  },
  {
    language: 'fa',
    texts: persianTexts,
    title: 'برنامه‌ی سفر',
    steps: ['خرید بلیت', 'بستن چمدان', 'گرفتن ویزا'],
    comment: 'بلیت‌ها در https://example.org/trip.',
    project: 'سفر',
  },
] as const;

describe.each(cases)('task extras in $language', ({ language, texts, title, steps: typed, comment, project }) => {
  it('keeps a checklist and comments, restores a deleted task from the trash and opens a project board', async () => {
    const program = await startIn(language);
    const { browser } = program;

    // Three steps typed on the new-task page, written by its save.
    await (await browser.$(`//button[contains(@class,"shell-nav-item")][normalize-space()="${texts['shell.nav.tasks']}"]`)).click();
    await (await browser.$('.shell-create')).click();
    const page = await browser.$(`//section[@aria-label="${texts['app.region.createTask']}"]`);
    await page.waitForExist({ timeout: 30_000 });
    await (await page.$('.task-form-title input')).setValue(title);
    const addBox = await page.$(`input[aria-label="${texts['checklist.add.ariaLabel']}"]`);
    for (const step of typed) {
      await addBox.setValue(step);
      await browser.keys('Enter');
    }
    await waitFor(async () => (await page.$$('.checklist-row').length) === 3 || undefined, 'three draft steps');
    await saveScreenshot(program, `checklist draft ${language}`);
    await (await page.$('.task-form-page-actions .task-form-create')).click();
    await page.waitForExist({ reverse: true, timeout: 30_000 });
    const taskId = String((await select(browser, 'SELECT id FROM task'))[0]?.id);
    expect((await steps(browser, taskId)).map((row) => row.text)).toEqual(typed);

    // In the editor: the last step moved up one place by keyboard, the first checked off.
    await (await browser.$(`//*[contains(@class,"task-grid-data-row")]//*[normalize-space()="${title}"]`)).click();
    const dialog = await browser.$(`//*[@role="dialog"][@aria-label="${texts['app.region.editTask']}"]`);
    await dialog.waitForExist({ timeout: 30_000 });
    await waitFor(async () => (await dialog.$$('.checklist-row').length) === 3 || undefined, 'the stored steps');
    const handles = await dialog.$$('.checklist-handle');
    await handles[2]!.click();
    // Each key waits for the drag's own state: picked up, then moved over the step above, then dropped.
    const dragged = () => browser.execute(() => document.querySelector<HTMLElement>('.checklist-row.is-dragging')?.style.transform ?? null);
    await browser.keys(' ');
    await waitFor(async () => (await dragged()) !== null || undefined, 'the step picked up');
    const before = await dragged();
    await browser.keys('ArrowUp');
    await waitFor(async () => (await dragged()) !== before || undefined, 'the step moved over the one above');
    await browser.keys(' ');
    await waitFor(
      async () => (await steps(browser, taskId)).map((row) => row.text).join('|') === [typed[0], typed[2], typed[1]].join('|') || undefined,
      'the step moved up',
    );
    await (await dialog.$(`input[aria-label="${texts['checklist.item.doneAriaLabel'].replace('{text}', typed[0])}"]`)).click();
    await waitFor(async () => (await steps(browser, taskId))[0]?.done === '1' || undefined, 'the first step done');
    await (await dialog.$('.task-section-count')).waitForExist({ timeout: 10_000 });
    expect(await (await dialog.$('.checklist-section .task-section-count')).getText()).toBe('1/3');

    // A comment posted, its address shown as a link without the full stop, deleted and undone.
    const composer = await dialog.$(`input[aria-label="${texts['comments.composer.placeholder']}"]`);
    await composer.setValue(comment);
    await browser.keys('Enter');
    const link = await dialog.$('.comment-body a');
    await link.waitForExist({ timeout: 30_000 });
    expect(await link.getAttribute('href')).toBe('https://example.org/trip');
    expect(await link.getAttribute('rel')).toBe('noopener noreferrer');
    await saveScreenshot(program, `checklist and comments ${language}`);
    await (await dialog.$(`button[aria-label="${texts['comments.item.delete']}"]`)).click();
    await waitFor(async () => (await dialog.$$('.comment-item').length) === 0 || undefined, 'the comment gone');
    // The notice lasts five seconds and lies outside the modal editor: pressed at once.
    const undo = await browser.$('.undo-toast-action');
    await undo.waitForExist({ timeout: 5_000 });
    await browser.execute((element) => (element as unknown as HTMLElement).click(), undo);
    await waitFor(
      async () => (await select(browser, 'SELECT body FROM comment WHERE deleted_at IS NULL')).length === 1 || undefined,
      'the comment back',
    );
    await (await dialog.$('.comment-item')).waitForExist({ timeout: 30_000 });

    // Deleted from the editor, found in the trash and restored.
    await (await dialog.$('.task-form-delete')).click();
    await dialog.waitForExist({ reverse: true, timeout: 30_000 });
    await (await browser.$('.shell-settings')).click();
    await (await browser.$(`//button[contains(@class,"settings-panel-entry")][normalize-space()="${texts['trash.title']}"]`)).click();
    const trash = await browser.$('.trash-page');
    await trash.waitForExist({ timeout: 30_000 });
    expect(await (await trash.$('.trash-note')).getText()).toBe(texts['trash.note']);
    await (await trash.$(`//*[contains(@class,"trash-row")]//*[normalize-space()="${title}"]`)).waitForExist({ timeout: 30_000 });
    await saveScreenshot(program, `trash ${language}`);
    await (await trash.$('.trash-restore')).click();
    await (await trash.$('.trash-empty')).waitForExist({ timeout: 30_000 });
    expect(await select(browser, 'SELECT deleted_at FROM task')).toEqual([{ deleted_at: null }]);
    await (await trash.$('.trash-back')).click();

    // A new project from the overview, opened on its board.
    await (await browser.$('.shell-projects-heading')).click();
    await (await browser.$('.project-grid-page')).waitForExist({ timeout: 30_000 });
    await (await browser.$(`//button[normalize-space()="${texts['projects.new']}"]`)).click();
    const form = await browser.$('.project-dialog');
    await form.waitForExist({ timeout: 30_000 });
    await (await form.$('.project-form-field input')).setValue(project);
    await saveScreenshot(program, `project form ${language}`);
    await (await form.$('.project-form-save')).click();
    await form.waitForExist({ reverse: true, timeout: 30_000 });
    const row = await browser.$(`//*[contains(@class,"project-grid-row")]//*[normalize-space()="${project}"]`);
    await row.waitForExist({ timeout: 30_000 });
    await saveScreenshot(program, `projects ${language}`);
    await row.click();
    await (await browser.$(`//h1[@id="project-page-title"][normalize-space()="${project}"]`)).waitForExist({ timeout: 30_000 });
    await (await browser.$('.project-tab-list')).waitForExist({ timeout: 30_000 });
    await saveScreenshot(program, `project board ${language}`);
  });
});
