// Registration with the sync server: the device id goes up, the actor id the
// server answers is stored in the device row.
import type { DatabaseAdapter, SqlStatement } from '../data/adapter';
import { ensureDeviceId, readActorId } from '../changelog/device';
import { ApiError, readEnvelope, recordServerMinProtocol } from './apiEnvelope';
import { requestInit, requestUrl, sendWithinLimit, withBearer, type SendOptions } from './apiClient';
import { registerDeviceRequest } from './wire';
import { SIGNED_IN_NAME_MARKER, SIGNED_IN_SUBJECT_MARKER } from './postUpgradePass';

export interface RegistrationContent {
  readonly actorId: string;
  readonly minProtocolVersion?: number;
}

/** Where a registration goes: the server, the bearer token, and how the request is sent. */
export interface RegistrationCall extends SendOptions {
  readonly apiBaseUrl: string;
  readonly accessToken: string;
  /**
   * The subject of the account whose token registers, or null when it is not known. Every
   * registration, at sign-in or before a push, names it, so that the account this device's
   * data belongs to is always recorded.
   */
  readonly subject: string | null;
  /** That account's name as its sign-in shows it, recorded with the subject; null when unknown. */
  readonly name?: string | null;
}

/** POST /devices/register; the content, or the failure the server reports. */
export async function postDeviceRegistration(deviceId: string, call: RegistrationCall): Promise<RegistrationContent> {
  const { apiBaseUrl, accessToken, subject: _subject, name: _name, ...options } = call;
  const request = registerDeviceRequest(deviceId);
  const init = withBearer(requestInit(request), accessToken);
  const response = await sendWithinLimit(requestUrl(apiBaseUrl, request), init, options);
  const content = await readEnvelope(response, request.label);
  const actorId = typeof content === 'object' && content !== null ? (content as { actorId?: unknown }).actorId : undefined;
  // Storing a missing actor id would report success and register again at every push.
  if (typeof actorId !== 'string' || actorId === '') {
    throw new ApiError({ label: request.label, status: response.status, problem: 'response has no actorId' });
  }
  return content as RegistrationContent;
}

/** Registers this device and stores the actor id the server answers. */
export async function registerDevice(adapter: DatabaseAdapter, call: RegistrationCall): Promise<string> {
  const deviceId = await ensureDeviceId(adapter);
  let content: RegistrationContent;
  try {
    content = await postDeviceRegistration(deviceId, call);
  } catch (error) {
    await recordServerMinProtocol(adapter, deviceId, { error });
    throw error;
  }
  await recordServerMinProtocol(adapter, deviceId, { result: content });
  // The actor id and the account this device's data belongs to, in one batch: a device that
  // registered always knows for whom, and a later sign-in of another account is told apart by it.
  // One recorded already stays until the switch to another account removes its data with it.
  const statements: SqlStatement[] = [
    { sql: 'UPDATE device SET actor_id = ? WHERE device_id = ?', params: [content.actorId, deviceId] },
  ];
  if (call.subject) {
    const at = new Date().toISOString();
    statements.push({
      sql: 'INSERT OR IGNORE INTO _sync_marker (name, value, recorded_at) VALUES (?, ?, ?)',
      params: [SIGNED_IN_SUBJECT_MARKER, call.subject, at],
    });
    if (call.name) {
      // The name goes with the subject it belongs to, never beside another account's.
      statements.push({
        sql:
          'INSERT INTO _sync_marker (name, value, recorded_at) SELECT ?, ?, ? ' +
          'WHERE EXISTS (SELECT 1 FROM _sync_marker WHERE name = ? AND value = ?) ' +
          'ON CONFLICT(name) DO UPDATE SET value = excluded.value, recorded_at = excluded.recorded_at',
        params: [SIGNED_IN_NAME_MARKER, call.name, at, SIGNED_IN_SUBJECT_MARKER, call.subject],
      });
    }
  }
  await adapter.writeAtomic(statements);
  return content.actorId;
}

/** The stored actor id, or a registration when there is none yet. */
export async function obtainActorId(adapter: DatabaseAdapter, call: RegistrationCall): Promise<string> {
  return (await readActorId(adapter)) ?? registerDevice(adapter, call);
}
