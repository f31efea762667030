// This installation's identity: the local device id, made once and never
// changed, and the actor id the sync server gives it at registration.
import type { DatabaseAdapter } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { ApiError, readEnvelope, recordServerMinProtocol } from './apiEnvelope';
import { pageFetch, requestInit, requestUrl, sendWithinLimit, withBearer, type FetchFn, type SendOptions } from './apiClient';
import { registerDeviceRequest } from './wire';

const pendingDeviceIds = new WeakMap<DatabaseAdapter, Promise<string>>();

// The one device row's value in `column`, or null when there is no row or no value.
async function readDeviceColumn(adapter: DatabaseAdapter, column: 'device_id' | 'actor_id'): Promise<string | null> {
  const value = (await adapter.select(`SELECT ${column} FROM device LIMIT 1`))[0]?.[column];
  return value === undefined || value === null ? null : String(value);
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

export interface RegistrationContent {
  readonly actorId: string;
  readonly minProtocolVersion?: number;
}

/** POST /devices/register; the content, or the failure the server reports. */
export async function postDeviceRegistration(
  apiBaseUrl: string,
  deviceId: string,
  accessToken: string,
  fetchFn: FetchFn = pageFetch,
  options: Omit<SendOptions, 'fetchFn'> = {},
): Promise<RegistrationContent> {
  const request = registerDeviceRequest(deviceId);
  const init = withBearer(requestInit(request), accessToken);
  const response = await sendWithinLimit(requestUrl(apiBaseUrl, request), init, { ...options, fetchFn });
  const content = await readEnvelope(response, request.label);
  const actorId = typeof content === 'object' && content !== null ? (content as { actorId?: unknown }).actorId : undefined;
  // Storing a missing actor id would report success and register again at every push.
  if (typeof actorId !== 'string' || actorId === '') {
    throw new ApiError({ label: request.label, status: response.status, problem: 'response has no actorId' });
  }
  return content as RegistrationContent;
}

/** Registers this device and stores the actor id the server answers. */
export async function registerDevice(
  adapter: DatabaseAdapter,
  apiBaseUrl: string,
  accessToken: string,
  fetchFn: FetchFn = pageFetch,
  options: Omit<SendOptions, 'fetchFn'> = {},
): Promise<string> {
  const deviceId = await ensureDeviceId(adapter);
  let content: RegistrationContent;
  try {
    content = await postDeviceRegistration(apiBaseUrl, deviceId, accessToken, fetchFn, options);
  } catch (error) {
    await recordServerMinProtocol(adapter, deviceId, { error });
    throw error;
  }
  await recordServerMinProtocol(adapter, deviceId, { result: content });
  await adapter.execute('UPDATE device SET actor_id = ? WHERE device_id = ?', [content.actorId, deviceId]);
  return content.actorId;
}

/** The stored actor id, or a registration when there is none yet. */
export async function obtainActorId(
  adapter: DatabaseAdapter,
  apiBaseUrl: string,
  accessToken: string,
  fetchFn: FetchFn = pageFetch,
  options: Omit<SendOptions, 'fetchFn'> = {},
): Promise<string> {
  return (await readActorId(adapter)) ?? registerDevice(adapter, apiBaseUrl, accessToken, fetchFn, options);
}
