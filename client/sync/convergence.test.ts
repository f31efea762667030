// Devices of one account, each its own database behind its own host, and the
// test server: whatever order random edits, syncs and faults come in, once the
// faults stop and every device has synced, all of them and the server hold the
// same rows, field by field.
import fc from 'fast-check';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { startSyncServer, type SyncServer } from '../../tools/sync-server/server';
import { createTask, openTestDevice, resetTestDevice, updateTask, workId, writeChange, type TestDevice } from '../test-support/testDevices';

const kTaskFields = ['title', 'description', 'priority', 'status', 'board_order', 'deleted_at'] as const;
const kSlots = ['0', '1', '2', '3'].map((n) => `00000000-0000-7000-8000-00000000000${n}`);
const kDay = 86_400_000;

type Action =
  | { kind: 'create'; device: number; slot: number; home: boolean; title: string }
  | { kind: 'edit'; device: number; slot: number; field: string; value: string }
  | { kind: 'delete' | 'restore'; device: number; slot: number }
  | { kind: 'rename'; device: number; name: string }
  | { kind: 'sync'; device: number; step: 'cycle' | 'push' | 'pull' }
  | { kind: 'fault'; fault: 'push500' | 'pull500' | 'pushReset' | 'pushLost' | 'pull401' | 'cursorDropped' | 'badRow' }
  | { kind: 'clock'; device: number; skewMs: number }
  | { kind: 'tick'; ms: number };

const device = fc.integer({ min: 0, max: 2 });
const slot = fc.integer({ min: 0, max: kSlots.length - 1 });
const word = fc.constantFrom('alpha', 'beta', 'gamma', 'delta', 'کتاب', 'خانه');
const action: fc.Arbitrary<Action> = fc.oneof(
  fc.record({ kind: fc.constant('create' as const), device, slot, home: fc.boolean(), title: word }),
  // Values the server accepts: a refused edit rightly stays on its device until the user settles it.
  fc.oneof(
    ...(
      [
        ['title', word],
        ['description', word],
        ['priority', fc.constantFrom('1', '2', '3')],
        ['status', fc.constantFrom('backlog', 'today', 'done')],
        ['board_order', fc.constantFrom('a0', 'b5', 'c1')],
      ] as const
    ).map(([field, value]) => fc.record({ kind: fc.constant('edit' as const), device, slot, field: fc.constant(field), value })),
  ),
  fc.record({ kind: fc.constantFrom('delete' as const, 'restore' as const), device, slot }),
  fc.record({ kind: fc.constant('rename' as const), device, name: word }),
  fc.record({ kind: fc.constant('sync' as const), device, step: fc.constantFrom('cycle' as const, 'push' as const, 'pull' as const) }),
  fc.record({
    kind: fc.constant('fault' as const),
    fault: fc.constantFrom(
      'push500' as const,
      'pull500' as const,
      'pushReset' as const,
      'pushLost' as const,
      'pull401' as const,
      'cursorDropped' as const,
      'badRow' as const,
    ),
  }),
  fc.record({ kind: fc.constant('clock' as const), device, skewMs: fc.constantFrom(-2 * kDay, -60_000, 0, 60_000, 2 * kDay) }),
  fc.record({ kind: fc.constant('tick' as const), ms: fc.constantFrom(0, 1, 7) }),
);

let server: SyncServer;
let devices: TestDevice[];
beforeAll(async () => {
  server = await startSyncServer({ tokens: { t0: 'alice', t1: 'alice', t2: 'alice' } });
  devices = await Promise.all([0, 1, 2].map((n) => openTestDevice(server, `t${n}`)));
});
afterAll(async () => {
  await Promise.all(devices.map((d) => d.db.close()));
  await server.close();
});

function fieldValue(value: unknown): string | null {
  return value === null || value === undefined ? null : String(value);
}

async function hasTask(d: TestDevice, id: string): Promise<boolean> {
  return (await d.adapter.select('SELECT id FROM task WHERE id = ?', [id])).length > 0;
}

async function perform(a: Action, created: Set<number>, clock: { now: number }): Promise<void> {
  switch (a.kind) {
    case 'create': {
      // One device makes each row, as ids are never shared.
      if (created.has(a.slot)) return;
      created.add(a.slot);
      const d = devices[a.device] as TestDevice;
      await workId(d);
      const seed = a.home ? 'home' : 'work';
      const workspace = String((await d.adapter.select('SELECT id FROM workspace WHERE seed_key = ?', [seed]))[0]?.id);
      await createTask(d, workspace, { title: a.title, status: 'backlog' }, kSlots[a.slot]);
      return;
    }
    case 'edit':
    case 'delete':
    case 'restore': {
      const d = devices[a.device] as TestDevice;
      const id = kSlots[a.slot] as string;
      if (!(await hasTask(d, id))) return;
      if (a.kind === 'edit') await updateTask(d, id, { [a.field]: a.value });
      else await updateTask(d, id, { deleted_at: a.kind === 'delete' ? new Date(clock.now).toISOString() : null });
      return;
    }
    case 'rename': {
      const d = devices[a.device] as TestDevice;
      const work = await workId(d);
      await writeChange(
        d,
        { entityType: 'workspace', entityId: work, workspaceId: work, opType: 'update', fields: { name: a.name } },
        { sql: 'UPDATE workspace SET name = ? WHERE id = ?', params: [a.name, work] },
      );
      return;
    }
    case 'sync': {
      const client = (devices[a.device] as TestDevice).client;
      const run = a.step === 'cycle' ? client.runSyncCycle() : a.step === 'push' ? client.pushNow() : client.pullNow();
      await run.catch(() => undefined);
      return;
    }
    case 'fault': {
      const f = server.faults;
      if (a.fault === 'push500') f.serverErrorNext({ path: '/sync/push' }, 500);
      if (a.fault === 'pull500') f.serverErrorNext({ path: '/sync/pull' }, 502);
      if (a.fault === 'pushReset') f.resetNext({ path: '/sync/push' });
      if (a.fault === 'pushLost') f.dropAnswerNext({ path: '/sync/push' });
      if (a.fault === 'pull401') f.unauthorizedNext({ path: '/sync/pull' });
      if (a.fault === 'cursorDropped') server.dropCursors('alice');
      if (a.fault === 'badRow') {
        server.injectPullRow('alice', {
          entityType: 'task',
          entityId: kSlots[0],
          field: 'title',
          value: '"x"',
          hlc: 'bad',
          actorId: 'q',
          workspaceId: null,
        });
      }
      return;
    }
    case 'clock':
      (devices[a.device] as TestDevice).skewMs = a.skewMs;
      return;
    case 'tick':
      clock.now += a.ms;
      return;
  }
}

async function deviceRows(d: TestDevice) {
  const tasks = await d.adapter.select(`SELECT id, workspace_id, ${kTaskFields.join(', ')} FROM task ORDER BY id`);
  const workspaces = await d.adapter.select('SELECT id, name, color, archived_at FROM workspace ORDER BY id');
  return {
    tasks: tasks.map((row) => Object.fromEntries(Object.entries(row).map(([k, v]) => [k, fieldValue(v)]))),
    workspaces: workspaces.map((row) => Object.fromEntries(Object.entries(row).map(([k, v]) => [k, fieldValue(v)]))),
  };
}

function serverRows() {
  const account = server.account('alice');
  const of = (type: string, columns: readonly string[], withWorkspace: boolean) =>
    [...account.entities.values()]
      .filter((e) => e.entityType === type)
      .map((e) => {
        const row: Record<string, string | null> = { id: e.entityId };
        if (withWorkspace) row.workspace_id = e.workspaceId;
        for (const column of columns) row[column] = e.fields.get(column)?.value ?? null;
        return row;
      })
      .sort((x, y) => ((x.id ?? '') < (y.id ?? '') ? -1 : 1));
  return { tasks: of('task', kTaskFields, true), workspaces: of('workspace', ['name', 'color', 'archived_at'], false) };
}

async function runSchedule(actions: readonly Action[]): Promise<void> {
  server.reset();
  await Promise.all(devices.map((d) => resetTestDevice(d, server)));
  const clock = { now: Date.now() };
  for (const d of devices) d.wallClock = () => clock.now;
  await Promise.all(devices.map((d) => workId(d)));
  const created = new Set<number>();
  for (const a of actions) await perform(a, created, clock);

  server.faults.clear();
  for (const d of devices) d.skewMs = 0;
  // Two rounds, the devices side by side: the first carries every change up, the second brings them all down.
  for (let round = 0; round < 2; round += 1) await Promise.all(devices.map((d) => d.client.runSyncCycle()));

  const expected = serverRows();
  for (const d of devices) expect(await deviceRows(d)).toEqual(expected);
  expect(new Set(server.state.appliedOps).size).toBe(server.state.appliedOps.length);
  for (const d of devices) expect(await d.adapter.select('SELECT id FROM outbox')).toEqual([]);
}

describe('devices of one account', () => {
  it('converge in the schedules found before', async () => {
    await runSchedule([
      { kind: 'clock', device: 1, skewMs: -2 * kDay },
      { kind: 'rename', device: 0, name: 'کتاب' },
      { kind: 'create', device: 1, slot: 0, home: false, title: 'delta' },
    ]);
    // A full resync brings a deleted task to the devices that never saw it, so a later restore reaches them.
    await runSchedule([
      { kind: 'create', device: 1, slot: 2, home: false, title: 'alpha' },
      { kind: 'sync', device: 1, step: 'cycle' },
      { kind: 'delete', device: 1, slot: 2 },
      { kind: 'fault', fault: 'cursorDropped' },
    ]);
  });

  it('converge field by field whatever the order of edits, syncs and faults', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    try {
      await fc.assert(
        fc.asyncProperty(fc.array(action, { minLength: 1, maxLength: 14 }), (actions) => runSchedule(actions)),
        { numRuns: 200 },
      );
    } finally {
      warn.mockRestore();
    }
  }, 240_000);
});
