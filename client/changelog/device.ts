// This installation's identity: the local device id, made once and never
// changed, and the actor id registration stores beside it.
import type { DatabaseAdapter } from '../data/adapter';
import { textOrNull } from '../data/cells';
import { newUuidV7 } from '../data/uuid';

const pendingDeviceIds = new WeakMap<DatabaseAdapter, Promise<string>>();

// The one device row's value in `column`, or null when there is no row or no value.
async function readDeviceColumn(adapter: DatabaseAdapter, column: 'device_id' | 'actor_id'): Promise<string | null> {
  return textOrNull((await adapter.select(`SELECT ${column} FROM device LIMIT 1`))[0]?.[column]);
}

async function readOrCreateDeviceId(adapter: DatabaseAdapter): Promise<string> {
  const existing = await readDeviceColumn(adapter, 'device_id');
  if (existing !== null) return existing;
  // Adds a row only to an empty table, so two first runs still leave one device.
  await adapter.execute(
    'INSERT INTO device (device_id, last_acked_seq) SELECT ?, ? WHERE NOT EXISTS (SELECT 1 FROM device)',
    [newUuidV7(), 0],
  );
  const created = await readDeviceColumn(adapter, 'device_id');
  if (created === null) throw new Error('device row missing after it was created');
  return created;
}

/** The local device id; the first call on an empty table creates the row. */
export function ensureDeviceId(adapter: DatabaseAdapter): Promise<string> {
  const pending = pendingDeviceIds.get(adapter);
  if (pending) return pending;
  const run = readOrCreateDeviceId(adapter).finally(() => {
    if (pendingDeviceIds.get(adapter) === run) pendingDeviceIds.delete(adapter);
  });
  pendingDeviceIds.set(adapter, run);
  return run;
}

/** The server's actor id for this device, or null before a registration. */
export function readActorId(adapter: DatabaseAdapter): Promise<string | null> {
  return readDeviceColumn(adapter, 'actor_id');
}
