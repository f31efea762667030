// Two real programs with their own data folders, signed in to one account on the test identity
// provider and against one test sync server: each edits tasks in its own window, both sync, and
// both databases end with the same values field by field. The sync indicator's states on the way,
// pending, synced and a failed cycle (the server's fault switch), in English and in Persian.
import { describe, expect, it } from 'vitest';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import { callHost, programSession, reloadInPersian, saveScreenshot, startProgram, stopProgram, waitFor, type Program } from './harness';
import { dirsWithBrowser, signIn, testServersPerFile } from './signInSupport';
import { createTask, openTasks } from './taskScreens';

const session = programSession();

const servers = testServersPerFile();

type Texts = Readonly<Record<keyof typeof englishTexts, string>>;

async function select(program: Program, sql: string, params: unknown[] = []): Promise<Record<string, unknown>[]> {
  const reply = (await callHost(program.browser, 'sqlite_select', { sql, params })) as { ok?: Record<string, unknown>[]; err?: string };
  if (reply.err !== undefined) throw new Error(reply.err);
  return reply.ok ?? [];
}

async function ready(program: Program): Promise<void> {
  await (await program.browser.$('#app-ready[data-database="ready"][data-auth="signed-in"]')).waitForExist({ timeout: 30_000 });
}

/** A reload starts the scheduler again, whose first act is a whole cycle: push, then pull. */
async function nextCycle(program: Program): Promise<void> {
  await program.browser.refresh();
  await ready(program);
}

async function indicatorState(program: Program, state: string): Promise<void> {
  await (await program.browser.$(`button[data-sync-state="${state}"]`)).waitForExist({ timeout: 30_000 });
}

async function outboxEmpty(program: Program): Promise<void> {
  await waitFor(async () => (await select(program, 'SELECT COUNT(*) AS n FROM outbox'))[0]?.n === 0 || undefined, 'an empty outbox');
}

/** Opens the task in the edit dialog, types over the title or the notes as a user does, and saves. */
async function editTask(program: Program, texts: Texts, title: string, edit: { title?: string; notes?: string }): Promise<void> {
  const { browser } = program;
  await openTasks(program, texts);
  const row = await browser.$(`//*[contains(@class,"task-grid-data-row")]//*[normalize-space()="${title}"]`);
  await row.waitForExist({ timeout: 30_000 });
  await row.click();
  const dialog = await browser.$(`//*[@role="dialog"][@aria-label="${texts['app.region.editTask']}"]`);
  await dialog.waitForExist({ timeout: 30_000 });
  for (const [selector, value] of [
    ['.task-form-title input', edit.title],
    ['.task-form-notes textarea', edit.notes],
  ] as const) {
    if (value === undefined) continue;
    const box = await dialog.$(selector);
    await box.click();
    await browser.keys(['Control', 'a']);
    await browser.keys('Backspace');
    await box.addValue(value);
  }
  await (await dialog.$(`.//button[normalize-space()="${texts['taskForm.primaryCta.saveChanges']}"]`)).click();
  await dialog.waitForExist({ reverse: true, timeout: 30_000 });
}

const kTaskFields =
  'SELECT id, workspace_id, project_id, title, description, status, priority, planned_date, deadline, deleted_at FROM task ORDER BY id';

async function startSignedIn(): Promise<Program> {
  const program = await startProgram(session.x.display, { dirs: dirsWithBrowser(), keyring: true });
  await (await program.browser.$('[data-sync-state="sign-in"]')).waitForExist({ timeout: 30_000 });
  await signIn(program, servers.idp);
  return program;
}

/** Runs `body` with the programs it starts; on a failure each leaves a picture, and all are stopped. */
async function withPrograms(name: string, body: (start: () => Promise<Program>) => Promise<void>): Promise<void> {
  const programs: Program[] = [];
  try {
    await body(async () => {
      const program = await startSignedIn();
      programs.push(program);
      return program;
    });
  } catch (error) {
    for (const [n, program] of programs.entries()) await saveScreenshot(program, `${name} failed (${n + 1})`);
    throw error;
  } finally {
    for (const program of programs) await stopProgram(program);
  }
}

describe('two programs of one account', () => {
  it('converge field by field after edits of different fields and of one field on both', async () => {
    await withPrograms('convergence', async (start) => {
      const a = await start();
      const b = await start();
      expect(servers.sync.state.accounts.get('alice')?.devices.size).toBe(2);

      const texts = englishTexts;
      await createTask(a, texts, 'Plan the trip');
      await createTask(a, texts, 'Book the tickets');
      await outboxEmpty(a);
      await nextCycle(b);
      await waitFor(async () => (await select(b, 'SELECT COUNT(*) AS n FROM task'))[0]?.n === 2 || undefined, 'the tasks on B');

      // Different fields of one task, one on each side; one field of the other task on both, B later.
      await editTask(a, texts, 'Plan the trip', { title: 'Plan the trip to Yazd' });
      await editTask(b, texts, 'Plan the trip', { notes: 'Trains leave at eight.' });
      await editTask(a, texts, 'Book the tickets', { title: 'Book the tickets on A' });
      await outboxEmpty(a);
      await editTask(b, texts, 'Book the tickets', { title: 'Book the tickets on B' });
      await outboxEmpty(b);
      await nextCycle(a);
      await nextCycle(b);

      // The reload's cycle runs on after the page is ready: wait for both to hold the same rows.
      const onA = await waitFor(async () => {
        const [rowsA, rowsB] = [await select(a, kTaskFields), await select(b, kTaskFields)];
        return JSON.stringify(rowsA) === JSON.stringify(rowsB) ? rowsA : undefined;
      }, 'both programs to hold the same tasks');
      expect(await select(b, kTaskFields)).toEqual(onA);
      expect(onA.map((row) => [row.title, row.description])).toEqual(
        expect.arrayContaining([
          ['Plan the trip to Yazd', 'Trains leave at eight.'],
          ['Book the tickets on B', null],
        ]),
      );
      // Each change reached the server once.
      expect(new Set(servers.sync.state.appliedOps).size).toBe(servers.sync.state.appliedOps.length);
      await indicatorState(a, 'synced');
      await indicatorState(b, 'synced');
      await openTasks(a, texts);
      await openTasks(b, texts);
      await saveScreenshot(a, 'two programs converged (A)');
      await saveScreenshot(b, 'two programs converged (B)');

      // B switches to Persian; its restart's cycle sends the setting.
      await (await b.browser.$('.shell-settings')).click();
      await (await b.browser.$('.language-switcher .ui-select-button')).click();
      await (await b.browser.$('//*[@role="option"][normalize-space()="فارسی"]')).click();
      await (await b.browser.$(`//*[@role="dialog"]//button[normalize-space()="${texts['languageSwitcher.confirm.restartNow']}"]`)).click();
      await waitFor(async () => (await b.browser.execute(() => document.documentElement.dir)) === 'rtl' || undefined, 'B in Persian');
      await ready(b);
      await outboxEmpty(b);

      // A's access token expires at the server. A's next cycle is refused, renews the token once
      // and pulls B's language, which A's next start shows: this page keeps its own language.
      const issued = servers.idp.accessTokens.length;
      const expired = await servers.idp.expireAccessTokens('alice');
      for (const token of expired) servers.sync.revokeToken(token);
      await nextCycle(a);
      const bootLocale = () => a.browser.execute(() => localStorage.getItem('qv-settings-boot'));
      await waitFor(async () => (await bootLocale()) === 'fa' || undefined, "A's boot locale to follow B's language");
      // Only a pull the server took brings B's setting: it took the renewed token.
      expect(servers.idp.accessTokens.length).toBeGreaterThan(issued);
      expect(await a.browser.$('#app-ready').getAttribute('data-auth')).toBe('signed-in');
      expect(await a.browser.execute(() => document.documentElement.dir)).toBe('ltr');
      await indicatorState(a, 'synced');
      await nextCycle(a);
      expect(await a.browser.execute(() => document.documentElement.dir)).toBe('rtl');
    });
    // Two programs, each signed in, restarted several times.
  }, 300_000);
});

const languages = [
  { language: 'en', texts: englishTexts },
  { language: 'fa', texts: persianTexts },
] as const;

describe('the sync indicator of a signed-in program', () => {
  it('shows pending, synced and a failed cycle, in English and in Persian', async () => {
    await withPrograms('indicator', async (start) => {
      const program = await start();
      for (const { language, texts } of languages) {
        if (language === 'fa') {
          await reloadInPersian(program.browser);
          await ready(program);
        }
        const label = async (state: string) => program.browser.$(`button[data-sync-state="${state}"]`).getAttribute('aria-label');

        await indicatorState(program, 'synced');
        expect(await label('synced')).toBe(texts['syncIndicator.synced.desktop']);
        await saveScreenshot(program, `sync indicator synced (${language})`);

        // The push waits on the server: the change shows as pending until it has gone.
        servers.sync.faults.delayNext(6000, { path: '/sync/push' });
        await createTask(program, texts, `Pending ${language}`);
        await indicatorState(program, 'pending');
        expect(await label('pending')).toBe(texts['syncIndicator.pending.desktop'].replace('{N}', '1'));
        await saveScreenshot(program, `sync indicator pending (${language})`);
        await indicatorState(program, 'synced');

        // The server fails every push for a while: the cycle ends in an error, the change stays queued.
        servers.sync.faults.serverErrorNext({ path: '/sync/push', count: 20 }, 503);
        await createTask(program, texts, `Failing ${language}`);
        await nextCycle(program);
        await indicatorState(program, 'sync-error');
        expect(await label('sync-error')).toBe(texts['syncIndicator.error.desktop']);
        expect((await select(program, 'SELECT COUNT(*) AS n FROM outbox'))[0]?.n).toBe(1);
        await saveScreenshot(program, `sync indicator error (${language})`);

        servers.sync.faults.clear();
        await nextCycle(program);
        await indicatorState(program, 'synced');
        await outboxEmpty(program);
      }
    });
  });
});
