// A second account signed in on one computer, in the real program against the test identity
// provider and the test sync server: before anything syncs the user is asked, and either the
// device is emptied and resynced as the new account, or the sign-in is cancelled and the device
// and both accounts stay as they were.
import { expect, it } from 'vitest';
import type { ChainablePromiseElement } from 'webdriverio';
import { CLIENT_ID, displayNameOf } from '../../tools/identity-provider/provider';
import type { SyncServer } from '../../tools/sync-server/server';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import { createTask as createTaskOn, openTestDevice, workId } from '../../client/test-support/testDevices';
import { callHost, programSession, reloadInPersian, saveScreenshot, waitFor, type Program } from './harness';
import { answerSignIn, authState, dirsWithBrowser, signIn, testServersPerFile } from './signInSupport';
import { createTask, select } from './taskScreens';

const session = programSession();
const servers = testServersPerFile();

type Texts = Readonly<Record<keyof typeof englishTexts, string>>;

function serverRows(sync: SyncServer, subject: string, entityType: string): string[] {
  return [...sync.account(subject).entities.values()]
    .filter((entity) => entity.entityType === entityType)
    .map((entity) => `${entity.entityId} ${String(entity.fields.get(entityType === 'task' ? 'title' : 'name')?.value)}`)
    .sort();
}

async function deviceRows(program: Program, entityType: 'task' | 'workspace'): Promise<string[]> {
  const column = entityType === 'task' ? 'title' : 'name';
  const live = entityType === 'task' ? ' WHERE deleted_at IS NULL' : '';
  const rows = await select(program.browser, `SELECT id, ${column} AS label FROM ${entityType}${live}`);
  return rows.map((row) => `${String(row.id)} ${String(row.label)}`).sort();
}

async function outboxCount(program: Program): Promise<number> {
  return Number((await select(program.browser, 'SELECT COUNT(*) AS n FROM outbox'))[0]?.n);
}

async function storedUserCount(program: Program): Promise<unknown> {
  return callHost(program.browser, 'secure_storage_get', { account: `user:${servers.idp.issuer}:${CLIENT_ID}.count` });
}

/** Signs in with the provider's next account and waits for the question about the other one. */
async function askedAboutOtherAccount(
  program: Program,
  texts: Texts,
  unsent: number,
  next = 'bob',
  onComputer: string | null = 'alice',
): Promise<ChainablePromiseElement> {
  await answerSignIn(program, servers.idp);
  const dialog = await program.browser.$('.other-account');
  await dialog.waitForExist({ timeout: 30_000 });
  const text = await dialog.getText();
  expect(text).toContain(texts['auth.otherAccount.title']);
  expect(text).toContain(texts['auth.otherAccount.unsent.other'].replace('{N}', String(unsent)));
  // The whole dialog is on screen, and the safe answer has the focus.
  const box = await program.browser.execute(() => {
    const rect = document.querySelector('.other-account')!.getBoundingClientRect();
    return { top: rect.top, bottom: rect.bottom, left: rect.left, right: rect.right, focused: document.activeElement?.textContent ?? '' };
  });
  expect(box.top).toBeGreaterThan(0);
  expect(box.bottom).toBeLessThan(800);
  expect(box.left).toBeGreaterThan(0);
  expect(box.right).toBeLessThan(1280);
  expect(box.focused).toBe(texts['auth.otherAccount.cancel']);
  // Both accounts named, and the indicator tells what the sign-in waits for.
  const names = await (await dialog.$('.other-account-names')).getText();
  expect(names).toContain(texts['auth.otherAccount.signingInAs'].replace('{name}', `\u2068${displayNameOf(next)}\u2069`));
  const belongs = texts['auth.otherAccount.belongsTo'];
  if (onComputer === null) expect(names).not.toContain(belongs.slice(0, belongs.indexOf('{name}')).trim());
  else expect(names).toContain(belongs.replace('{name}', `\u2068${displayNameOf(onComputer)}\u2069`));
  const indicator = await program.browser.$('[data-sync-state="awaiting-answer"]');
  expect(await indicator.getAttribute('aria-label')).toBe(texts['syncIndicator.awaitingAnswer.desktop']);
  return dialog;
}

async function answer(program: Program, dialog: ChainablePromiseElement, label: string): Promise<void> {
  await (await dialog.$(`.//button[normalize-space()="${label}"]`)).click();
  await dialog.waitForExist({ reverse: true, timeout: 30_000 });
}

it('asks when another account signs in on a computer that never recorded its account: cancel leaves everything as it was, going on leaves exactly the new account on the device', async () => {
  const { idp, sync } = servers;
  // Bob's own data, from another computer of his.
  sync.addToken('bob-laptop', 'bob');
  const laptop = await openTestDevice(sync, 'bob-laptop');
  try {
    for (const title of ['Bob: plan the trip', 'Bob: call the bank']) await createTaskOn(laptop, await workId(laptop), { title });
    await laptop.client.pushNow();
  } finally {
    await laptop.db.close();
  }
  const bobTasks = serverRows(sync, 'bob', 'task');
  const bobWorkspaces = serverRows(sync, 'bob', 'workspace');
  expect(bobTasks).toHaveLength(2);

  // Alice signs in on this computer, and one task of hers reaches her account.
  const program = await session.start({ dirs: dirsWithBrowser(), keyring: true });
  await signIn(program, idp);
  await createTask(program, englishTexts, 'Alice: sent');
  await waitFor(() => serverRows(sync, 'alice', 'task').length === 1 || undefined, "alice's task on the server");
  await waitFor(async () => (await outboxCount(program)) === 0 || undefined, 'an empty outbox');

  // Her grant ends while she makes two more: they are never sent, and the page is signed out.
  await idp.revokeGrants('alice');
  for (const token of await idp.expireAccessTokens('alice')) sync.revokeToken(token);
  await createTask(program, englishTexts, 'Alice: unsent 1');
  await createTask(program, englishTexts, 'Alice: unsent 2');
  await waitFor(async () => ((await authState(program)) === 'signed-out' ? true : undefined), 'the page to be signed out');
  const unsent = await outboxCount(program);
  expect(unsent).toBeGreaterThanOrEqual(2);
  // A database an older version registered: it synced, but never recorded for which account.
  await callHost(program.browser, 'sqlite_execute', {
    sql: "DELETE FROM _sync_marker WHERE name IN ('signed_in_subject', 'signed_in_name')",
    params: [],
  });
  const aliceLog = sync.account('alice').log.length;
  const aliceTasks = serverRows(sync, 'alice', 'task');
  const deviceTasks = await deviceRows(program, 'task');
  expect(deviceTasks).toHaveLength(3);

  // Bob signs in and cancels: his user is not kept, nothing was sent either way.
  idp.signInAutomatically('bob');
  let dialog = await askedAboutOtherAccount(program, englishTexts, unsent, 'bob', null);
  await saveScreenshot(program, 'another account on this computer (en)');
  await answer(program, dialog, englishTexts['auth.otherAccount.cancel']);
  expect(await authState(program)).toBe('signed-out');
  expect(await storedUserCount(program)).toEqual({ ok: null });
  expect(await deviceRows(program, 'task')).toEqual(deviceTasks);
  expect(await outboxCount(program)).toBe(unsent);
  expect(sync.account('bob').devices.size).toBe(1);

  // Again in Persian, and this time he goes on.
  await reloadInPersian(program.browser);
  expect(await authState(program)).toBe('signed-out');
  dialog = await askedAboutOtherAccount(program, persianTexts, unsent, 'bob', null);
  await saveScreenshot(program, 'another account on this computer (fa)');
  await answer(program, dialog, persianTexts['auth.otherAccount.remove']);
  await waitFor(async () => ((await authState(program)) === 'signed-in' ? true : undefined), 'the page to be signed in');
  await waitFor(
    async () => ((await deviceRows(program, 'task')).join() === bobTasks.join() ? true : undefined),
    "exactly bob's tasks on the device",
  );
  await waitFor(async () => (await outboxCount(program)) === 0 || undefined, 'an empty outbox');
  expect(sync.requests.some((r) => r.path.startsWith('/sync/full-resync'))).toBe(true);
  // The start's seeds went up and became bob's own workspaces: nothing new on his account.
  expect(serverRows(sync, 'bob', 'task')).toEqual(bobTasks);
  expect(serverRows(sync, 'bob', 'workspace')).toEqual(bobWorkspaces);
  expect(await deviceRows(program, 'workspace')).toEqual(bobWorkspaces);
  expect(sync.account('bob').devices.size).toBe(2);
  // Alice's account never heard of it.
  expect(sync.account('alice').log).toHaveLength(aliceLog);
  expect(serverRows(sync, 'alice', 'task')).toEqual(aliceTasks);
});

it("going on while the new account cannot register shows the emptied device at once, says why, and keeps the user's new task where it syncs later", async () => {
  const { idp, sync } = servers;
  sync.addToken('bob-laptop', 'bob');
  const laptop = await openTestDevice(sync, 'bob-laptop');
  try {
    await createTaskOn(laptop, await workId(laptop), { title: 'Bob: plan the trip' });
    await laptop.client.pushNow();
  } finally {
    await laptop.db.close();
  }
  const bobTasks = serverRows(sync, 'bob', 'task');

  // Alice's computer, in Persian; her session ends with one change never sent.
  const program = await session.start({ dirs: dirsWithBrowser(), keyring: true });
  await reloadInPersian(program.browser);
  await signIn(program, idp);
  await createTask(program, persianTexts, 'آلیس: فرستاده');
  await waitFor(() => serverRows(sync, 'alice', 'task').length === 1 || undefined, "alice's task on the server");
  await idp.revokeGrants('alice');
  for (const token of await idp.expireAccessTokens('alice')) sync.revokeToken(token);
  await createTask(program, persianTexts, 'آلیس: نرفته');
  await waitFor(async () => ((await authState(program)) === 'signed-out' ? true : undefined), 'the page to be signed out');
  const aliceTasks = serverRows(sync, 'alice', 'task');
  await (await program.browser.$('.task-grid-data-row')).waitForExist({ timeout: 30_000 });

  // The sync server is down while bob goes on.
  const down = { status: 503, body: { content: null, messages: [{ type: 'error', code: 'SERVICE_UNAVAILABLE' }] } };
  for (const path of ['/devices/register', '/sync/push', '/sync/pull', '/sync/full-resync'])
    sync.faults.answerNext({ path, count: 1000 }, down);
  idp.signInAutomatically('bob');
  const dialog = await askedAboutOtherAccount(program, persianTexts, await outboxCount(program));
  await saveScreenshot(program, 'both accounts named (fa)');
  await answer(program, dialog, persianTexts['auth.otherAccount.remove']);

  // At once: the notice says what happened, and the grid and the workspaces are the emptied device's.
  await waitFor(
    async () =>
      (await program.browser.execute(() => document.querySelector('.shell-notice')?.textContent ?? '')).includes(
        persianTexts['auth.otherAccount.incomplete'],
      ) || undefined,
    'the notice of the removal',
  );
  await waitFor(async () => ((await program.browser.$$('.task-grid-data-row').length) === 0 ? true : undefined), 'an empty grid');
  expect(await deviceRows(program, 'task')).toEqual([]);
  await saveScreenshot(program, 'registration failed after the removal (fa)');

  // A task made now lands in the new Work workspace and shows in the grid.
  await createTask(program, persianTexts, 'باب: در نبود سرور');
  const made = await select(
    program.browser,
    "SELECT t.id, w.seed_key FROM task t LEFT JOIN workspace w ON w.id = t.workspace_id WHERE t.title = 'باب: در نبود سرور'",
  );
  expect(made).toEqual([{ id: expect.any(String), seed_key: 'work' }]);
  await (await program.browser.$(`.task-grid-data-row[data-task-id="${String(made[0]?.id)}"]`)).waitForDisplayed({ timeout: 30_000 });

  // The server is back: one sync now brings bob's rows and sends the new task to his account.
  sync.faults.clear();
  await (await program.browser.$('[data-sync-state="sync-error"]')).click();
  await (await program.browser.$('.sync-offline-note-action')).click();
  await waitFor(() => serverRows(sync, 'bob', 'task').length === 2 || undefined, "the new task on bob's account");
  const bobNow = serverRows(sync, 'bob', 'task');
  await waitFor(async () => ((await deviceRows(program, 'task')).join() === bobNow.join() ? true : undefined), "exactly bob's tasks");
  expect(bobNow).toEqual(expect.arrayContaining(bobTasks));
  await waitFor(
    async () => ((await program.browser.$$('.task-grid-data-row').length) === 2 ? true : undefined),
    "bob's two tasks in the grid",
  );
  expect(serverRows(sync, 'alice', 'task')).toEqual(aliceTasks);
});
