// The program killed at any host command of a switch to another account, from the sign-in's
// first read to the end of the full resync, then started again and signed in once more: the
// device never holds a mix of two accounts' rows, and the next sign-in ends with exactly the new
// account's.
import { afterAll, beforeAll, expect, it, vi } from 'vitest';
import type { User } from 'oidc-client-ts';
import { startSyncServer, type SyncServer } from '../../tools/sync-server/server';
import {
  createTask,
  killableAdapter,
  openTestDevice,
  resetTestDevice,
  restartTestDevice,
  syncClientFor,
  workId,
  type TestDevice,
} from '../test-support/testDevices';
import { completeSignIn, storedUserFits, type AccountSwitch } from './signIn';
import { holdSyncForSwitch } from '../sync/accountSwitch';
import { createSyncScheduler } from '../sync/syncScheduler';

let server: SyncServer;
let x: TestDevice;
beforeAll(async () => {
  server = await startSyncServer({ tokens: { ta: 'alice', tb: 'bob', 'tb-laptop': 'bob' } });
  const laptop = await openTestDevice(server, 'tb-laptop');
  for (const title of ['bob 1', 'bob 2'])
    await createTask(laptop, await workId(laptop), { title }, `0000000b-0000-7000-8000-00000000000${title.at(-1)}`);
  await laptop.client.pushNow();
  await laptop.db.close();
  x = await openTestDevice(server, 'ta');
});
afterAll(async () => {
  await x?.db.close();
  await server?.close();
});

const userOf = (subject: 'alice' | 'bob'): User =>
  ({ profile: { sub: subject, name: subject }, access_token: subject === 'alice' ? 'ta' : 'tb' }) as unknown as User;

const kAliceTasks = ['alice 1', 'alice 2', 'alice unsent'];
const kBobTasks = ['bob 1', 'bob 2'];

async function titles(): Promise<string[]> {
  return (await x.adapter.select('SELECT title FROM task WHERE deleted_at IS NULL ORDER BY title')).map((r) => String(r.title));
}

/** Alice's computer: registered as her, two tasks sent, one never sent; her user in the store. */
async function aliceComputer(store: { user: User | null }): Promise<void> {
  await resetTestDevice(x, server);
  x.token = 'ta';
  for (const [n, title] of kAliceTasks.entries()) {
    await createTask(x, await workId(x), { title }, `0000000a-0000-7000-8000-00000000000${n}`);
    if (n === 1) await x.client.runSyncCycle();
  }
  store.user = userOf('alice');
}

/** The credential store of the sign-in client, whose commands are host commands of the same program. */
function storeOf(store: { user: User | null }, run: <T>(send: () => Promise<T>) => Promise<T>): AccountSwitch['userStore'] {
  return {
    storeUser: (user) => run(async () => void (store.user = user)),
    removeUser: () => run(async () => void (store.user = null)),
  };
}

/** Bob signs in and goes on at the question; then the first cycle runs, the full resync with it. */
async function switchToBob(store: { user: User | null }, run: <T>(send: () => Promise<T>) => Promise<T>, adapter = x.adapter) {
  const previousUser = store.user;
  // The sign-in client stores the new user over the one it held before the question is asked.
  await run(async () => void (store.user = userOf('bob')));
  const client = syncClientFor(x, server, adapter);
  await completeSignIn(userOf('bob'), adapter, server.url, fetch, {
    userStore: storeOf(store, run),
    previousUser,
    check: 'signIn',
    ask: () => Promise.resolve(true),
    beforeRemoval: async () => {
      // The first account's token leaves the page, and its running sync ends, before its data goes.
      x.token = null;
      await Promise.all([client.whenIdle(), x.client.whenIdle()]);
    },
  });
  x.token = 'tb';
  await client.runSyncCycle();
}

it('leaves either the first account untouched or only the new one, at a kill at every host command of the switch', async () => {
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  try {
    const store: { user: User | null } = { user: null };
    await aliceComputer(store);
    const counting = killableAdapter(x.adapter);
    await switchToBob(store, (send) => counting.run(send), counting.adapter);
    expect(await titles()).toEqual(kBobTasks);
    const commands = counting.commands;
    expect(commands).toBeGreaterThan(10);

    for (let killAt = 1; killAt <= commands; killAt += 1) {
      await aliceComputer(store);
      const killed = killableAdapter(x.adapter, killAt);
      await switchToBob(store, (send) => killed.run(send), killed.adapter).catch(() => undefined);
      expect(killed.killed).toBe(true);

      // Started again: the stored user is adopted only over its own account's data, then syncs.
      await restartTestDevice(x, server);
      const kept = store.user;
      x.token = kept && (await storedUserFits(x.adapter, kept)) ? kept.access_token : null;
      await x.client.runSyncCycle().catch(() => undefined);
      const afterRestart = await titles();
      const ofAlice = afterRestart.filter((t) => kAliceTasks.includes(t));
      const ofBob = afterRestart.filter((t) => kBobTasks.includes(t));
      expect({ killAt, mixed: ofAlice.length > 0 && ofBob.length > 0 }).toEqual({ killAt, mixed: false });
      expect({ killAt, strangers: afterRestart.length - ofAlice.length - ofBob.length }).toEqual({ killAt, strangers: 0 });
      // Whoever the restart signed in sees only that account's rows, and nothing of the other was refused.
      const signedInAs = x.token === null ? null : kept?.profile.sub;
      const foreign = signedInAs === 'bob' ? ofAlice : signedInAs === 'alice' ? ofBob : [];
      expect({ killAt, signedInAs, foreign }).toEqual({ killAt, signedInAs, foreign: [] });
      expect({ killAt, attention: await x.adapter.select('SELECT op_id FROM needs_attention') }).toEqual({ killAt, attention: [] });

      // The next sign-in of the new account ends with exactly its rows.
      await switchToBob(store, (send) => send());
      await x.client.runSyncCycle();
      expect({ killAt, titles: await titles() }).toEqual({ killAt, titles: kBobTasks });
    }
    // Neither account ever took the other's rows.
    const serverTitles = (subject: string) =>
      [...server.account(subject).entities.values()]
        .filter((e) => e.entityType === 'task')
        .map((e) => String(e.fields.get('title')?.value))
        .sort();
    expect(serverTitles('bob')).toEqual(kBobTasks);
    expect(serverTitles('alice').every((t) => kAliceTasks.includes(t))).toBe(true);
  } finally {
    warn.mockRestore();
  }
}, 300_000);

it("ends the first account's running cycle before the removal, and runs the new one's only after its registration", async () => {
  const store: { user: User | null } = { user: null };
  await aliceComputer(store);
  await createTask(x, await workId(x), { title: 'alice unsent' }, '0000000a-0000-7000-8000-000000000009');
  // Alice's session is live in the page: her cycles run, and one is in its pull when the user goes on.
  const scheduler = createSyncScheduler({ engine: x.client, periodicIntervalMs: 20, subscribeResume: () => () => undefined });
  const answerPull = server.faults.holdNext({ path: '/sync/pull' });
  const pulls = () => server.requests.filter((r) => r.path === '/sync/pull').length;
  const before = pulls();
  scheduler.start();
  await vi.waitFor(() => expect(pulls()).toBeGreaterThan(before));
  let release: () => void = () => undefined;
  let removalFrom = 0;
  await completeSignIn(userOf('bob'), x.adapter, server.url, fetch, {
    userStore: storeOf(store, (send) => send()),
    previousUser: store.user,
    check: 'signIn',
    ask: () => Promise.resolve(true),
    beforeRemoval: async () => {
      x.token = null;
      // Her page answers only now: the rows it brings must land before her data goes, not after.
      answerPull();
      release = await holdSyncForSwitch(scheduler, x.client);
      removalFrom = server.requests.length;
    },
  });
  x.token = 'tb';
  release();
  await scheduler.syncNow();
  await scheduler.syncNow();
  scheduler.stop();

  const since = server.requests.slice(removalFrom);
  expect(since.filter((r) => r.headers.authorization === 'Bearer ta').map((r) => r.path)).toEqual([]);
  expect(since.find((r) => r.path.startsWith('/sync/full-resync'))?.headers.authorization).toBe('Bearer tb');
  expect(await titles()).toEqual(kBobTasks);
});
