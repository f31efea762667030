// Push and pull of 10,000 field changes between two devices of one account through the real host
// (quorvane-bridge) and the test sync server, and a full resync of the same rows over the device
// that holds them and onto a fresh one, each beside a raw batched insert of the same rows into a
// third database in the same run, the two sides alternating run by run; and the peak memory of
// the pull. The test sync server runs in this process, so its work on each answer (the snapshot's
// JSON above all) counts in the sync's figures. Figures only; nothing is asserted.
import { getHeapStatistics } from 'node:v8';
import { afterAll, beforeAll, it } from 'vitest';
import type { SqlStatement } from '../../client/data/adapter';
import { newUuidV7 } from '../../client/data/uuid';
import { buildLocalWrite } from '../../client/changelog/localWrite';
import { startSyncServer, type SyncServer } from '../../tools/sync-server/server';
import { openTestDevice, resetTestDevice, workId, type TestDevice } from '../../client/test-support/testDevices';
import { reportBudget } from '../budget';

const kChanges = Number(process.env.BENCH_CHANGES ?? 10_000);
const kRuns = Number(process.env.BENCH_RUNS ?? 5);
// As the pull stores a page: the server's page size, one batch each.
const kBatch = 200;

let server: SyncServer;
let sender: TestDevice;
let receiver: TestDevice;
let raw: TestDevice;
let fresh: TestDevice;

beforeAll(async () => {
  server = await startSyncServer({ tokens: { ta: 'alice', tb: 'alice', tc: 'bob', td: 'alice' } });
  [sender, receiver, raw, fresh] = await Promise.all([
    openTestDevice(server, 'ta'),
    openTestDevice(server, 'tb'),
    openTestDevice(server, 'tc'),
    openTestDevice(server, 'td'),
  ]);
});
afterAll(async () => {
  await Promise.all([sender, receiver, raw, fresh].map((device) => device?.db.close()));
  await server?.close();
});

interface Change {
  readonly id: string;
  readonly title: string;
}

/** Queues one task creation of one field per change on the sender, through the write path, in batches. */
async function queueChanges(workspaceId: string, changes: readonly Change[]): Promise<void> {
  for (let start = 0; start < changes.length; start += kBatch) {
    const statements: SqlStatement[] = [];
    for (const change of changes.slice(start, start + kBatch)) {
      statements.push(
        ...buildLocalWrite({
          entityStatement: {
            sql: 'INSERT INTO task (id, workspace_id, title, created_at) VALUES (?, ?, ?, ?)',
            params: [change.id, workspaceId, change.title, new Date().toISOString()],
          },
          opId: newUuidV7(),
          hlcGenerator: sender.hlcGenerator,
          actorId: sender.deviceId,
          op: { entityType: 'task', entityId: change.id, workspaceId, opType: 'create', fields: { title: change.title } },
          now: new Date(),
        }).statements,
      );
    }
    await sender.adapter.writeAtomic(statements);
  }
}

/** The same rows written straight into the table, batch by batch, with nothing else. */
async function rawInsert(workspaceId: string, changes: readonly Change[]): Promise<number> {
  const start = performance.now();
  for (let first = 0; first < changes.length; first += kBatch) {
    await raw.adapter.writeAtomic(
      changes.slice(first, first + kBatch).map((change) => ({
        sql: 'INSERT INTO task (id, workspace_id, title, created_at) VALUES (?, ?, ?, ?)',
        params: [change.id, workspaceId, change.title, new Date().toISOString()],
      })),
    );
  }
  return performance.now() - start;
}

/** The time `body` takes. */
async function timed(body: () => Promise<void>): Promise<number> {
  const start = performance.now();
  await body();
  return performance.now() - start;
}

/**
 * Runs `body` while sampling this process's heap; the time taken and the peak growth over the
 * start. The heap's own figure is read, a cheap call, so that the sampling hardly weighs on the time.
 */
async function measured(body: () => Promise<void>): Promise<{ ms: number; peakHeapMb: number }> {
  globalThis.gc?.();
  const heapUsed = () => getHeapStatistics().used_heap_size;
  const base = heapUsed();
  let peak = base;
  const timer = setInterval(() => (peak = Math.max(peak, heapUsed())), 5);
  const ms = await timed(body);
  clearInterval(timer);
  peak = Math.max(peak, heapUsed());
  return { ms, peakHeapMb: (peak - base) / 1_048_576 };
}

const median = (values: readonly number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[mid]! : (sorted[mid - 1]! + sorted[mid]!) / 2;
};
const spread = (values: readonly number[]) =>
  `${median(values).toFixed(2)} (${Math.min(...values).toFixed(2)}–${Math.max(...values).toFixed(2)})`;

it('times the push and the pull of 10,000 field changes beside a raw insert of the same rows', async () => {
  const pushRatios: number[] = [];
  const pullRatios: number[] = [];
  const resyncOverRatios: number[] = [];
  const resyncFreshRatios: number[] = [];
  const rows: string[] = [];
  const heaps: number[] = [];
  const rawTimes: number[] = [];
  const resyncOverTimes: number[] = [];
  const resyncFreshTimes: number[] = [];
  for (let run = 0; run < kRuns; run++) {
    server.reset();
    await Promise.all([sender, receiver, raw, fresh].map((device) => resetTestDevice(device, server)));
    // The seeds and the registrations first, so the figures hold only the changes.
    await sender.client.pushNow();
    await receiver.client.pushNow();
    await receiver.client.pullNow();
    await fresh.client.pushNow();
    const workspaceId = await workId(sender);
    const changes = Array.from({ length: kChanges }, (_, i) => ({ id: newUuidV7(), title: `Task ${i + 1}` }));
    await queueChanges(workspaceId, changes);

    const sync = async () => {
      // Only the pull's heap is reported: the other sides are timed alone, as the raw insert is.
      const push = await timed(() => sender.client.pushNow());
      const pull = await measured(() => receiver.client.pullNow());
      // The server no longer serves the cursors: the next pull of each device is a full resync.
      server.dropCursors('alice');
      const resyncOver = await timed(() => receiver.client.pullNow());
      const resyncFresh = await timed(() => fresh.client.pullNow());
      return { push, pull, resyncOver, resyncFresh };
    };
    let rawMs: number;
    let figures: Awaited<ReturnType<typeof sync>>;
    // Alternate which side goes first, run by run.
    if (run % 2 === 0) {
      rawMs = await rawInsert(workspaceId, changes);
      figures = await sync();
    } else {
      figures = await sync();
      rawMs = await rawInsert(workspaceId, changes);
    }
    const received = (await receiver.adapter.select('SELECT COUNT(*) AS n FROM task'))[0]?.n;
    if (Number(received) !== kChanges) throw new Error(`the pull stored ${String(received)} of ${kChanges} tasks`);
    const resynced = (await fresh.adapter.select('SELECT COUNT(*) AS n FROM task'))[0]?.n;
    if (Number(resynced) !== kChanges) throw new Error(`the resync stored ${String(resynced)} of ${kChanges} tasks`);
    rawTimes.push(rawMs);
    resyncOverTimes.push(figures.resyncOver);
    resyncFreshTimes.push(figures.resyncFresh);
    resyncOverRatios.push(figures.resyncOver / rawMs);
    resyncFreshRatios.push(figures.resyncFresh / rawMs);
    pushRatios.push(figures.push / rawMs);
    // Speed relative to the raw insert: 1 is as fast, 0.5 half as fast.
    pullRatios.push(rawMs / figures.pull.ms);
    heaps.push(figures.pull.peakHeapMb);
    rows.push(
      `run ${run + 1}: raw insert ${rawMs.toFixed(0)} ms, push ${figures.push.toFixed(0)} ms, pull ${figures.pull.ms.toFixed(0)} ms, pull peak heap +${figures.pull.peakHeapMb.toFixed(1)} MB, ` +
        `resync over the rows ${figures.resyncOver.toFixed(0)} ms, resync onto a fresh device ${figures.resyncFresh.toFixed(0)} ms`,
    );
  }
  console.log(`\n${kChanges} field changes, ${kRuns} runs, batches of ${kBatch}`);
  for (const row of rows) console.log(row);
  console.log(`push time / raw insert time (median, min–max): ${spread(pushRatios)}`);
  console.log(`pull speed / raw insert speed (median, min–max): ${spread(pullRatios)}`);
  console.log(`pull peak heap growth MB (median, min–max): ${spread(heaps)}`);
  const ms = (values: readonly number[]) =>
    `${median(values).toFixed(0)} ms (${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)})`;
  console.log(
    `resync over the rows time / raw insert time (median, min–max): ${spread(resyncOverRatios)}; ` +
      `resync ${ms(resyncOverTimes)} beside raw insert ${ms(rawTimes)}`,
  );
  console.log(
    `resync onto a fresh device time / raw insert time (median, min–max): ${spread(resyncFreshRatios)}; ` +
      `resync ${ms(resyncFreshTimes)} beside raw insert ${ms(rawTimes)}`,
  );
  const budget = (what: string, values: readonly number[], limit: { max?: number; min?: number }) =>
    reportBudget({ what, value: median(values), low: Math.min(...values), high: Math.max(...values), unit: '×', ...limit });
  budget(`pull of ${kChanges} field changes: speed against a raw batched insert`, pullRatios, { min: 0.5 });
  budget(`push of ${kChanges} field changes: time against a raw batched insert`, pushRatios, { max: 3 });
  budget(`full resync of ${kChanges} rows over a device holding them: time against a raw batched insert`, resyncOverRatios, {
    max: 2,
  });
  budget(`full resync of ${kChanges} rows onto a fresh device: time against a raw batched insert`, resyncFreshRatios, {
    max: 2,
  });
});
