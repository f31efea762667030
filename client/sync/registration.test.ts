import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { envelope, startSyncServer, type SyncServer } from '../../tools/sync-server/server';
import { ApiError, NetworkError, readDeviceSyncStatus, SyncSignedOutError } from './apiEnvelope';
import { createApiClient } from './apiClient';
import { ensureDeviceId, readActorId } from '../changelog/device';
import { obtainActorId, registerDevice } from './registration';
import { openTestDatabase, type TestDatabase } from '../test-support/testDatabase';
import { createTask, killableAdapter, openTestDevice, workId, type TestDevice } from '../test-support/testDevices';
import { otherAccountOnDevice } from './accountSwitch';
import { readMarker, SIGNED_IN_NAME_MARKER, SIGNED_IN_SUBJECT_MARKER, writeMarker } from './postUpgradePass';

let server: SyncServer;
let db: TestDatabase;

beforeAll(async () => {
  server = await startSyncServer({ tokens: { 'token-a': 'alice', 'token-b': 'alice', 'token-bob': 'bob' } });
});
afterAll(() => server.close());
beforeEach(async () => {
  server.faults.clear();
  server.requests.length = 0;
  server.state.advertisedMinProtocolVersion = null;
  db = await openTestDatabase();
});
afterEach(() => db.close());

async function deviceRows(adapter = db.adapter) {
  return adapter.select('SELECT device_id, last_acked_seq, actor_id, server_min_protocol_version FROM device');
}

describe('registration', () => {
  it('sends the device id and stores the actor id the server answers', async () => {
    const deviceId = await ensureDeviceId(db.adapter);
    const actorId = await registerDevice(db.adapter, { apiBaseUrl: server.url, accessToken: 'token-a', subject: null });

    expect(await readActorId(db.adapter)).toBe(actorId);
    expect(server.state.accounts.get('alice')?.devices.get(deviceId)).toBe(actorId);
    expect(server.requests).toEqual([
      expect.objectContaining({
        method: 'POST',
        path: '/devices/register',
        body: { protocolVersion: 6, deviceId },
        headers: expect.objectContaining({ authorization: 'Bearer token-a', 'content-type': 'application/json' }),
      }),
    ]);
  });

  it('replaces an earlier actor id with the new answer', async () => {
    const first = await registerDevice(db.adapter, { apiBaseUrl: server.url, accessToken: 'token-a', subject: null });
    server.state.newActorOnReregister = true;
    const second = await registerDevice(db.adapter, { apiBaseUrl: server.url, accessToken: 'token-a', subject: null });
    server.state.newActorOnReregister = false;
    expect(second).not.toBe(first);
    expect(await readActorId(db.adapter)).toBe(second);
  });

  it('stores the actor id and marks an update as required when the server asks for a newer protocol', async () => {
    server.state.advertisedMinProtocolVersion = 7;
    const actorId = await registerDevice(db.adapter, { apiBaseUrl: server.url, accessToken: 'token-a', subject: null });
    expect(await readActorId(db.adapter)).toBe(actorId);
    expect((await readDeviceSyncStatus(db.adapter)).updateRequired).toBe(true);
  });

  it.each([
    [
      'an answer without an actor id',
      () => server.faults.answerNext({}, { status: 200, body: envelope({}) }),
      'POST /devices/register failed: 200 response has no actorId',
    ],
    [
      'an empty actor id',
      () => server.faults.answerNext({}, { status: 200, body: envelope({ actorId: '' }) }),
      'POST /devices/register failed: 200 response has no actorId',
    ],
    ['a refused token', () => server.faults.unauthorizedNext(), 'POST /devices/register failed: 401 AUTH_SIGNED_OUT'],
    [
      'a server failure',
      () => server.faults.serverErrorNext({}, 502),
      'POST /devices/register failed: 502 response is not a { content, messages } envelope',
    ],
  ])('fails on %s and keeps the stored actor id', async (_, arrange, message) => {
    await db.adapter.execute('INSERT INTO device (device_id, last_acked_seq, actor_id) VALUES (?, 0, ?)', ['dev', 'earlier-actor']);
    arrange();
    const registration = registerDevice(db.adapter, { apiBaseUrl: server.url, accessToken: 'token-a', subject: null });
    await expect(registration).rejects.toBeInstanceOf(ApiError);
    await expect(registration).rejects.toThrow(message);
    expect(await deviceRows()).toEqual([
      { device_id: 'dev', last_acked_seq: 0, actor_id: 'earlier-actor', server_min_protocol_version: null },
    ]);
  });

  it('marks an update as required when the server refuses this protocol', async () => {
    server.faults.refuseProtocolBelow(7);
    await expect(registerDevice(db.adapter, { apiBaseUrl: server.url, accessToken: 'token-a', subject: null })).rejects.toMatchObject({
      code: 'SYNC_PROTOCOL_UNSUPPORTED',
    });
    expect(await readActorId(db.adapter)).toBeNull();
    expect((await readDeviceSyncStatus(db.adapter)).updateRequired).toBe(true);
  });

  it('hands a failed connection at sign-in to the caller as it is, and a hang as a network failure', async () => {
    const closed = await startSyncServer();
    await closed.close();
    const refused = registerDevice(db.adapter, { apiBaseUrl: closed.url, accessToken: 'token-a', subject: null });
    await expect(refused).rejects.toBeInstanceOf(TypeError);

    server.faults.hangNext();
    await expect(
      registerDevice(db.adapter, { apiBaseUrl: server.url, accessToken: 'token-a', subject: null, timeoutMs: 200 }),
    ).rejects.toBeInstanceOf(NetworkError);
    expect(await readActorId(db.adapter)).toBeNull();
  });
});

describe('the actor id before a push', () => {
  it('is read from the device row once stored, without asking the server', async () => {
    await db.adapter.execute('INSERT INTO device (device_id, last_acked_seq, actor_id) VALUES (?, 0, ?)', ['dev', 'stored-actor']);
    expect(await obtainActorId(db.adapter, { apiBaseUrl: server.url, accessToken: 'token-a', subject: null })).toBe('stored-actor');
    expect(server.requests).toEqual([]);
  });

  function clientFor(getAccessToken: () => string | null, refreshAccessToken?: () => Promise<string | null>) {
    return async () =>
      createApiClient({
        adapter: db.adapter,
        deviceId: await ensureDeviceId(db.adapter),
        apiBaseUrl: server.url,
        getAccessToken,
        ...(refreshAccessToken ? { refreshAccessToken } : {}),
      });
  }

  it('registers with the current token, renewed once after a 401', async () => {
    server.faults.unauthorizedNext();
    const api = await clientFor(
      () => 'token-a',
      async () => 'token-b',
    )();

    const actorId = await obtainActorId(db.adapter, {
      apiBaseUrl: server.url,
      accessToken: 'stale-token',
      subject: null,
      fetchFn: api.registrationFetch,
    });

    expect(await readActorId(db.adapter)).toBe(actorId);
    expect(server.requests.map((r) => r.headers.authorization)).toEqual(['Bearer token-a', 'Bearer token-b']);
  });

  it.each([
    ['no token', () => null, undefined],
    ['a renewal that yields none', () => 'token-a', async () => null],
  ])('is signed out with %s', async (_, getAccessToken, refresh) => {
    server.faults.unauthorizedNext();
    const api = await clientFor(getAccessToken, refresh)();
    const registration = obtainActorId(db.adapter, {
      apiBaseUrl: server.url,
      accessToken: 'token-a',
      subject: null,
      fetchFn: api.registrationFetch,
    });
    await expect(registration).rejects.toBeInstanceOf(SyncSignedOutError);
    await expect(registration).rejects.toThrow('signed out during actor registration');
    expect(await readActorId(db.adapter)).toBeNull();
  });

  it('turns a dropped connection into a network failure', async () => {
    server.faults.resetNext();
    const api = await clientFor(() => 'token-a')();
    await expect(
      obtainActorId(db.adapter, { apiBaseUrl: server.url, accessToken: 'token-a', subject: null, fetchFn: api.registrationFetch }),
    ).rejects.toBeInstanceOf(NetworkError);
  });
});

describe('the account a registration records', () => {
  let device: TestDevice;
  beforeAll(async () => {
    device = await openTestDevice(server, 'token-a');
  });
  afterAll(() => device?.db.close());

  // Each way a device registers: a later sign-in of another account finds the first one.
  it.each([
    ['at sign-in', () => registerDevice(device.adapter, { apiBaseUrl: server.url, accessToken: 'token-a', subject: 'alice' })],
    [
      'before a push',
      async () => {
        await createTask(device, await workId(device), { title: 'first change' });
        await device.client.pushNow();
      },
    ],
  ])('records the subject of a registration %s', async (_, register) => {
    await device.adapter.writeAtomic([
      { sql: 'UPDATE device SET actor_id = NULL', params: [] },
      { sql: 'DELETE FROM _sync_marker WHERE name = ?', params: [SIGNED_IN_SUBJECT_MARKER] },
    ]);
    await register();
    expect(await readActorId(device.adapter)).toBe(server.state.accounts.get('alice')?.devices.get(device.deviceId));
    expect(await readMarker(device.adapter, SIGNED_IN_SUBJECT_MARKER)).toBe('alice');
    expect(await otherAccountOnDevice(device.adapter, 'alice')).toBeNull();
    expect(await otherAccountOnDevice(device.adapter, 'bob')).toMatchObject({ subject: 'alice' });
  });

  it("keeps the account recorded first: the device still holds that account's data", async () => {
    await writeMarker(device.adapter, SIGNED_IN_SUBJECT_MARKER, 'alice');
    await device.adapter.execute('UPDATE device SET actor_id = NULL');
    device.token = 'token-bob';
    await createTask(device, await workId(device), { title: 'change made as bob' });
    await device.client.pushNow();
    device.token = 'token-a';
    expect(await readActorId(device.adapter)).not.toBeNull();
    expect(await readMarker(device.adapter, SIGNED_IN_SUBJECT_MARKER)).toBe('alice');
    expect(await otherAccountOnDevice(device.adapter, 'bob')).toMatchObject({ subject: 'alice' });
  });

  it('stores the actor id only together with the account, whatever host command the program is killed at', async () => {
    const registerAs = (adapter: typeof device.adapter) =>
      registerDevice(adapter, { apiBaseUrl: server.url, accessToken: 'token-a', subject: 'alice', name: 'Alice Example' });
    const forget = () =>
      device.adapter.writeAtomic([
        { sql: 'UPDATE device SET actor_id = NULL', params: [] },
        { sql: 'DELETE FROM _sync_marker WHERE name IN (?, ?)', params: [SIGNED_IN_SUBJECT_MARKER, SIGNED_IN_NAME_MARKER] },
      ]);
    await forget();
    const counting = killableAdapter(device.adapter);
    await registerAs(counting.adapter);
    for (let killAt = 1; killAt <= counting.commands; killAt += 1) {
      await forget();
      await registerAs(killableAdapter(device.adapter, killAt).adapter).catch(() => undefined);
      const recorded = [await readActorId(device.adapter), await readMarker(device.adapter, SIGNED_IN_SUBJECT_MARKER)];
      expect({ killAt, registered: recorded.map((value) => value !== null) }).toEqual({
        killAt,
        registered: recorded[0] === null ? [false, false] : [true, true],
      });
    }
    await forget();
    await registerAs(device.adapter);
    expect(await readMarker(device.adapter, SIGNED_IN_NAME_MARKER)).toBe('Alice Example');
  });
});
