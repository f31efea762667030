import { beforeEach, describe, expect, it } from 'vitest';
import type { SyncServer } from '../../tools/sync-server/server';
import {
  countNeedsAttention,
  discardHeldBackOp,
  discardOutgoingChange,
  dismissIncomingAttention,
  listHeldBackAttention,
  listIncomingAttention,
  listOutgoingAttention,
} from './needsAttention';
import { readFieldHlc } from '../changelog/localWrite';
import { createTask, devicesPerFile, outboxIds, updateTask, workId, type TestDevice } from '../test-support/testDevices';

let server: SyncServer;
let a: TestDevice;
devicesPerFile(1, (started, [first]) => {
  server = started;
  a = first as TestDevice;
});
let work: string;
beforeEach(async () => {
  work = await workId(a);
  await a.client.runSyncCycle();
});

async function quarantineNext(reason: string): Promise<string> {
  const [opId] = (await outboxIds(a)).slice(-1);
  server.state.forcedResults.set(opId ?? '', { status: 'quarantined', reason });
  await a.client.pushNow();
  return opId ?? '';
}

async function title(id: string) {
  return (await a.adapter.select('SELECT title, deleted_at FROM task WHERE id = ?', [id]))[0];
}

describe('settling a needs-attention entry', () => {
  it('discarding a new task the server never stored deletes it here with everything queued for it', async () => {
    const id = await createTask(a, work, { title: 'draft' });
    const opId = await quarantineNext('SYNC_FIELD_INVALID: title: too_long');
    await updateTask(a, id, { description: 'more' });
    const [entry] = await listOutgoingAttention(a.adapter);
    expect(entry).toMatchObject({ opId, taskTitle: 'draft', opType: 'create', entityType: 'task' });
    const result = await a.client.discardNeedsAttention(opId);
    expect(result.exists).toBe(false);
    await discardOutgoingChange(a.adapter, opId, result, { opType: 'create' });
    expect((await title(id))?.deleted_at).not.toBeNull();
    expect(await outboxIds(a)).toEqual([]);
    expect(await countNeedsAttention(a.adapter)).toBe(0);
  });

  it('discarding an edit takes the server values, except fields a newer local edit still queues', async () => {
    const id = await createTask(a, work, { title: 'server title', description: 'server notes' });
    await a.client.pushNow();
    await updateTask(a, id, { title: 'mine', description: 'mine too' });
    const opId = await quarantineNext('SYNC_FIELD_INVALID: title: too_long');
    await updateTask(a, id, { description: 'newest' });
    const result = await a.client.discardNeedsAttention(opId);
    await discardOutgoingChange(a.adapter, opId, result, { opType: 'update' });
    expect(await a.adapter.select('SELECT title, description FROM task WHERE id = ?', [id])).toEqual([
      { title: 'server title', description: 'newest' },
    ]);
    expect(await readFieldHlc(a.adapter, 'task', id, 'title')).toBeNull();
    expect(await readFieldHlc(a.adapter, 'task', id, 'description')).not.toBeNull();
  });

  it('discarding an edit of an entity the server lacks keeps it while another change still names it', async () => {
    const id = await createTask(a, work, { title: 'kept' });
    const opId = await quarantineNext('SYNC_ENTITY_MISSING');
    await updateTask(a, id, { title: 'again' });
    await discardOutgoingChange(a.adapter, opId, { opId, entityType: 'task', entityId: id, exists: false }, { opType: 'update' });
    expect((await title(id))?.deleted_at).toBeNull();
    expect((await outboxIds(a)).length).toBe(1);
  });

  it('discarding a held-back change drops the queued operation and keeps the local row', async () => {
    const id = await createTask(a, work, { title: 'local' });
    const [opId] = await outboxIds(a);
    await a.adapter.execute("UPDATE outbox SET payload = json_set(payload, '$.workspaceId', NULL) WHERE id = ?", [opId]);
    await a.client.pushNow();
    expect(await listHeldBackAttention(a.adapter)).toEqual([
      expect.objectContaining({ opId, reason: 'HELD_BACK_NO_WORKSPACE', entityName: 'local' }),
    ]);
    await discardHeldBackOp(a.adapter, opId ?? '');
    expect(await outboxIds(a)).toEqual([]);
    expect((await title(id))?.title).toBe('local');
    expect(await countNeedsAttention(a.adapter)).toBe(0);
  });

  it('dismissing an incoming entry keeps the set-aside row for a later try', async () => {
    const seq = server.injectPullRow('alice', {
      entityType: 'task',
      entityId: 't',
      field: 'colour',
      value: '"red"',
      hlc: `${Date.now()}:000000:x`,
      actorId: 'x',
      workspaceId: work,
    });
    await a.client.pullNow();
    expect(await listIncomingAttention(a.adapter)).toEqual([
      expect.objectContaining({ opId: `pull:${seq}`, seq, reason: 'PULL_UNKNOWN_FIELD', field: 'colour' }),
    ]);
    await dismissIncomingAttention(a.adapter, `pull:${seq}`);
    expect(await countNeedsAttention(a.adapter)).toBe(0);
    expect(await a.adapter.select('SELECT seq FROM _skipped_pull_rows')).toEqual([{ seq }]);
  });

  it('a retry the server accepts stores the change there', async () => {
    const id = await createTask(a, work, { title: '' });
    await a.client.pushNow();
    const [entry] = await listOutgoingAttention(a.adapter);
    expect(entry?.reason).toBe('SYNC_FIELD_INVALID: title: not_empty');
    const held = server.account('alice').quarantined.get(entry?.opId ?? '');
    if (held) held.op.fields = { title: 'fixed on the server' };
    expect(await a.client.retryNeedsAttention(entry?.opId ?? '')).toMatchObject({ status: 'applied' });
    expect(server.account('alice').entities.get(`task|${id}`)?.fields.get('title')?.value).toBe('fixed on the server');
  });
});
