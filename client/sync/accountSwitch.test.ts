import { afterAll, beforeAll, expect, it } from 'vitest';
import { startSyncServer, type SyncServer } from '../../tools/sync-server/server';
import { seedWorkspaces } from '../workspaces/workspaceStore';
import { createTask, openTestDevice, outboxIds, workId, type TestDevice } from '../test-support/testDevices';
import { otherAccountOnDevice, removeOtherAccountData } from './accountSwitch';
import { readMarker, SIGNED_IN_SUBJECT_MARKER } from './postUpgradePass';
import { registerDevice } from './registration';

let server: SyncServer;
let x: TestDevice;
let y: TestDevice;
beforeAll(async () => {
  server = await startSyncServer({ tokens: { ta: 'alice', tb: 'bob', tb2: 'bob' } });
  [x, y] = await Promise.all([openTestDevice(server, 'ta'), openTestDevice(server, 'tb2')]);
});
afterAll(async () => {
  await Promise.all([x, y].map((device) => device?.db.close()));
  await server?.close();
});

async function titles(device: TestDevice): Promise<string[]> {
  return (await device.adapter.select('SELECT title FROM task ORDER BY title')).map((r) => String(r.title));
}

function serverTitles(subject: string): string[] {
  return [...server.account(subject).entities.entries()]
    .filter(([key]) => key.startsWith('task|'))
    .map(([, entity]) => String(entity.fields.get('title')?.value))
    .sort();
}

it('a sign-in of another account finds the first one, and after the removal the device holds only its rows', async () => {
  for (const title of ['bob 1', 'bob 2']) await createTask(y, await workId(y), { title });
  await y.client.pushNow();

  // Signed in as alice at first: registered with her subject, two tasks sent, one never sent.
  await registerDevice(x.adapter, { apiBaseUrl: server.url, accessToken: 'ta', subject: 'alice' });
  expect(await readMarker(x.adapter, SIGNED_IN_SUBJECT_MARKER)).toBe('alice');
  for (const title of ['alice 1', 'alice 2']) await createTask(x, await workId(x), { title });
  await x.client.pushNow();
  await x.client.pullNow();
  await createTask(x, await workId(x), { title: 'alice unsent' });
  const unsent = (await outboxIds(x)).length;
  expect(unsent).toBeGreaterThan(0);
  const aliceBefore = serverTitles('alice');

  expect(await otherAccountOnDevice(x.adapter, 'alice')).toBeNull();
  expect(await otherAccountOnDevice(x.adapter, 'bob')).toEqual({ subject: 'alice', unsentChanges: unsent });

  // Going on as bob: the removal, then the start's seeds, the registration and a sync.
  await removeOtherAccountData(x.adapter);
  expect(await otherAccountOnDevice(x.adapter, 'bob')).toBeNull();
  await seedWorkspaces(x.adapter);
  x.token = 'tb';
  await registerDevice(x.adapter, { apiBaseUrl: server.url, accessToken: 'tb', subject: 'bob' });
  await x.client.pushNow();
  await x.client.pullNow();

  expect(await titles(x)).toEqual(['bob 1', 'bob 2']);
  expect(await outboxIds(x)).toEqual([]);
  expect(serverTitles('bob')).toEqual(['bob 1', 'bob 2']);
  expect(serverTitles('alice')).toEqual(aliceBefore);
  expect(await readMarker(x.adapter, SIGNED_IN_SUBJECT_MARKER)).toBe('bob');
});
