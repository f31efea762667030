// The crash test's driver: runs the writer, kills it and its host with SIGKILL at a random
// moment, then reopens the database and checks that every acknowledged edit is whole.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { SqliteCommandAdapter, type SqlRow } from '../../client/data/adapter';
import { compareHlc } from '../../client/data/clock';
import { runMigrations } from '../../client/data/migrations';
import { BridgeHost } from '../../client/test-support/bridge';

const writerPath = resolve(import.meta.dirname, 'crashWriter.ts');

export interface CrashFigures {
  runs: number;
  kills: number;
  acknowledged: number;
  lost: number;
  partial: number;
  integrityFailures: number;
  migrationFailures: number;
  /** What went wrong, for the report; empty when all is well. */
  problems: string[];
}

export function emptyFigures(): CrashFigures {
  return { runs: 0, kills: 0, acknowledged: 0, lost: 0, partial: 0, integrityFailures: 0, migrationFailures: 0, problems: [] };
}

/** Starts the writer on `dataDir` and kills it after `killAfterMs`; resolves with the acknowledged op ids. */
async function runAndKill(dataDir: string, seed: number, killAfterMs: number, afterFirstAck: boolean): Promise<string[]> {
  const child = spawn(process.execPath, ['--import', 'tsx', writerPath, dataDir, String(seed)], {
    detached: true,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.stderr.resume();
  const acked: string[] = [];
  let timer: NodeJS.Timeout | undefined;
  const kill = (): void => {
    // The writer and its host share a process group: both die at the same instant.
    if (child.pid !== undefined) {
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }
  };
  const arm = (): void => {
    timer ??= setTimeout(kill, killAfterMs);
  };
  createInterface({ input: child.stdout }).on('line', (line) => {
    if (!line.startsWith('ack ')) return;
    acked.push(line.slice(4));
    if (afterFirstAck) arm();
  });
  if (!afterFirstAck) arm();
  // A writer that never acknowledges anything still ends.
  const guard = setTimeout(kill, 30_000);
  await new Promise((done) => child.once('exit', done));
  clearTimeout(guard);
  clearTimeout(timer);
  return acked;
}

interface OutboxRow {
  readonly id: string;
  readonly entityType: string;
  readonly entityId: string;
  readonly fields: Record<string, string | null>;
  readonly hlc: string;
}

function text(row: SqlRow, column: string): string {
  return String(row[column] ?? '');
}

async function migrateAgain(adapter: SqliteCommandAdapter, figures: CrashFigures): Promise<void> {
  try {
    await runMigrations(adapter);
  } catch (error) {
    figures.migrationFailures += 1;
    figures.problems.push(`migrations after the kill: ${String(error)}`);
  }
}

/** Checks one database after a kill; adds what it finds to `figures`. */
export async function checkDatabase(dataDir: string, acked: readonly string[], figures: CrashFigures): Promise<void> {
  const host = new BridgeHost(dataDir);
  const adapter = new SqliteCommandAdapter((command, args) => host.call(command, args));
  try {
    const integrity = await adapter.select('PRAGMA integrity_check');
    if (integrity.length !== 1 || Object.values(integrity[0] ?? {})[0] !== 'ok') {
      figures.integrityFailures += 1;
      figures.problems.push(`integrity_check: ${JSON.stringify(integrity)}`);
    }

    // Killed during its first start: nothing can have been acknowledged, and the next start migrates it.
    const tables = await adapter.select(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('outbox', 'task', 'field_version')",
    );
    if (tables.length < 3) {
      figures.lost += acked.length;
      if (acked.length > 0) figures.problems.push(`${acked.length} acknowledged operations in a database without its tables`);
      await migrateAgain(adapter, figures);
      return;
    }

    const outbox: OutboxRow[] = (await adapter.select('SELECT id, entity_type, entity_id, payload FROM outbox ORDER BY rowid')).map(
      (row) => {
        const payload = JSON.parse(text(row, 'payload')) as { fields: Record<string, string | null>; hlc: string };
        return { id: text(row, 'id'), entityType: text(row, 'entity_type'), entityId: text(row, 'entity_id'), ...payload };
      },
    );
    const queued = new Set(outbox.map((op) => op.id));
    for (const opId of acked) {
      if (!queued.has(opId)) {
        figures.lost += 1;
        figures.problems.push(`acknowledged operation ${opId} is not in the outbox`);
      }
    }

    const stamps = new Map<string, string>();
    for (const row of await adapter.select('SELECT entity_type, entity_id, field, hlc FROM field_version')) {
      stamps.set(`${text(row, 'entity_type')}/${text(row, 'entity_id')}/${text(row, 'field')}`, text(row, 'hlc'));
    }
    const tasks = new Map<string, SqlRow>();
    for (const row of await adapter.select('SELECT * FROM task')) tasks.set(text(row, 'id'), row);

    // The latest queued operation of each field must be the one the row and its stamp show.
    const latest = new Map<string, { op: OutboxRow; value: string | null }>();
    const created = new Set<string>();
    for (const op of outbox) {
      if (op.entityType !== 'task') continue;
      if (!tasks.has(op.entityId)) {
        figures.partial += 1;
        figures.problems.push(`operation ${op.id} is queued for task ${op.entityId}, which is not stored`);
        continue;
      }
      created.add(op.entityId);
      for (const [field, value] of Object.entries(op.fields)) {
        const key = `task/${op.entityId}/${field}`;
        const seen = latest.get(key);
        if (!seen || compareHlc(op.hlc, seen.op.hlc) > 0) latest.set(key, { op, value });
      }
    }
    for (const [key, { op, value }] of latest) {
      const field = key.split('/')[2] as string;
      const stored = tasks.get(op.entityId)?.[field] ?? null;
      const stamp = stamps.get(key);
      if (stamp !== op.hlc || (stored === null ? null : String(stored)) !== value) {
        figures.partial += 1;
        figures.problems.push(
          `task ${op.entityId}.${field}: row ${String(stored)} stamp ${String(stamp)}, last operation ${op.id} wrote ${String(value)} at ${op.hlc}`,
        );
      }
    }
    for (const id of tasks.keys()) {
      if (!created.has(id)) {
        figures.partial += 1;
        figures.problems.push(`task ${id} is stored without its queued operation`);
      }
    }

    await migrateAgain(adapter, figures);
  } finally {
    await host.close({ keepData: true });
  }
}

/**
 * Runs `kills` rounds over `databases` fresh databases in turn (each database lives through
 * several kills). One round in four kills during start-up, before anything was acknowledged.
 */
export async function runCrashTest(kills: number, databases: number, firstSeed = 1): Promise<CrashFigures> {
  const figures = emptyFigures();
  const dirs = Array.from({ length: databases }, () => mkdtempSync(join(tmpdir(), 'quorvane-crash-')));
  const acked = dirs.map((): string[] => []);
  try {
    for (let round = 0; round < kills; round += 1) {
      const seed = firstSeed + round;
      const slot = round % dirs.length;
      const dir = dirs[slot] as string;
      const duringStartUp = round % 4 === 3;
      const delay = duringStartUp ? (seed * 37) % 400 : 20 + ((seed * 7919) % 600);
      const roundAcked = await runAndKill(dir, seed, delay, !duringStartUp);
      figures.runs += 1;
      figures.kills += 1;
      figures.acknowledged += roundAcked.length;
      (acked[slot] as string[]).push(...roundAcked);
      await checkDatabase(dir, acked[slot] as string[], figures);
    }
  } finally {
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  }
  return figures;
}

export function summaryLine(figures: CrashFigures): string {
  return (
    `crash test: runs ${figures.runs}, kills ${figures.kills}, edits acknowledged ${figures.acknowledged}, ` +
    `lost ${figures.lost}, partial ${figures.partial}, integrity failures ${figures.integrityFailures}, ` +
    `migration failures ${figures.migrationFailures}`
  );
}
