import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { columnOf, openTestDatabase, type TestDatabase } from '../test-support/testDatabase';
import { ensureDeviceId } from './device';

let db: TestDatabase;

beforeEach(async () => {
  db = await openTestDatabase();
});
afterEach(() => db.close());

async function deviceRows(adapter = db.adapter) {
  return adapter.select('SELECT device_id, last_acked_seq, actor_id, server_min_protocol_version FROM device');
}

describe('the local device id', () => {
  it('is made once, even by first callers that run at the same time', async () => {
    const other = db.newAdapter();
    const ids = await Promise.all([ensureDeviceId(db.adapter), ensureDeviceId(db.adapter), ensureDeviceId(other)]);

    expect(new Set(ids).size).toBe(1);
    expect(await deviceRows()).toEqual([{ device_id: ids[0], last_acked_seq: 0, actor_id: null, server_min_protocol_version: null }]);
    expect(ids[0]).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it('stays the same after a restart', async () => {
    const id = await ensureDeviceId(db.adapter);
    await db.close({ keepData: true });
    db = await openTestDatabase(db.host.dataDir);
    expect(await ensureDeviceId(db.adapter)).toBe(id);
    expect(await columnOf(db.adapter, 'SELECT COUNT(*) FROM device')).toEqual(['1']);
  });
});
