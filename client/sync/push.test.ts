import { describe, expect, it } from 'vitest';
import type { SyncServer } from '../../tools/sync-server/server';
import { readActorId } from '../changelog/device';
import { readFieldHlc } from '../changelog/localWrite';
import { deriveSettingId } from '../changelog/uuidV5';
import { failingNthWrite } from '../test-support/failingWrites';
import {
  createTask,
  devicesPerFile,
  outboxIds,
  syncClientFor,
  updateTask,
  workId,
  writeChange,
  type TestDevice,
} from '../test-support/testDevices';

let server: SyncServer;
let a: TestDevice;
let b: TestDevice;
devicesPerFile(2, (started, [first, second]) => {
  server = started;
  [a, b] = [first as TestDevice, second as TestDevice];
});

function pushBodies(): { ops: { opId: string; entityId: string; workspaceId: string }[] }[] {
  return server.requests.filter((r) => r.path === '/sync/push').map((r) => r.body as never);
}

async function attention(device: TestDevice) {
  return device.adapter.select('SELECT op_id, kind, reason, field, trace_id, entity_type FROM needs_attention ORDER BY op_id');
}

describe('the push', () => {
  it('sends 250 queued operations as 100, 100 and 50, in queue order, each batch recorded', async () => {
    const work = await workId(a);
    await a.client.pushNow();
    const ids: string[] = [];
    for (let i = 0; i < 250; i += 1) ids.push(await createTask(a, work, { title: `t${i}` }));
    server.requests.length = 0;
    await a.client.pushNow();
    const bodies = pushBodies();
    expect(bodies.map((body) => body.ops.length)).toEqual([100, 100, 50]);
    expect(bodies.flatMap((body) => body.ops.map((op) => op.entityId))).toEqual(ids);
    expect(await outboxIds(a)).toEqual([]);
    expect(server.account('alice').entities.size).toBe(252);
  });

  async function queueQuietHours(device: TestDevice, workspaceId: string): Promise<void> {
    const quietId = await deriveSettingId('user', 'alice', `reminders.quiet.${workspaceId}`);
    await writeChange(
      device,
      {
        entityType: 'setting',
        entityId: quietId,
        workspaceId: quietId,
        opType: 'create',
        fields: { key: `reminders.quiet.${workspaceId}`, value: '"22:00"' },
      },
      { sql: 'INSERT INTO setting (id, key, value) VALUES (?, ?, ?)', params: [quietId, `reminders.quiet.${workspaceId}`, '"22:00"'] },
    );
  }

  async function expectQuietHoursMoved(canonicalWork: string): Promise<void> {
    const movedId = await deriveSettingId('user', 'alice', `reminders.quiet.${canonicalWork}`);
    expect(await b.adapter.select('SELECT id, key, value FROM setting')).toEqual([
      { id: movedId, key: `reminders.quiet.${canonicalWork}`, value: '"22:00"' },
    ]);
    expect(server.account('alice').entities.get(`setting|${movedId}`)?.fields.get('value')?.value).toBe('"22:00"');
  }

  it('moves seeds the server already knows to its ids, with their rows, operations and quiet hours', async () => {
    await workId(a);
    await a.client.pushNow();
    const provisionalWork = await workId(b);
    const task = await createTask(b, provisionalWork, { title: 'on b' });
    await queueQuietHours(b, provisionalWork);
    const events: string[] = [];
    b.client.subscribeDataChanged((event) => events.push(event.source));
    await b.client.pushNow();

    const canonicalWork = String((await a.adapter.select("SELECT id FROM workspace WHERE seed_key = 'work'"))[0]?.id);
    expect(await workId(b)).toBe(canonicalWork);
    expect(events.filter((source) => source === 'remap')).toHaveLength(2);
    expect((await b.adapter.select('SELECT workspace_id FROM task WHERE id = ?', [task]))[0]?.workspace_id).toBe(canonicalWork);
    const pass2 = pushBodies().at(-1)?.ops ?? [];
    expect(pass2.find((op) => op.entityId === task)?.workspaceId).toBe(canonicalWork);
    await expectQuietHoursMoved(canonicalWork);
    expect(await outboxIds(b)).toEqual([]);
  });

  it('moves a workspace and its quiet hours in one batch: a failed write leaves both where they were', async () => {
    await workId(a);
    await a.client.pushNow();
    const provisionalWork = await workId(b);
    await queueQuietHours(b, provisionalWork);
    const failing = failingNthWrite(b.adapter);
    const client = syncClientFor(b, server, failing);
    // The batch that carries the quiet hours over: on its own, the workspace would move without them.
    failing.failWriteHolding('INSERT OR IGNORE INTO setting');
    await expect(client.pushNow()).rejects.toBe('database is locked');

    expect(await workId(b)).toBe(provisionalWork);
    expect(await b.adapter.select('SELECT key FROM setting')).toEqual([{ key: `reminders.quiet.${provisionalWork}` }]);

    await client.pushNow();
    const canonicalWork = await workId(a);
    expect(await workId(b)).toBe(canonicalWork);
    await expectQuietHoursMoved(canonicalWork);
    expect(await outboxIds(b)).toEqual([]);
  });

  it.each([
    ['no workspace', { workspaceId: null, fields: { title: 'x' } }, 'HELD_BACK_NO_WORKSPACE', null],
    ['a number in a field', { fields: { title: 'x', priority: 3 } }, 'HELD_BACK_MALFORMED', 'priority'],
  ])('holds back an operation with %s, keeps it queued and leaves its entry alone afterwards', async (_, shape, reason, field) => {
    const work = await workId(a);
    const id = await createTask(a, work, { title: 'x' });
    const op = (await a.adapter.select('SELECT id, payload FROM outbox WHERE entity_id = ?', [id]))[0];
    const payload = { ...JSON.parse(String(op?.payload)), workspaceId: work, ...shape };
    await a.adapter.execute('UPDATE outbox SET payload = ? WHERE id = ?', [JSON.stringify(payload), op?.id]);

    await a.client.pushNow();
    const first = await a.adapter.select('SELECT op_id, kind, reason, field, quarantined_at FROM needs_attention');
    expect(first).toEqual([expect.objectContaining({ op_id: op?.id, kind: 'held-back', reason, field })]);
    await a.client.pushNow();
    expect(await a.adapter.select('SELECT op_id, kind, reason, field, quarantined_at FROM needs_attention')).toEqual(first);
    expect(await outboxIds(a)).toEqual([op?.id]);
    expect(pushBodies().flatMap((body) => body.ops.map((o) => o.opId))).not.toContain(op?.id);
  });

  it('acts only on results for operations it sent', async () => {
    const work = await workId(a);
    await a.client.pushNow();
    await createTask(a, work, { title: 'held' });
    const heldOp = (await outboxIds(a))[0] ?? '';
    await a.adapter.execute("UPDATE outbox SET payload = json_set(payload, '$.workspaceId', NULL) WHERE id = ?", [heldOp]);
    await createTask(a, work, { title: 'sent' });
    server.state.strayResults = [
      { opId: heldOp, status: 'applied' },
      { opId: 'made-up', status: 'discarded' },
    ];
    await a.client.pushNow();
    expect(await outboxIds(a)).toEqual([heldOp]);
    expect((await a.adapter.select('SELECT kind FROM needs_attention WHERE op_id = ?', [heldOp]))[0]?.kind).toBe('held-back');
  });

  it('stops at a failed batch: earlier batches stay recorded, the rest queued, and the error reaches the caller', async () => {
    const work = await workId(a);
    await a.client.pushNow();
    for (let i = 0; i < 150; i += 1) await createTask(a, work, { title: `t${i}` });
    server.faults.serverErrorNext({ path: '/sync/push', after: 1 }, 502);
    await expect(a.client.pushNow()).rejects.toMatchObject({ name: 'ApiError', status: 502 });
    expect((await outboxIds(a)).length).toBe(50);
    expect(server.state.appliedOps.length).toBe(102);
    expect(await attention(a)).toEqual([]);
    await a.client.pushNow();
    expect(await outboxIds(a)).toEqual([]);
    expect(new Set(server.state.appliedOps).size).toBe(152);
  });

  it("fails the push when a batch's bookkeeping fails while the next batch is out, and sends both again as the same ops", async () => {
    const work = await workId(a);
    await a.client.pushNow();
    for (let i = 0; i < 250; i += 1) await createTask(a, work, { title: `t${i}` });
    const failing = failingNthWrite(a.adapter);
    const client = syncClientFor(a, server, failing);
    // The first batch's bookkeeping: the second request goes out while it is written.
    failing.failWriteHolding('DELETE FROM outbox');
    await expect(client.pushNow()).rejects.toBe('database is locked');
    // Neither batch's results were recorded: both stay queued, the third never went out.
    expect((await outboxIds(a)).length).toBe(250);
    expect(server.state.appliedOps.length).toBe(202);
    await client.pushNow();
    expect(await outboxIds(a)).toEqual([]);
    expect(await attention(a)).toEqual([]);
    // The server knew the resent ops: none was applied twice.
    expect(server.state.appliedOps.length).toBe(252);
    expect(server.account('alice').entities.size).toBe(252);
  });

  it('takes the server stamp only where no later local edit replaced it, and keeps the clock note until a clean push', async () => {
    const work = await workId(a);
    await a.client.pushNow();
    a.skewMs = 3 * 86_400_000;
    const id = await createTask(a, work, { title: 'skewed', description: 'd' });
    const ownStamp = await readFieldHlc(a.adapter, 'task', id, 'title');
    // A later local edit of one field, queued behind the create.
    await updateTask(a, id, { description: 'newer' });
    const newerStamp = await readFieldHlc(a.adapter, 'task', id, 'description');
    a.skewMs = 0;
    // Only the create goes out in this push: the update is sent by the next one.
    const ops = await outboxIds(a);
    server.state.forcedResults.set(ops[1] ?? '', 'omit');
    await a.client.pushNow();

    const titleStamp = await readFieldHlc(a.adapter, 'task', id, 'title');
    expect(titleStamp).not.toBe(ownStamp);
    expect(titleStamp).toBe(server.account('alice').entities.get(`task|${id}`)?.fields.get('title')?.hlc);
    expect(await readFieldHlc(a.adapter, 'task', id, 'description')).toBe(newerStamp);
    expect((await a.adapter.select('SELECT clock_skew_flag_at FROM device'))[0]?.clock_skew_flag_at).not.toBeNull();

    server.state.forcedResults.clear();
    await createTask(a, work, { title: 'on time' });
    server.state.skewLimitMs = Number.MAX_SAFE_INTEGER;
    await a.client.pushNow();
    expect((await a.adapter.select('SELECT clock_skew_flag_at FROM device'))[0]?.clock_skew_flag_at).toBeNull();
  });

  it('turns a held-back entry into an outgoing one when the server quarantines the operation', async () => {
    const work = await workId(a);
    await a.client.pushNow();
    const id = await createTask(a, work, { title: 'x' });
    const opId = (await outboxIds(a))[0] ?? '';
    await a.adapter.execute(
      "INSERT INTO needs_attention (op_id, reason, quarantined_at, kind, entity_type, entity_id, field) VALUES (?, 'HELD_BACK_MALFORMED', 'then', 'held-back', 'task', ?, 'priority')",
      [opId, id],
    );
    server.state.forcedResults.set(opId, { status: 'quarantined', reason: 'SYNC_FIELD_INVALID: title: too_long' });
    await a.client.pushNow();
    const [row] = await a.adapter.select('SELECT kind, reason, field, trace_id FROM needs_attention WHERE op_id = ?', [opId]);
    expect(row).toMatchObject({ kind: 'outgoing', reason: 'SYNC_FIELD_INVALID: title: too_long', field: null });
    expect(row?.trace_id).toMatch(/^[0-9a-f-]{36}$/);
    expect(await outboxIds(a)).toEqual([]);
  });

  it.each([
    ['a task with an empty title', { title: '' }, 'SYNC_FIELD_INVALID: title: not_empty'],
    [
      'a task that ends before it starts',
      { title: 'x', start_instant: '2026-01-02T00:00:00Z', end_instant: '2026-01-01T00:00:00Z' },
      'SYNC_DATE_RANGE_INVALID: end_instant: end_before_start',
    ],
    ['a move to follow-up without a date', { title: 'x', status: 'follow_up' }, 'SYNC_FOLLOW_UP_NEEDS_RESURFACE_DATE'],
  ])('records the server quarantining %s as an outgoing entry', async (_, fields, reason) => {
    const work = await workId(a);
    await a.client.pushNow();
    await createTask(a, work, fields);
    await a.client.pushNow();
    expect(await attention(a)).toEqual([expect.objectContaining({ kind: 'outgoing', reason, entity_type: 'task' })]);
    expect(await outboxIds(a)).toEqual([]);
  });

  it('sends and writes nothing while signed out', async () => {
    await workId(a);
    a.token = null;
    try {
      await a.client.pushNow();
    } finally {
      a.token = 'ta';
    }
    expect(server.requests).toEqual([]);
    expect((await outboxIds(a)).length).toBe(2);
    expect(await readActorId(a.adapter)).toBeNull();
  });

  it('pins each batch to its actor before it goes out, so a batch whose answer was lost is the same ops after a new registration', async () => {
    const work = await workId(a);
    await a.client.pushNow();
    const first = await readActorId(a.adapter);
    for (let i = 0; i < 250; i += 1) await createTask(a, work, { title: `t${i}` });
    server.faults.dropAnswerNext({ method: 'POST', path: '/sync/push', after: 1 });
    await expect(a.client.pushNow()).rejects.toThrow();
    const pinned = await a.adapter.select(
      "SELECT json_extract(payload, '$.sentActorId') AS actor, COUNT(*) AS n FROM outbox GROUP BY actor ORDER BY actor",
    );
    // The second batch, stored by the server, was pinned with the first one's results; the third never went out.
    expect(pinned).toEqual([
      { actor: null, n: 50 },
      { actor: first, n: 100 },
    ]);
    server.forgetDevice('alice', a.deviceId);
    await expect(a.client.pushNow()).rejects.toMatchObject({ code: 'DEVICE_UNKNOWN' });
    await a.client.pushNow();
    expect(await readActorId(a.adapter)).not.toBe(first);
    expect(await outboxIds(a)).toEqual([]);
    expect(await attention(a)).toEqual([]);
    expect(server.account('alice').entities.size).toBe(252);
  });

  it('registers again after the server forgot this device', async () => {
    const work = await workId(a);
    await a.client.pushNow();
    const first = await readActorId(a.adapter);
    server.forgetDevice('alice', a.deviceId);
    await createTask(a, work, { title: 'after' });
    await expect(a.client.pushNow()).rejects.toMatchObject({ code: 'DEVICE_UNKNOWN' });
    expect(await readActorId(a.adapter)).toBeNull();
    expect((await outboxIds(a)).length).toBe(1);
    await a.client.pushNow();
    expect(await readActorId(a.adapter)).not.toBeNull();
    expect(await readActorId(a.adapter)).not.toBe(first);
    expect(await outboxIds(a)).toEqual([]);
  });
});
