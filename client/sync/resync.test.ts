import { describe, expect, it, vi } from 'vitest';
import type { SyncServer } from '../../tools/sync-server/server';
import { readDeviceSyncStatus } from './apiEnvelope';
import { STUCK_CURSOR_MESSAGE } from './fullResync';
import { dismissIncomingAttention, listIncomingAttention } from './needsAttention';
import { readMarker } from './postUpgradePass';
import { createWorkspace } from '../workspaces/workspaceStore';
import { createTask, devicesPerFile, outboxIds, workId, type TestDevice } from '../test-support/testDevices';

let server: SyncServer;
let a: TestDevice;
devicesPerFile(1, (started, [first]) => {
  server = started;
  a = first as TestDevice;
});

function resyncRequests(): number {
  return server.requests.filter((r) => r.path === '/sync/full-resync').length;
}

async function liveTasks(): Promise<string[]> {
  return (await a.adapter.select('SELECT id FROM task WHERE deleted_at IS NULL ORDER BY id')).map((r) => String(r.id));
}

/** A peer's stamp this many milliseconds ahead, so it wins over the device's own. */
function peerStamp(aheadMs: number): string {
  return `${String(Date.now() + aheadMs).padStart(13, '0')}:000000:peer`;
}

/** Drops the account's cursors so that the next pull is a full resync, and runs it; the refused values' warnings stay quiet. */
async function resyncQuietly(): Promise<void> {
  server.dropCursors('alice');
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  try {
    await a.client.pullNow();
  } finally {
    warn.mockRestore();
  }
}

interface PassCase {
  live: number;
  missing: number;
  /** Leftovers that carry a needs-attention entry. */
  flagged?: number;
  /** Every task left out of the snapshot. */
  noTaskInSnapshot?: boolean;
  recordedSubject?: string;
  declinedAgoMs?: number;
  marker?: 'fresh-install' | 'completed';
  expectRemoved: number;
  expectReason?: string;
  expectPass?: boolean;
}

const cases: [string, PassCase][] = [
  ['a fresh install never runs it', { live: 4, missing: 2, marker: 'fresh-install', expectRemoved: 0, expectPass: false }],
  ['3 of 10 missing are removed', { live: 10, missing: 3, expectRemoved: 3 }],
  [
    '6 of 10 missing look implausible',
    { live: 10, missing: 6, expectRemoved: 0, expectReason: 'implausible leftover count for task (6 of 10 live row(s))' },
  ],
  ['5 of 6 missing are removed: 5 is not above 5', { live: 6, missing: 5, expectRemoved: 5 }],
  [
    'a snapshot without any task declines',
    {
      live: 2,
      missing: 0,
      noTaskInSnapshot: true,
      expectRemoved: 0,
      expectReason: 'snapshot holds no task row while removable row(s) of that type exist locally (2 removable row(s) total)',
    },
  ],
  ['a flagged leftover is never removed', { live: 10, missing: 3, flagged: 1, expectRemoved: 2 }],
  [
    'another account than the recorded one declines',
    {
      live: 10,
      missing: 3,
      recordedSubject: 'bob',
      expectRemoved: 0,
      expectReason: 'signed-in account does not match the account this device last synced as (R3-IN-02)',
    },
  ],
  ['a decline an hour ago waits', { live: 10, missing: 3, declinedAgoMs: 3_600_000, expectRemoved: 0, expectPass: false }],
  ['a decline two days ago is tried again', { live: 10, missing: 3, declinedAgoMs: 2 * 86_400_000, expectRemoved: 3 }],
];

describe('the post-upgrade pass', () => {
  it.each(cases)('%s', async (_, c) => {
    await workId(a);
    // Rows inside a seed made here are always kept, so these live in a workspace of the user's.
    const work = await createWorkspace(a.adapter, 'Side', '#123456');
    const ids: string[] = [];
    for (let i = 0; i < c.live; i += 1) ids.push(await createTask(a, work, { title: `t${i}` }));
    await a.client.pushNow();
    await a.client.pullNow();
    // As a database from before the markers: data, and no pass marker.
    await a.adapter.execute("DELETE FROM _sync_marker WHERE name = 'post_upgrade_pass'");
    if (c.marker) await a.adapter.execute("INSERT INTO _sync_marker VALUES ('post_upgrade_pass', ?, 'then')", [c.marker]);
    // Over the account the registration recorded.
    if (c.recordedSubject)
      await a.adapter.execute("INSERT OR REPLACE INTO _sync_marker VALUES ('signed_in_subject', ?, 'then')", [c.recordedSubject]);
    if (c.declinedAgoMs !== undefined) {
      await a.adapter.execute("INSERT INTO _sync_marker VALUES ('post_upgrade_pass_declined_at', ?, 'then')", [
        new Date(Date.now() - c.declinedAgoMs).toISOString(),
      ]);
    }
    const missing = ids.slice(0, c.missing);
    for (const id of missing) server.state.snapshotOmits.add(`task|${id}`);
    if (c.noTaskInSnapshot) server.state.snapshotOmits.add('task|*');
    for (const id of missing.slice(0, c.flagged ?? 0)) {
      await a.adapter.execute(
        "INSERT INTO needs_attention (op_id, task_id, reason, quarantined_at, kind, entity_type, entity_id) VALUES (?, ?, 'x', 'then', 'incoming', 'task', ?)",
        [`pull:${id}`, id, id],
      );
    }
    const events: string[][] = [];
    a.client.subscribeDataChanged((event) => event.source === 'full-resync' && events.push([...event.entityTypes]));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    let warnings: string[];
    try {
      await a.client.pullNow();
    } finally {
      warnings = warn.mock.calls.map((call) => String(call[0]));
      warn.mockRestore();
    }

    expect(resyncRequests()).toBe(c.expectPass === false ? 0 : 1);
    expect(ids.length - (await liveTasks()).length).toBe(c.expectRemoved);
    if (c.expectPass === false) return;
    if (c.expectReason) {
      expect(warnings).toContainEqual(expect.stringContaining(c.expectReason));
      expect(await readMarker(a.adapter, 'post_upgrade_pass')).toBeNull();
      expect(await readMarker(a.adapter, 'post_upgrade_pass_declined_at')).not.toBeNull();
    } else {
      expect(await readMarker(a.adapter, 'post_upgrade_pass')).toBe('completed');
      if (c.expectRemoved > 0) expect(events).toContainEqual(['task']);
    }
    expect(await readMarker(a.adapter, 'signed_in_subject')).toBe(c.recordedSubject ?? 'alice');
  });
});

describe('the full resync', () => {
  it('merges a snapshot by stamp, lists a value of the wrong kind and applies the rest', async () => {
    await workId(a);
    await a.client.pushNow();
    const id = await createTask(a, await workId(a), { title: 't' });
    await a.client.pushNow();
    const entity = server.account('alice').entities.get(`task|${id}`);
    const stamp = peerStamp(60_000);
    entity?.fields.set('planned_date', { value: 'soon', hlc: stamp, actorId: 'peer' });
    entity?.fields.set('description', { value: 'kept', hlc: stamp, actorId: 'peer' });
    entity?.fields.set('deleted_at', { value: '2026-03-01T10:00:00.000Z', hlc: stamp, actorId: 'peer' });
    await resyncQuietly();
    // Deleted on the server: its other fields and its deletion time still arrive.
    expect((await a.adapter.select('SELECT planned_date, description, deleted_at FROM task WHERE id = ?', [id]))[0]).toEqual({
      planned_date: null,
      description: 'kept',
      deleted_at: '2026-03-01T10:00:00.000Z',
    });
    expect(await a.adapter.select("SELECT reason, field FROM needs_attention WHERE kind = 'incoming'")).toEqual([
      { reason: 'PULL_VALUE_REJECTED', field: 'planned_date' },
    ]);
  });

  it('lists a refused value under an op id that Dismiss removes, and a later valid value drops it', async () => {
    const work = await workId(a);
    await a.client.pushNow();
    const ids = [
      await createTask(a, work, { title: 'dismissed' }),
      await createTask(a, work, { title: 'pulled' }),
      await createTask(a, work, { title: 'resynced' }),
    ];
    await a.client.pushNow();
    const planned = (id: string, value: string, hlc: string) =>
      server.account('alice').entities.get(`task|${id}`)?.fields.set('planned_date', { value, hlc, actorId: 'peer' });
    const listed = async () => (await listIncomingAttention(a.adapter)).map((e) => e.opId);
    for (const id of ids) planned(id, 'soon', peerStamp(60_000));
    await resyncQuietly();
    const [dismissed, pulled, resynced] = ids.map((id) => `resync:task:${id}:planned_date`);
    expect((await listIncomingAttention(a.adapter)).map((e) => [e.opId, e.seq, e.field])).toEqual(
      [dismissed, pulled, resynced].sort().map((opId) => [opId, null, 'planned_date']),
    );
    await dismissIncomingAttention(a.adapter, dismissed!);
    expect((await listed()).sort()).toEqual([pulled, resynced].sort());

    server.injectPullRow('alice', {
      entityType: 'task',
      entityId: ids[1],
      field: 'planned_date',
      value: '"2026-06-01"',
      hlc: peerStamp(120_000),
      actorId: 'peer',
      workspaceId: work,
    });
    await a.client.pullNow();
    expect(await listed()).toEqual([resynced]);

    planned(ids[2]!, '2026-05-01', peerStamp(180_000));
    await resyncQuietly();
    // The dismissed value is still refused on the server, so this resync lists it again.
    expect(await listed()).toEqual([dismissed]);
    expect((await a.adapter.select('SELECT planned_date FROM task ORDER BY title')).map((r) => r.planned_date)).toEqual([
      null,
      '2026-06-01',
      '2026-05-01',
    ]);
  });

  it('makes the rows a device without any task lacks, each with the server’s stamps, and lists a refused value', async () => {
    const work = await workId(a);
    await a.client.pushNow();
    const ids = [await createTask(a, work, { title: 'one' }), await createTask(a, work, { title: 'two' })];
    await a.client.pushNow();
    const account = server.account('alice');
    const stamp = peerStamp(60_000);
    account.entities.get(`task|${ids[1]}`)?.fields.set('deadline', { value: 'someday', hlc: stamp, actorId: 'peer' });
    const stamps = async () =>
      a.adapter.select(
        "SELECT t.title, f.field, f.hlc FROM task t JOIN field_version f ON f.entity_type = 'task' AND f.entity_id = t.id " +
          'ORDER BY t.title, f.field',
      );
    const expected = await stamps();
    // As after another account's data was removed: no task, stamp or entry of one is left.
    await a.adapter.writeAtomic([
      { sql: "DELETE FROM field_version WHERE entity_type = 'task'", params: [] },
      { sql: 'DELETE FROM task', params: [] },
    ]);
    await resyncQuietly();
    expect(await stamps()).toEqual(expected);
    expect(await a.adapter.select("SELECT entity_id, field FROM needs_attention WHERE kind = 'incoming'")).toEqual([
      { entity_id: ids[1], field: 'deadline' },
    ]);
  });

  it('keeps the pages stored before a page request fails, each whole, and the next pull finishes the resync', async () => {
    const work = await workId(a);
    await a.client.pushNow();
    const ids: string[] = [];
    for (let i = 0; i < 6; i++) ids.push(await createTask(a, work, { title: `t${i}` }));
    await a.client.pushNow();
    const stamp = peerStamp(60_000);
    for (const id of ids) {
      server.account('alice').entities.get(`task|${id}`)?.fields.set('description', { value: 'new', hlc: stamp, actorId: 'peer' });
    }
    server.dropCursors('alice');
    // Two tasks a page, in id order: the third page's request is dropped while the second is stored.
    server.state.snapshotPageSize = 2;
    server.faults.resetNext({ path: '/sync/full-resync', after: 2 });
    const cursor = async () => (await a.adapter.select('SELECT last_acked_seq AS n FROM device'))[0]?.n;
    const before = await cursor();
    await expect(a.client.pullNow()).rejects.toThrow();
    const stored = async () =>
      a.adapter.select(
        "SELECT t.description, f.hlc FROM task t LEFT JOIN field_version f ON f.entity_type = 'task' " +
          "AND f.entity_id = t.id AND f.field = 'description' ORDER BY t.id",
      );
    const sorted = [...ids].sort();
    expect(await stored()).toEqual(sorted.map((_, i) => (i < 4 ? { description: 'new', hlc: stamp } : { description: null, hlc: null })));
    expect(await cursor()).toBe(before);
    await a.client.pullNow();
    expect(await stored()).toEqual(sorted.map(() => ({ description: 'new', hlc: stamp })));
    expect(resyncRequests()).toBe(3 + 4);
  });

  it('ends with an error when the server repeats its cursor, and leaves the outbox alone', async () => {
    const work = await workId(a);
    await a.client.pushNow();
    await createTask(a, work, { title: 'queued' });
    server.dropCursors('alice');
    server.state.stuckSnapshotCursor = 5;
    server.faults.serverErrorNext({ path: '/sync/push' });
    await expect(a.client.pullNow()).rejects.toThrow();
    expect((await outboxIds(a)).length).toBe(1);
    await expect(a.client.pullNow()).rejects.toThrow(STUCK_CURSOR_MESSAGE);
    expect(resyncRequests()).toBe(2);
    server.state.stuckSnapshotCursor = 0;
    await a.client.pullNow();
    expect(await outboxIds(a)).toEqual([]);
  });
});

describe('the update-required probe', () => {
  it('asks at most hourly while an update is required, and a lowered minimum lets the next cycle sync', async () => {
    await workId(a);
    await a.client.pushNow();
    await a.adapter.execute('UPDATE device SET server_min_protocol_version = 7');
    const probes = () => server.requests.filter((r) => r.path === '/sync/pull' && r.query.deviceId === undefined);

    server.faults.resetNext({ path: '/sync/pull' });
    await a.client.runSyncCycle();
    expect(probes()).toHaveLength(1);
    // A dropped connection is no probe: the next cycle asks again.
    await a.client.runSyncCycle();
    expect(probes()).toHaveLength(2);
    expect((await readDeviceSyncStatus(a.adapter)).updateRequired).toBe(true);
    // Within the hour: no probe, no push, no pull.
    const before = server.requests.length;
    await a.client.runSyncCycle();
    expect(server.requests.length).toBe(before);
    expect(probes()[1]?.query).toEqual({ since: '0', limit: '1', protocolVersion: '6' });
  });

  it('clears the mark when the probe reports minimum 6', async () => {
    await workId(a);
    await a.adapter.execute('UPDATE device SET server_min_protocol_version = 7');
    server.state.advertisedMinProtocolVersion = 6;
    await a.client.runSyncCycle();
    expect((await readDeviceSyncStatus(a.adapter)).updateRequired).toBe(false);
    expect(await outboxIds(a)).toEqual([]);
  });
});
