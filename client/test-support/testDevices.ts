// Test support: devices of one account against the test sync server, each its
// own database behind its own host process. The processes stay up across
// tests; `reset` empties the database, which is far quicker than a new one.
import { existsSync, mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import type { DatabaseAdapter, SqlParam } from '../data/adapter';
import { createHlcGenerator, type HlcGenerator } from '../data/clock';
import { newUuidV7 } from '../data/uuid';
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { startSyncServer, type SyncServer } from '../../tools/sync-server/server';
import { ensureDeviceId, readActorId } from '../changelog/device';
import { writeLocalChange, type LocalOp } from '../changelog/localWrite';
import { createSyncClient, type SyncClient } from '../sync/syncClient';
import { openTestDatabase, type TestDatabase } from './testDatabase';
import { seedWorkspaces } from '../workspaces/workspaceStore';

export interface TestDevice {
  readonly db: TestDatabase;
  adapter: DatabaseAdapter;
  deviceId: string;
  hlcGenerator: HlcGenerator;
  client: SyncClient;
  /** Milliseconds this device's clock runs ahead (negative: behind). */
  skewMs: number;
  /** The wall clock the device's stamps start from; tests may hold it still. */
  wallClock: () => number;
  /** The token it sends; null signs it out. */
  token: string | null;
}

// Tables the migrations fill and a reset must keep.
const kKeptTables = new Set(['_migrations', '_sync_marker']);

// A folder in memory where there is one: the host commits far quicker there.
function dataFolder(): string | undefined {
  return existsSync('/dev/shm') ? mkdtempSync(join('/dev/shm', 'quorvane-test-')) : undefined;
}

export async function openTestDevice(server: SyncServer, token: string): Promise<TestDevice> {
  const db = await openTestDatabase(dataFolder());
  const device = { db, token, skewMs: 0, wallClock: Date.now } as TestDevice;
  await rebuild(device, server);
  return device;
}

async function rebuild(device: TestDevice, server: SyncServer): Promise<void> {
  device.adapter = device.db.newAdapter();
  device.deviceId = await ensureDeviceId(device.adapter);
  // Seeded as the page seeds at start; the seeds take the adapter's own clock,
  // so this device's generator continues after their stamps, as one clock would.
  await seedWorkspaces(device.adapter);
  device.hlcGenerator = createHlcGenerator(device.deviceId, () => device.wallClock() + device.skewMs);
  const highest = (await device.adapter.select('SELECT MAX(hlc) AS max_hlc FROM field_version'))[0]?.max_hlc;
  if (highest !== null && highest !== undefined) device.hlcGenerator.receive(String(highest));
  device.client = syncClientFor(device, server);
}

/** A sync client for the device as a test build makes it, over `adapter` (the device's own by default). */
export function syncClientFor(
  device: TestDevice,
  server: SyncServer,
  adapter: DatabaseAdapter = device.adapter,
  // Long enough for a loopback answer on a busy machine; a case about the limit passes its own.
  timeoutMs = 10_000,
): SyncClient {
  return createSyncClient({
    adapter,
    deviceId: device.deviceId,
    apiBaseUrl: server.url,
    getAccessToken: () => device.token,
    getActorId: () => readActorId(device.adapter),
    getSignedInSubject: () => (device.token === null ? null : (server.state.tokens.get(device.token) ?? null)),
    hlcGenerator: device.hlcGenerator,
    timeoutMs,
  });
}

/** Empties every table of the change log and the data, then starts as a new device would. */
export async function resetTestDevice(device: TestDevice, server: SyncServer): Promise<void> {
  const tables = await device.adapter.select("SELECT name FROM sqlite_master WHERE type = 'table'");
  await device.adapter.writeAtomic(
    tables
      .map((row) => String(row.name))
      .filter((name) => !kKeptTables.has(name) && !name.startsWith('sqlite_'))
      .map((name) => ({ sql: `DELETE FROM "${name}"`, params: [] })),
  );
  // As a new database leaves the markers.
  await device.adapter.writeAtomic([
    { sql: 'DELETE FROM _sync_marker', params: [] },
    {
      sql: "INSERT INTO _sync_marker (name, value, recorded_at) VALUES ('post_upgrade_pass', 'fresh-install', ?)",
      params: [new Date().toISOString()],
    },
  ]);
  device.skewMs = 0;
  device.wallClock = Date.now;
  await rebuild(device, server);
}

/** The page starts again over the same database, as after the program was ended: nothing is emptied. */
export function restartTestDevice(device: TestDevice, server: SyncServer): Promise<void> {
  return rebuild(device, server);
}

/** A local change as a repository would write it. */
export async function writeChange(
  device: TestDevice,
  op: LocalOp,
  statement: { sql: string; params: SqlParam[] },
  opId: string = newUuidV7(),
): Promise<string> {
  return writeLocalChange(device.adapter, {
    entityStatement: statement,
    opId,
    hlcGenerator: device.hlcGenerator,
    actorId: device.deviceId,
    op,
  });
}

export async function createTask(
  device: TestDevice,
  workspaceId: string,
  fields: Record<string, string | null>,
  id: string = newUuidV7(),
): Promise<string> {
  const names = Object.keys(fields);
  await writeChange(
    device,
    { entityType: 'task', entityId: id, workspaceId, opType: 'create', fields },
    {
      sql:
        `INSERT OR IGNORE INTO task (id, workspace_id, created_at${names.map((n) => `, ${n}`).join('')}) ` +
        `VALUES (?, ?, ?${names.map(() => ', ?').join('')})`,
      params: [id, workspaceId, new Date().toISOString(), ...names.map((n) => fields[n] ?? null)],
    },
  );
  return id;
}

export async function updateTask(device: TestDevice, id: string, fields: Record<string, string | null>): Promise<void> {
  const workspaceId = (await device.adapter.select('SELECT workspace_id FROM task WHERE id = ?', [id]))[0]?.workspace_id;
  const names = Object.keys(fields);
  await writeChange(
    device,
    {
      entityType: 'task',
      entityId: id,
      workspaceId: workspaceId === undefined ? null : String(workspaceId),
      opType: 'update',
      fields,
    },
    {
      sql: `UPDATE task SET ${names.map((n) => `${n} = ?`).join(', ')} WHERE id = ?`,
      params: [...names.map((n) => fields[n] ?? null), id],
    },
  );
}

/** The device's Work seed. */
export async function workId(device: TestDevice): Promise<string> {
  const rows = await device.adapter.select("SELECT id FROM workspace WHERE seed_key = 'work'");
  return String(rows[0]?.id);
}

export async function outboxIds(device: TestDevice): Promise<string[]> {
  return (await device.adapter.select('SELECT id FROM outbox ORDER BY rowid')).map((r) => String(r.id));
}

/**
 * The test server and `count` devices of one account for the calling test file; each test starts
 * from an empty server and empty devices. `ready` receives them once they are open.
 */
export function devicesPerFile(count: 1 | 2, ready: (server: SyncServer, devices: TestDevice[]) => void): void {
  const tokens = ['ta', 'tb'].slice(0, count);
  let server: SyncServer | undefined;
  let devices: TestDevice[] = [];
  beforeAll(async () => {
    server = await startSyncServer({ tokens: Object.fromEntries(tokens.map((token) => [token, 'alice'])) });
    const started = server;
    devices = await Promise.all(tokens.map((token) => openTestDevice(started, token)));
    ready(started, devices);
  });
  afterAll(async () => {
    await Promise.all(devices.map((device) => device.db.close()));
    await server?.close();
  });
  beforeEach(async () => {
    if (!server) return;
    const started = server;
    started.reset();
    await Promise.all(devices.map((device) => resetTestDevice(device, started)));
  });
}

/** A pull batch held on its way to the database, for an edit to come in between. */
export interface HeldPullBatch {
  /** Sends the held batch on; the promise settles when the database has stored it. */
  release(): Promise<void>;
}

/**
 * An adapter that can hold the next pull batch (the one that writes `_pulled_rows`) before it
 * reaches the database, so a test can make a local edit while a pulled page is in flight.
 */
export function pullInterceptor(inner: DatabaseAdapter): {
  adapter: DatabaseAdapter;
  /** Resolves with the held batch when it arrives; `cancel` gives up waiting. */
  holdNextPullBatch(): { arrived: Promise<HeldPullBatch>; cancel(): void };
} {
  let hold: ((batch: HeldPullBatch) => void) | null = null;
  const adapter: DatabaseAdapter = {
    open: () => inner.open(),
    execute: (sql, params) => inner.execute(sql, params),
    select: (sql, params) => inner.select(sql, params),
    filePath: inner.filePath ? () => (inner.filePath as () => Promise<string>)() : undefined,
    writeAtomic(statements) {
      const arrived = hold;
      if (arrived === null || !statements.some((s) => s.sql.includes('INSERT INTO _pulled_rows'))) {
        return inner.writeAtomic(statements);
      }
      hold = null;
      return new Promise<void>((resolve, reject) => {
        arrived({
          release: () => {
            const stored = inner.writeAtomic(statements);
            stored.then(resolve, reject);
            return stored.catch(() => undefined);
          },
        });
      });
    },
  };
  return {
    adapter,
    holdNextPullBatch() {
      const arrived = new Promise<HeldPullBatch>((resolve) => {
        hold = resolve;
      });
      return {
        arrived,
        cancel: () => {
          hold = null;
        },
      };
    },
  };
}

/** The adapter with a step run just before each batch is sent: the step's writes reach the host first. */
export function sendingAfter(inner: DatabaseAdapter, first: () => Promise<void>): DatabaseAdapter {
  return {
    open: () => inner.open(),
    execute: (sql, params) => inner.execute(sql, params),
    select: (sql, params) => inner.select(sql, params),
    async writeAtomic(statements) {
      const before = first();
      const mine = inner.writeAtomic(statements);
      await before;
      return mine;
    },
  };
}

/** Thrown by a killed adapter: the program ended before this command reached the host. */
export class ProgramKilled extends Error {
  override readonly name = 'ProgramKilled';
}

/**
 * The adapter of a program that is killed at its `killAt`-th host command (counted from 1, reads
 * and writes alike): that command and every later one never reach the database, as if the process
 * ended there. `commands` counts what was sent, so a run without a kill tells how many there are.
 */
export function killableAdapter(
  inner: DatabaseAdapter,
  killAt = Number.POSITIVE_INFINITY,
): {
  adapter: DatabaseAdapter;
  /** Another host command of the same program (the credential store's, say), counted and killed alike. */
  run<T>(send: () => Promise<T>): Promise<T>;
  readonly commands: number;
  readonly killed: boolean;
} {
  let commands = 0;
  const run = <T>(send: () => Promise<T>): Promise<T> => {
    commands += 1;
    return commands >= killAt ? Promise.reject(new ProgramKilled(`killed at host command ${killAt}`)) : send();
  };
  return {
    run,
    adapter: {
      open: () => inner.open(),
      execute: (sql, params) => run(() => inner.execute(sql, params)),
      select: (sql, params) => run(() => inner.select(sql, params)),
      writeAtomic: (statements) => run(() => inner.writeAtomic(statements)),
    },
    get commands() {
      return commands;
    },
    get killed() {
      return commands >= killAt;
    },
  };
}
