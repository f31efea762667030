import { describe, expect, it, vi } from 'vitest';
import type { SyncServer } from '../../tools/sync-server/server';
import { createTask, devicesPerFile, outboxIds, syncClientFor, workId, type TestDevice } from '../test-support/testDevices';

let server: SyncServer;
let a: TestDevice;
let b: TestDevice;
devicesPerFile(2, (started, [first, second]) => {
  server = started;
  [a, b] = [first as TestDevice, second as TestDevice];
});

const push = { path: '/sync/push' };
const pull = { path: '/sync/pull' };

// Each fault strikes once, during the first cycle after the edits.
const faults: [string, (s: SyncServer) => void][] = [
  ['a 5xx answer to the push', (s) => s.faults.serverErrorNext(push, 503)],
  ['a 5xx answer to the pull', (s) => s.faults.serverErrorNext(pull, 500)],
  ['a push that never answers', (s) => s.faults.hangNext(push)],
  ['a pull that never answers', (s) => s.faults.hangNext(pull)],
  ['a dropped connection before the push', (s) => s.faults.resetNext(push)],
  ['a push carried out whose answer is lost', (s) => s.faults.dropAnswerNext(push)],
  ['a 401 on the push', (s) => s.faults.unauthorizedNext(push)],
  ['a 401 on the pull', (s) => s.faults.unauthorizedNext(pull)],
  ['a dropped cursor', (s) => s.dropCursors('alice')],
  [
    'a malformed pulled row',
    (s) =>
      void s.injectPullRow('alice', {
        seq: 'x',
        entityType: 'task',
        entityId: 'y',
        field: 'title',
        value: '"z"',
        hlc: 'bad',
        actorId: 'q',
        workspaceId: null,
      }),
  ],
  ['the protocol refused', (s) => s.faults.refuseProtocolBelow(7)],
];

async function titles(device: TestDevice): Promise<string[]> {
  return (await device.adapter.select('SELECT title FROM task ORDER BY title')).map((r) => String(r.title));
}

describe('a fault of the network or the server', () => {
  it.each(faults)('%s keeps every change, sends none twice and recovers at the next cycle', async (_, arm) => {
    await workId(a);
    await workId(b);
    await a.client.runSyncCycle();
    await b.client.runSyncCycle();
    const work = await workId(a);
    for (const title of ['one', 'two', 'three']) await createTask(a, work, { title });
    const queued = await outboxIds(a);

    arm(server);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    try {
      await a.client.runSyncCycle().catch(() => undefined);
      await b.client.runSyncCycle().catch(() => undefined);
    } finally {
      warn.mockRestore();
    }
    // Every change is still queued or applied on the server; none is lost.
    const left = await outboxIds(a);
    for (const id of queued) expect(left.includes(id) || server.state.appliedOps.includes(id)).toBe(true);

    server.faults.clear();
    server.state.advertisedMinProtocolVersion = 6;
    // A device marked as too old probes at most hourly: a new page would probe again at once.
    for (const device of [a, b]) await device.adapter.execute('UPDATE device SET server_min_protocol_version = NULL');
    await a.client.runSyncCycle();
    await b.client.runSyncCycle();

    expect(await outboxIds(a)).toEqual([]);
    expect(server.state.appliedOps.filter((id) => queued.includes(id)).sort()).toEqual([...queued].sort());
    expect(new Set(server.state.appliedOps).size).toBe(server.state.appliedOps.length);
    expect(await titles(b)).toEqual(['one', 'three', 'two']);
  });
});

describe('the request time limit', () => {
  it('lets a slow but live answer finish and fails a silent one as a network failure', async () => {
    await workId(a);
    const client = syncClientFor(a, server, a.adapter, 1000);
    await client.runSyncCycle();
    // Eight pieces a quarter of a second apart: twice the one-second limit in all, never silent for long.
    server.faults.trickleNext(250, 8, pull);
    await client.pullNow();
    expect(server.requests.filter((r) => r.path === '/sync/pull').length).toBe(2);

    server.faults.hangNext(pull);
    await expect(client.pullNow()).rejects.toMatchObject({ name: 'NetworkError' });
  });
});

describe('a push the server keeps refusing', () => {
  it('does not keep other devices\u2019 changes away, and keeps its own changes queued', async () => {
    await a.client.runSyncCycle();
    await b.client.runSyncCycle();
    await createTask(b, await workId(b), { title: 'from b' });
    await b.client.runSyncCycle();
    await createTask(a, await workId(a), { title: 'stuck on a' });
    const refusal = {
      status: 409,
      body: { content: null, messages: [{ type: 'error', code: 'SYNC_VALIDATION', text: 'no', field: 'title' }] },
    };
    server.faults.answerNext({ path: '/sync/push', count: 3 }, refusal);
    for (let i = 0; i < 3; i += 1) await expect(a.client.runSyncCycle()).rejects.toMatchObject({ code: 'SYNC_VALIDATION' });
    expect(await titles(a)).toEqual(['from b', 'stuck on a']);
    expect((await outboxIds(a)).length).toBe(1);
    await a.client.runSyncCycle();
    expect(await outboxIds(a)).toEqual([]);
  });
});
