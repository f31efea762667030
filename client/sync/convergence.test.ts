// Three devices of one account, each its own database behind its own host, and
// the test server: whatever order edits, syncs and faults come in, once the
// faults stop and every device has synced, every synchronised table is the same
// on every device and the server, and every field holds the acknowledged write
// with the highest stamp.
import fc from 'fast-check';
import { afterAll, beforeAll, describe, expect, it, onTestFinished, vi } from 'vitest';
import { startSyncServer, type SyncServer } from '../../tools/sync-server/server';
import { compareHlc, type HlcStamp } from '../data/clock';
import { deriveSettingId } from '../changelog/uuidV5';
import {
  createTask,
  openTestDevice,
  pullInterceptor,
  resetTestDevice,
  sendingAfter,
  syncClientFor,
  writeChange,
  type TestDevice,
} from '../test-support/testDevices';
import type { DatabaseAdapter } from '../data/adapter';
import { seedWorkspacesAgain } from '../workspaces/workspaceStore';
import { removeOtherAccountData } from './accountSwitch';
import { dismissIncomingAttention, listIncomingAttention } from './needsAttention';
import { FULL_RESYNC_PENDING_MARKER, readMarker } from './postUpgradePass';
import { registerDevice } from './registration';
import type { User } from 'oidc-client-ts';
import { completeSignIn, SwitchIncomplete } from '../auth/signIn';

const kTaskFields = ['title', 'description', 'priority', 'status', 'board_order', 'planned_date', 'deleted_at'] as const;
const kSlots = ['0', '1', '2'].map((n) => `00000000-0000-7000-8000-00000000000${n}`);
const kHour = 3_600_000;
const kSettingKey = 'ui.theme';

type Device = 0 | 1 | 2;
type Seed = 'work' | 'home';
type Fault =
  | 'push500'
  | 'pull500'
  | 'push429'
  | 'pull429'
  | 'pushTimeout'
  | 'pullTimeout'
  | 'pushMalformed'
  | 'pullMalformed'
  | 'protocol'
  | 'pushReset'
  | 'pushLost'
  | 'pullLost'
  | 'cursorDropped'
  | 'badRow';

type Action =
  | { kind: 'edit'; device: Device; slot: number; field: string; value: string }
  | { kind: 'editDuringPull'; device: Device; slot: number; field: string; value: string; lands: 'before' | 'after' }
  | { kind: 'delete' | 'restore'; device: Device; slot: number }
  | { kind: 'setting'; device: Device; value: string }
  | { kind: 'rename'; device: Device; seed: Seed; name: string }
  | { kind: 'sync'; device: Device; step: 'cycle' | 'push' | 'pull' }
  | { kind: 'wholeRowDeletes'; on: boolean }
  | { kind: 'reregister'; device: Device }
  | { kind: 'switch'; device: Device; cancel: boolean }
  | { kind: 'install'; device: Device }
  | { kind: 'fault'; fault: Fault }
  | { kind: 'clock'; device: Device; skewMs: number }
  | { kind: 'tick'; ms: number };

const device = fc.constantFrom<Device>(0, 1, 2);
const slot = fc.integer({ min: 0, max: kSlots.length - 1 });
const word = fc.constantFrom('alpha', 'beta', 'gamma', 'کتاب', 'خانه');
// Values the server accepts: a refused edit rightly stays on its device until the user settles it.
const fieldEdit = fc.oneof(
  ...(
    [
      ['title', word],
      ['description', word],
      ['priority', fc.constantFrom('1', '2', '3')],
      ['status', fc.constantFrom('backlog', 'todo', 'done')],
      ['board_order', fc.constantFrom('a0', 'b5', 'c1')],
      ['planned_date', fc.constantFrom('2026-03-01', '2026-03-02')],
    ] as const
  ).map(([field, value]) => fc.record({ field: fc.constant<string>(field), value })),
);
const action: fc.Arbitrary<Action> = fc.oneof(
  {
    weight: 4,
    arbitrary: fc.record({ kind: fc.constant('edit' as const), device, slot }).chain((a) => fieldEdit.map((e) => ({ ...a, ...e }))),
  },
  {
    weight: 2,
    arbitrary: fc
      .record({ kind: fc.constant('editDuringPull' as const), device, slot, lands: fc.constantFrom('before' as const, 'after' as const) })
      .chain((a) => fieldEdit.map((e) => ({ ...a, ...e }))),
  },
  { weight: 2, arbitrary: fc.record({ kind: fc.constantFrom('delete' as const, 'restore' as const), device, slot }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('setting' as const), device, value: fc.constantFrom('dark', 'light') }) },
  {
    weight: 1,
    arbitrary: fc.record({ kind: fc.constant('rename' as const), device, seed: fc.constantFrom<Seed>('work', 'home'), name: word }),
  },
  {
    weight: 4,
    arbitrary: fc.record({
      kind: fc.constant('sync' as const),
      device,
      step: fc.constantFrom('cycle' as const, 'push' as const, 'pull' as const),
    }),
  },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('wholeRowDeletes' as const), on: fc.boolean() }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('reregister' as const), device }) },
  // The device signs in as the other account (bob, or back to alice), or the user cancels at the question.
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('switch' as const), device, cancel: fc.boolean() }) },
  {
    weight: 2,
    arbitrary: fc.record({
      kind: fc.constant('fault' as const),
      fault: fc.constantFrom<Fault>(
        'push500',
        'pull500',
        'push429',
        'pull429',
        'pushTimeout',
        'pullTimeout',
        'pushMalformed',
        'pullMalformed',
        'protocol',
        'pushReset',
        'pushLost',
        'pullLost',
        'cursorDropped',
        'badRow',
      ),
    }),
  },
  // Skews the server still takes as they are (under its limit of a day).
  {
    weight: 1,
    arbitrary: fc.record({
      kind: fc.constant('clock' as const),
      device,
      skewMs: fc.constantFrom(-23 * kHour, -60_000, 0, 60_000, 23 * kHour),
    }),
  },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('tick' as const), ms: fc.constantFrom(0, 1, 7) }) },
);

// A request that never answers costs this much; the settling rounds ride out a slow answer on a busy machine.
const kTimeoutMs = 500;

let server: SyncServer;
let devices: TestDevice[];
let pulls: ReturnType<typeof pullInterceptor>[];
let settingId: string;
beforeAll(async () => {
  server = await startSyncServer({ tokens: { t0: 'alice', t1: 'alice', t2: 'alice', b0: 'bob', b1: 'bob', b2: 'bob' } });
  devices = await Promise.all([0, 1, 2].map((n) => openTestDevice(server, `t${n}`)));
  settingId = await deriveSettingId('user', 'alice', kSettingKey);
});
afterAll(async () => {
  await Promise.all(devices.map((d) => d.db.close()));
  await server.close();
});

/** Every acknowledged-or-queued local write: the oracle's record of who wrote what under which stamp. */
interface Write {
  readonly key: string;
  readonly value: string | null;
  readonly hlc: HlcStamp;
}

interface Run {
  readonly writes: Write[];
  readonly clock: { now: number };
  /** The account each device is signed in as. */
  readonly accounts: Account[];
}

type Account = 'alice' | 'bob';

function dev(n: Device): TestDevice {
  return devices[n] as TestDevice;
}

async function seedId(d: TestDevice, seed: Seed): Promise<string> {
  return String((await d.adapter.select('SELECT id FROM workspace WHERE seed_key = ?', [seed]))[0]?.id);
}

/** A task edit through the given adapter, recorded with the stamp it was given. */
async function editTask(run: Run, d: TestDevice, adapter: DatabaseAdapter, id: string, field: string, value: string | null) {
  const row = (await d.adapter.select('SELECT workspace_id FROM task WHERE id = ?', [id]))[0];
  // Not on this device (yet): nothing shows it, so nothing edits it.
  if (!row) return;
  const workspaceId = String(row.workspace_id);
  const hlc = await writeChange(
    { ...d, adapter },
    { entityType: 'task', entityId: id, workspaceId, opType: 'update', fields: { [field]: value } },
    { sql: `UPDATE task SET ${field} = ? WHERE id = ?`, params: [value, id] },
  );
  run.writes.push({ key: `task|${id}|${field}`, value, hlc });
}

async function editDuringPull(run: Run, n: Device, a: Extract<Action, { kind: 'editDuringPull' }>) {
  const d = dev(n);
  const id = kSlots[a.slot] as string;
  const held = (pulls[n] as ReturnType<typeof pullInterceptor>).holdNextPullBatch();
  const pulling = d.client.pullNow().then(
    () => null,
    () => null,
  );
  const batch = await Promise.race([held.arrived, pulling]);
  held.cancel();
  if (batch === null) {
    // Nothing came to write: a plain edit.
    await editTask(run, d, d.adapter, id, a.field, a.value);
    return;
  }
  if (a.lands === 'before') {
    await editTask(run, d, d.adapter, id, a.field, a.value);
    await batch.release();
  } else {
    // Stamped while the page is in flight, stored just after it.
    await editTask(
      run,
      d,
      sendingAfter(d.adapter, () => batch.release()),
      id,
      a.field,
      a.value,
    );
  }
  await pulling;
}

/** A fresh user of the account as the sign-in hands it over; the test's tokens stand for its own. */
function userOf(account: Account, n: Device): User {
  return { profile: { sub: account, name: account }, access_token: `${account === 'alice' ? 't' : 'b'}${n}` } as unknown as User;
}

/**
 * The device signs in as the other account: asked, it removes the first one's data and registers
 * as the new one, or the user cancels and nothing changes. The changes of the first account that
 * never reached the server go with its data, and so leave the oracle's record.
 */
async function switchAccount(run: Run, n: Device, cancel: boolean): Promise<void> {
  const d = dev(n);
  const to: Account = run.accounts[n] === 'alice' ? 'bob' : 'alice';
  const user = userOf(to, n);
  const queued = (await d.adapter.select('SELECT id, payload FROM outbox')).map((row) => ({
    id: String(row.id),
    hlc: String((JSON.parse(String(row.payload)) as { hlc?: unknown }).hlc),
  }));
  const before = await deviceTables(d);
  const store = { removeUser: () => Promise.resolve(), storeUser: () => Promise.resolve() };
  try {
    await completeSignIn(user, d.adapter, server.url, fetch, {
      userStore: store,
      ask: () => Promise.resolve(!cancel),
      beforeRemoval: async () => {
        d.token = null;
        await d.client.whenIdle();
      },
    });
  } catch (error) {
    // Cancelled, or failed before anything was removed (a device that never synced has no other
    // account's data, so its registration is the sign-in's first step): the device is as it was.
    if (!(error instanceof SwitchIncomplete)) {
      expect(await deviceTables(d)).toEqual(before);
      return;
    }
    // The data went; the registration is made again at the next push.
  }
  d.token = user.access_token;
  run.accounts[n] = to;
  const lost = new Set(queued.filter((op) => !server.state.appliedOps.includes(op.id)).map((op) => op.hlc));
  for (let k = run.writes.length - 1; k >= 0; k -= 1) if (lost.has((run.writes[k] as Write).hlc)) run.writes.splice(k, 1);
}

/** Edits come from devices signed in as alice: the oracle is about her account. */
function editsAlice(run: Run, a: Action): boolean {
  return !('device' in a) || a.kind === 'sync' || a.kind === 'switch' || a.kind === 'clock' || run.accounts[a.device] === 'alice';
}

async function perform(run: Run, a: Action): Promise<void> {
  const f = server.faults;
  const push = { path: '/sync/push' };
  const pull = { path: '/sync/pull' };
  if (!editsAlice(run, a)) return;
  switch (a.kind) {
    case 'switch':
      return switchAccount(run, a.device, a.cancel);
    case 'edit':
      return editTask(run, dev(a.device), dev(a.device).adapter, kSlots[a.slot] as string, a.field, a.value);
    case 'editDuringPull':
      return editDuringPull(run, a.device, a);
    case 'delete':
    case 'restore': {
      const value = a.kind === 'delete' ? new Date(run.clock.now).toISOString() : null;
      return editTask(run, dev(a.device), dev(a.device).adapter, kSlots[a.slot] as string, 'deleted_at', value);
    }
    case 'setting': {
      // The same uuidV5 id on every device: each creates it where it lacks it.
      const d = dev(a.device);
      const exists = (await d.adapter.select('SELECT id FROM setting WHERE id = ?', [settingId])).length > 0;
      const fields: Record<string, string> = exists ? { value: a.value } : { key: kSettingKey, value: a.value };
      const hlc = await writeChange(
        d,
        { entityType: 'setting', entityId: settingId, workspaceId: settingId, opType: exists ? 'update' : 'create', fields },
        exists
          ? { sql: 'UPDATE setting SET value = ? WHERE id = ?', params: [a.value, settingId] }
          : { sql: 'INSERT INTO setting (id, key, value) VALUES (?, ?, ?)', params: [settingId, kSettingKey, a.value] },
      );
      for (const [field, value] of Object.entries(fields)) run.writes.push({ key: `setting|${settingId}|${field}`, value, hlc });
      return;
    }
    case 'rename': {
      const d = dev(a.device);
      const id = await seedId(d, a.seed);
      const hlc = await writeChange(
        d,
        { entityType: 'workspace', entityId: id, workspaceId: id, opType: 'update', fields: { name: a.name } },
        { sql: 'UPDATE workspace SET name = ? WHERE id = ?', params: [a.name, id] },
      );
      // Under the seed key: the id may still be this device's own until its first push moves it.
      run.writes.push({ key: `workspace|${a.seed}|name`, value: a.name, hlc });
      return;
    }
    case 'sync': {
      const client = dev(a.device).client;
      const step = a.step === 'cycle' ? client.runSyncCycle() : a.step === 'push' ? client.pushNow() : client.pullNow();
      await step.catch(() => undefined);
      return;
    }
    case 'install': {
      // A later install on this device: a fresh database with seeds made now.
      const d = dev(a.device);
      await resetTestDevice(d, server);
      connect(a.device, run);
      return;
    }
    case 'wholeRowDeletes':
      server.state.wholeRowDeletes = a.on;
      return;
    case 'reregister':
      server.state.newActorOnReregister = true;
      await dev(a.device).adapter.execute('UPDATE device SET actor_id = NULL');
      return;
    case 'fault': {
      const tooMany = { status: 429, headers: { 'retry-after': '0' }, body: { content: null, messages: [] } };
      if (a.fault === 'push500') f.serverErrorNext(push, 500);
      if (a.fault === 'pull500') f.serverErrorNext(pull, 502);
      if (a.fault === 'push429') f.answerNext(push, tooMany);
      if (a.fault === 'pull429') f.answerNext(pull, tooMany);
      if (a.fault === 'pushTimeout') f.hangNext(push);
      if (a.fault === 'pullTimeout') f.hangNext(pull);
      if (a.fault === 'pushMalformed') f.malformedNext(push);
      if (a.fault === 'pullMalformed') f.malformedNext(pull);
      if (a.fault === 'protocol') f.refuseProtocolBelow(7);
      if (a.fault === 'pushReset') f.resetNext(push);
      if (a.fault === 'pushLost') f.dropAnswerNext(push);
      if (a.fault === 'pullLost') f.dropAnswerNext(pull);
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
      dev(a.device).skewMs = a.skewMs;
      return;
    case 'tick':
      run.clock.now += a.ms;
      return;
  }
}

function text(value: unknown): string | null {
  // eslint-disable-next-line @typescript-eslint/no-base-to-string -- a stored cell is a JSON scalar
  return value === null || value === undefined ? null : String(value);
}

const kTables = {
  task: ['workspace_id', ...kTaskFields],
  workspace: ['name', 'color', 'archived_at'],
  setting: ['key', 'value', 'deleted_at'],
} as const;

async function deviceTables(d: TestDevice) {
  const out: Record<string, Record<string, string | null>[]> = {};
  for (const [table, columns] of Object.entries(kTables)) {
    const rows = await d.adapter.select(`SELECT id, ${columns.join(', ')} FROM ${table} ORDER BY id`);
    out[table] = rows.map((row) => Object.fromEntries(Object.entries(row).map(([k, v]) => [k, text(v)])));
  }
  return out;
}

function serverTables(subject = 'alice') {
  const account = server.account(subject);
  const out: Record<string, Record<string, string | null>[]> = {};
  for (const [table, columns] of Object.entries(kTables)) {
    out[table] = [...account.entities.values()]
      .filter((e) => e.entityType === table)
      .map((e) => {
        const row: Record<string, string | null> = { id: e.entityId };
        for (const column of columns) row[column] = column === 'workspace_id' ? e.workspaceId : (e.fields.get(column)?.value ?? null);
        return row;
      })
      .sort((x, y) => ((x.id ?? '') < (y.id ?? '') ? -1 : 1));
  }
  return out;
}

async function giveEveryDeviceTheRows(): Promise<void> {
  const first = dev(0);
  for (const [n, id] of kSlots.entries()) {
    const workspace = await seedId(first, n % 2 === 0 ? 'work' : 'home');
    await createTask(first, workspace, { title: `task ${n}`, status: 'backlog' }, id);
  }
  await settle();
}

/** Syncs every device in turn until a round starts with nothing queued anywhere and ends without a failure. */
async function settle(): Promise<void> {
  for (let round = 0; round < 8; round += 1) {
    const queued = (await Promise.all(devices.map((d) => d.adapter.select('SELECT id FROM outbox')))).some((r) => r.length > 0);
    let failed = false;
    for (const d of devices) await d.client.runSyncCycle().catch(() => (failed = true));
    if (!queued && !failed) return;
  }
}

/** The device's client over an adapter that can hold a pull batch, and its clock on the schedule's. */
function connect(n: Device, run: Run): void {
  const d = dev(n);
  const interceptor = pullInterceptor(d.adapter);
  pulls[n] = interceptor;
  d.client = syncClientFor(d, server, interceptor.adapter, kTimeoutMs);
  d.wallClock = () => run.clock.now;
}

interface ScheduleOptions {
  readonly giveRows?: boolean;
  /** A check after the schedule's actions, before the faults stop. */
  readonly meanwhile?: (run: Run) => Promise<void>;
}

async function runSchedule(actions: readonly Action[], options: ScheduleOptions = {}): Promise<Run> {
  server.reset();
  await Promise.all(devices.map((d) => resetTestDevice(d, server)));
  for (const [n, d] of devices.entries()) d.token = `t${n}`;
  const run: Run = { writes: [], clock: { now: Date.now() }, accounts: ['alice', 'alice', 'alice'] };
  pulls = [];
  for (const n of [0, 1, 2] as const) connect(n, run);
  if (options.giveRows ?? true) await giveEveryDeviceTheRows();
  for (const a of actions) await perform(run, a);
  await options.meanwhile?.(run);

  server.faults.clear();
  server.state.advertisedMinProtocolVersion = 6;
  for (const d of devices) {
    d.skewMs = 0;
    // A device told it is too old probes hourly; the server takes it again at once here.
    await d.adapter.execute('UPDATE device SET server_min_protocol_version = NULL');
  }
  await settle();
  // Nothing of alice's ever reached bob's account: only the seeds his devices brought.
  const bob = serverTables('bob');
  expect(bob.task).toEqual([]);
  expect(bob.setting).toEqual([]);
  expect(bob.workspace?.length ?? 0).toBeLessThanOrEqual(2);
  // Every device signs in as alice again, and then holds exactly her rows.
  for (const n of [0, 1, 2] as const) if (run.accounts[n] === 'bob') await switchAccount(run, n, false);
  await settle();

  const expected = serverTables();
  for (const d of devices) expect(await deviceTables(d)).toEqual(expected);
  // Every field holds the write with the highest stamp, on the server and so on every device.
  const account = server.account('alice');
  const latest = new Map<string, Write>();
  for (const w of run.writes) {
    const known = latest.get(w.key);
    if (!known || compareHlc(w.hlc, known.hlc) > 0) latest.set(w.key, w);
  }
  for (const [key, w] of latest) {
    const [type, idOrSeed, field] = key.split('|') as [string, string, string];
    const id = type === 'workspace' ? (account.seeds.get(idOrSeed) ?? idOrSeed) : idOrSeed;
    const stored = account.entities.get(`${type}|${id.toLowerCase()}`)?.fields.get(field);
    expect({ key, value: stored?.value ?? null }).toEqual({ key, value: w.value });
  }
  expect(new Set(server.state.appliedOps).size).toBe(server.state.appliedOps.length);
  for (const d of devices) {
    expect(await d.adapter.select('SELECT id FROM outbox')).toEqual([]);
    expect(await d.adapter.select("SELECT op_id, reason FROM needs_attention WHERE kind <> 'incoming'")).toEqual([]);
  }
  return run;
}

describe('devices of one account', () => {
  it.each<[string, Action[], ScheduleOptions?]>([
    [
      'an edit stamped while a pull page is in flight, on a slow clock',
      [
        { kind: 'tick', ms: 7 },
        { kind: 'edit', device: 2, slot: 0, field: 'status', value: 'todo' },
        { kind: 'clock', device: 1, skewMs: -60_000 },
        { kind: 'sync', device: 2, step: 'cycle' },
        { kind: 'editDuringPull', device: 1, slot: 0, field: 'status', value: 'done', lands: 'after' },
      ],
    ],
    [
      'an edit stored between the pull\u2019s read and its write',
      [
        { kind: 'edit', device: 2, slot: 0, field: 'status', value: 'todo' },
        { kind: 'sync', device: 2, step: 'cycle' },
        { kind: 'tick', ms: 7 },
        { kind: 'editDuringPull', device: 1, slot: 0, field: 'status', value: 'done', lands: 'before' },
      ],
      // Not shown reverted until the next cycle.
      {
        meanwhile: async () =>
          expect((await dev(1).adapter.select('SELECT status FROM task WHERE id = ?', [kSlots[0]]))[0]?.status).toBe('done'),
      },
    ],
    [
      'a restore after a full resync of a deleted row',
      [
        { kind: 'edit', device: 0, slot: 0, field: 'title', value: 'beta' },
        { kind: 'sync', device: 0, step: 'cycle' },
        { kind: 'delete', device: 0, slot: 0 },
        { kind: 'sync', device: 0, step: 'push' },
        { kind: 'fault', fault: 'cursorDropped' },
        { kind: 'sync', device: 1, step: 'pull' },
        { kind: 'restore', device: 0, slot: 0 },
      ],
    ],
    [
      'an undone deletion whose whole-row echo comes back',
      [
        { kind: 'wholeRowDeletes', on: true },
        { kind: 'delete', device: 0, slot: 0 },
        { kind: 'tick', ms: 1 },
        { kind: 'restore', device: 0, slot: 0 },
        { kind: 'sync', device: 0, step: 'cycle' },
      ],
    ],
    [
      'a seed renamed before the first sync, on a device whose seeds are older than another install\u2019s',
      [
        { kind: 'rename', device: 0, seed: 'work', name: 'کتاب' },
        { kind: 'install', device: 1 },
        { kind: 'sync', device: 1, step: 'cycle' },
        { kind: 'sync', device: 0, step: 'cycle' },
      ],
      { giveRows: false },
    ],
    [
      'a push whose answer was lost, sent again after the device registered again',
      [
        { kind: 'edit', device: 0, slot: 1, field: 'title', value: 'gamma' },
        { kind: 'fault', fault: 'pushLost' },
        { kind: 'sync', device: 0, step: 'push' },
        { kind: 'reregister', device: 0 },
        { kind: 'sync', device: 0, step: 'push' },
      ],
    ],
    [
      'a switch to another account and back, over a change whose push answer was lost and one never sent',
      [
        { kind: 'edit', device: 0, slot: 0, field: 'title', value: 'beta' },
        { kind: 'fault', fault: 'pushLost' },
        { kind: 'sync', device: 0, step: 'push' },
        { kind: 'edit', device: 0, slot: 1, field: 'title', value: 'gamma' },
        { kind: 'switch', device: 0, cancel: true },
        { kind: 'switch', device: 0, cancel: false },
        { kind: 'sync', device: 0, step: 'cycle' },
        { kind: 'edit', device: 1, slot: 1, field: 'priority', value: '3' },
        { kind: 'switch', device: 0, cancel: false },
        { kind: 'sync', device: 0, step: 'cycle' },
      ],
    ],
    [
      'a switch while the server refuses this version, and a switch back before it registered',
      [
        { kind: 'fault', fault: 'protocol' },
        { kind: 'switch', device: 2, cancel: false },
        { kind: 'switch', device: 2, cancel: false },
      ],
    ],
  ])('converge after %s', async (_, actions, options) => {
    await runSchedule(actions, options);
  });

  it('converge after a full resync lists a refused value, Dismiss removes it by its op id and a later valid value drops it', async () => {
    const id = kSlots[0] as string;
    const opId = `resync:task:${id}:planned_date`;
    const listed = async (n: Device) => (await listIncomingAttention(dev(n).adapter)).map((e) => e.opId);
    const resyncOn = async (n: Device) => {
      server.dropCursors('alice');
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      await dev(n)
        .client.pullNow()
        .finally(() => warn.mockRestore());
    };
    await runSchedule([], {
      meanwhile: async (run) => {
        // A value this version refuses, from a peer a minute ahead.
        const refused = { value: 'soon', hlc: `${String(Date.now() + 60_000).padStart(13, '0')}:000000:peer`, actorId: 'peer' };
        server.account('alice').entities.get(`task|${id}`)?.fields.set('planned_date', refused);
        await resyncOn(1);
        expect(await listed(1)).toEqual([opId]);
        await dismissIncomingAttention(dev(1).adapter, opId);
        expect(await listed(1)).toEqual([]);
        await resyncOn(2);
        expect(await listed(2)).toEqual([opId]);
        // A later valid value from another device: the settling sync drops the entry.
        await perform(run, { kind: 'tick', ms: 120_000 });
        await perform(run, { kind: 'edit', device: 0, slot: 0, field: 'planned_date', value: '2026-03-02' });
      },
    });
    for (const n of [0, 1, 2] as const) expect(await listed(n)).toEqual([]);
  });

  it('keep a device that signs in as another account apart from the first one', async () => {
    const run = await runSchedule([]);
    server.addToken('tb', 'bob');
    const d = dev(2);
    // A change of the first account that never reached it.
    await editTask(run, d, d.adapter, kSlots[1] as string, 'title', 'never sent');
    const alice = serverTables('alice');

    await removeOtherAccountData(d.adapter);
    await seedWorkspacesAgain(d.adapter);
    d.token = 'tb';
    // The later cases run with the device signed in as alice again.
    onTestFinished(() => {
      d.token = 't2';
    });
    await registerDevice(d.adapter, { apiBaseUrl: server.url, accessToken: 'tb', subject: 'bob' });
    await settle();

    expect(serverTables('alice')).toEqual(alice);
    expect(await deviceTables(dev(0))).toEqual(alice);
    const bob = serverTables('bob');
    expect(bob.task).toEqual([]);
    expect(bob.workspace).toHaveLength(2);
    expect(await deviceTables(d)).toEqual(bob);
    expect(await readMarker(d.adapter, FULL_RESYNC_PENDING_MARKER)).toBeNull();
    expect(await d.adapter.select('SELECT id FROM outbox')).toEqual([]);
  });

  it('converge field by field whatever the order of edits, syncs and faults', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    try {
      await fc.assert(
        fc.asyncProperty(fc.array(action, { minLength: 1, maxLength: 12 }), async (actions) => {
          await runSchedule(actions);
        }),
        { numRuns: 200 },
      );
    } finally {
      warn.mockRestore();
    }
  }, 600_000);
});
