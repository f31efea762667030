// A database file that is damaged, or from a newer version of the program, is reported and
// left exactly as it was: never overwritten, truncated or deleted, and a retry reads it again.
import { readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { errorText, SqliteCommandAdapter } from '../../client/data/adapter';
import { NewerDatabaseError, runMigrations } from '../../client/data/migrations';
import { BridgeHost } from '../../client/test-support/bridge';

// The bridge keeps the database file directly in its data folder.
const kFile = 'quorvane.sqlite';

async function migratedDatabase(): Promise<string> {
  const host = new BridgeHost();
  await runMigrations(new SqliteCommandAdapter((command, args) => host.call(command, args)));
  await host.close({ keepData: true });
  return host.dataDir;
}

/** Starts as the program does, twice (the error view's retry), and returns what each start said. */
async function startTwice(dataDir: string): Promise<string[]> {
  const said: string[] = [];
  const host = new BridgeHost(dataDir);
  for (let attempt = 0; attempt < 2; attempt += 1) {
    // A fresh adapter, as the retry's new run of the chain.
    const adapter = new SqliteCommandAdapter((command, args) => host.call(command, args));
    said.push(await runMigrations(adapter).then(() => 'started', errorText));
    // The error view names the file it could not use.
    expect(await adapter.filePath()).toBe(join(dataDir, kFile));
  }
  await host.close({ keepData: true });
  return said;
}

describe('a damaged database at start', () => {
  const cases: { name: string; damage: (file: string) => void; says: RegExp }[] = [
    {
      name: 'a file that is not a database',
      damage: (file) => writeFileSync(file, 'these are my notes, not a database\n'.repeat(200)),
      says: /file is not a database/,
    },
    { name: 'a truncated database', damage: (file) => truncateSync(file, 6000), says: /malformed|not a database/ },
  ];
  for (const { name, damage, says } of cases) {
    it(`reports ${name} and never changes it`, async () => {
      const dir = await migratedDatabase();
      const file = join(dir, kFile);
      damage(file);
      const before = readFileSync(file);
      const said = await startTwice(dir);
      expect(said).toHaveLength(2);
      for (const text of said) expect(text).toMatch(says);
      expect(readFileSync(file).equals(before)).toBe(true);
      rmSync(dir, { recursive: true, force: true });
    });
  }

  it('refuses a database a newer version migrated, before changing anything', async () => {
    const dir = await migratedDatabase();
    const host = new BridgeHost(dir);
    const adapter = new SqliteCommandAdapter((command, args) => host.call(command, args));
    await adapter.execute("INSERT INTO _migrations (id, applied_at) VALUES (31, '2027-01-01T00:00:00.000Z')");
    await adapter.execute('DROP TABLE needs_attention');
    await host.close({ keepData: true });
    const before = readFileSync(join(dir, kFile));

    const again = new BridgeHost(dir);
    const error = await runMigrations(new SqliteCommandAdapter((command, args) => again.call(command, args))).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(NewerDatabaseError);
    expect((error as NewerDatabaseError).newest).toBe(31);
    await again.close({ keepData: true });
    // The table a current run would have recreated stays missing: nothing ran.
    expect(readFileSync(join(dir, kFile)).equals(before)).toBe(true);
    rmSync(dir, { recursive: true, force: true });
  });
});
