// Edits the page was told are saved survive a SIGKILL of the host at any moment, whole.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { SqliteCommandAdapter } from '../../client/data/adapter';
import { runMigrations } from '../../client/data/migrations';
import { BridgeHost } from '../../client/test-support/bridge';
import { checkDatabase, emptyFigures, runCrashTest, summaryLine } from './crashRun';

describe('the crash test', () => {
  it('finds a lost edit and each kind of half-written batch', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'quorvane-crash-check-'));
    const host = new BridgeHost(dir);
    const adapter = new SqliteCommandAdapter((command, args) => host.call(command, args));
    await runMigrations(adapter);
    const payload = (title: string, hlc: string): string =>
      JSON.stringify({ opType: 'create', workspaceId: null, fields: { title }, hlc, baseVersion: null });
    await adapter.writeAtomic([
      // A row without its queued operation.
      { sql: "INSERT INTO task (id, title, created_at) VALUES ('t1', 'a', 'now')", params: [] },
      // A queued operation whose row is missing.
      {
        sql: "INSERT INTO outbox (id, entity_type, entity_id, payload, created_at) VALUES ('op2', 'task', 't2', ?, 'now')",
        params: [payload('b', '0000000000001:000000:x')],
      },
      // A row and operation whose stamp never got written.
      { sql: "INSERT INTO task (id, title, created_at) VALUES ('t3', 'c', 'now')", params: [] },
      {
        sql: "INSERT INTO outbox (id, entity_type, entity_id, payload, created_at) VALUES ('op3', 'task', 't3', ?, 'now')",
        params: [payload('c', '0000000000002:000000:x')],
      },
    ]);
    await host.close({ keepData: true });

    const figures = emptyFigures();
    await checkDatabase(dir, ['op3', 'op-lost'], figures);
    rmSync(dir, { recursive: true, force: true });
    expect(figures).toMatchObject({ lost: 1, partial: 3, integrityFailures: 0, migrationFailures: 0 });
  });

  it('keeps every acknowledged edit, with its stamps and outbox entry, across 20 kills', async () => {
    const figures = await runCrashTest(20, 2);
    const line = summaryLine(figures);
    const out = resolve(import.meta.dirname, '../../test-output/figures');
    mkdirSync(out, { recursive: true });
    writeFileSync(join(out, 'crash.txt'), `${line}\n`);
    console.log(line);
    expect(figures.problems).toEqual([]);
    expect(figures.acknowledged).toBeGreaterThan(0);
  }, 240_000);
});
