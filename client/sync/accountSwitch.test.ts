import { afterAll, beforeAll, expect, it } from 'vitest';
import { resetTestDevice } from '../test-support/testDevices';
import { startSyncServer, type SyncServer } from '../../tools/sync-server/server';
import { seedWorkspaces } from '../workspaces/workspaceStore';
import { createTask, openTestDevice, outboxIds, workId, type TestDevice } from '../test-support/testDevices';
import { otherAccountOnDevice, removeOtherAccountData } from './accountSwitch';
import { readMarker, SIGNED_IN_NAME_MARKER, SIGNED_IN_SUBJECT_MARKER } from './postUpgradePass';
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
  expect(await otherAccountOnDevice(x.adapter, 'bob')).toEqual({ subject: 'alice', name: null, unsentChanges: unsent });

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

// A device that synced without recording for whom (registered by an older version, or killed
// between the two writes of one): another account's sign-in must ask all the same.
it.each<[string, string | null]>([
  ['a fresh device', null],
  ['a registered device', "UPDATE device SET actor_id = 'actor-1'"],
  ['a device that pulled', 'UPDATE device SET last_acked_seq = 7'],
  [
    'a device holding stamps from a server',
    "INSERT INTO field_version (entity_type, entity_id, field, hlc, actor_id) VALUES ('task', 't', 'title', '0000000000001:000000:peer', 'peer')",
  ],
])('%s with no recorded account', async (_, synced) => {
  await resetTestDevice(x, server);
  await x.adapter.execute('DELETE FROM _sync_marker WHERE name IN (?, ?)', [SIGNED_IN_SUBJECT_MARKER, SIGNED_IN_NAME_MARKER]);
  if (synced) await x.adapter.execute(synced);
  const asked = synced === null ? null : { subject: null, name: null, unsentChanges: expect.any(Number) as number };
  expect(await otherAccountOnDevice(x.adapter, 'bob')).toEqual(asked);
  // A user the keyring kept is no new sign-in: with nothing on record it was this device's own.
  expect(await otherAccountOnDevice(x.adapter, 'bob', 'storedUser')).toBeNull();
});
