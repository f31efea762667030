// Test support: one migrated database with the seeded Work and Home behind the
// real host commands for a whole test file, emptied of user rows before each
// test, so repository tests need not migrate a new file every time.
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { openTestDatabase, type TestDatabase } from './testDatabase';
import { seedWorkspaces, WORK_SEED_KEY, HOME_SEED_KEY } from '../workspaces/workspaceStore';

export interface SeededDatabase {
  readonly db: TestDatabase;
  readonly adapter: DatabaseAdapter;
  /** The ids of the seeded workspaces. */
  readonly work: string;
  readonly home: string;
}

// Tables a test may fill; the workspace seeds stay, unarchived.
const kClearedTables = [
  'task',
  'project',
  'checklist_item',
  'comment',
  'note',
  'note_block',
  'note_task_link',
  'meeting_note',
  'action_item',
  'brainstorm',
  'cluster',
  'idea_card',
  'outbox',
  'field_version',
  'needs_attention',
];

/** Opens the database once for the calling file (in memory-backed storage where there is one). */
export function seededDatabasePerFile(): () => SeededDatabase {
  let seeded: SeededDatabase | null = null;
  beforeAll(async () => {
    const base = existsSync('/dev/shm') ? '/dev/shm' : tmpdir();
    const db = await openTestDatabase(mkdtempSync(join(base, 'quorvane-test-')));
    await seedWorkspaces(db.adapter);
    const ids = async (key: string): Promise<string> =>
      String((await db.adapter.select('SELECT id FROM workspace WHERE seed_key = ?', [key]))[0]?.id);
    seeded = { db, adapter: db.adapter, work: await ids(WORK_SEED_KEY), home: await ids(HOME_SEED_KEY) };
  });
  beforeEach(async () => {
    if (!seeded) return;
    await seeded.adapter.writeAtomic([
      ...kClearedTables.map((table) => ({ sql: `DELETE FROM ${table}`, params: [] })),
      { sql: 'DELETE FROM workspace WHERE seed_key IS NULL', params: [] },
      { sql: 'UPDATE workspace SET archived_at = NULL', params: [] },
    ]);
  });
  afterAll(async () => {
    await seeded?.db.close();
  });
  return () => {
    if (!seeded) throw new Error('the seeded database is opened before the first test');
    return seeded;
  };
}
