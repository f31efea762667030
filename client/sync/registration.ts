// Registration with the sync server: the device id goes up, the actor id the
// server answers is stored in the device row.
import type { DatabaseAdapter } from '../data/adapter';
import { ensureDeviceId, readActorId } from '../changelog/device';
import { ApiError, readEnvelope, recordServerMinProtocol } from './apiEnvelope';
import { requestInit, requestUrl, sendWithinLimit, withBearer, type SendOptions } from './apiClient';
import { registerDeviceRequest } from './wire';
import { SIGNED_IN_SUBJECT_MARKER } from './postUpgradePass';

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
}

/** POST /devices/register; the content, or the failure the server reports. */
export async function postDeviceRegistration(deviceId: string, call: RegistrationCall): Promise<RegistrationContent> {
  const { apiBaseUrl, accessToken, subject: _subject, ...options } = call;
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
  await adapter.execute('UPDATE device SET actor_id = ? WHERE device_id = ?', [content.actorId, deviceId]);
  // The account this device's data belongs to: a later sign-in of another one is told apart by
  // it. One recorded already stays until the switch to another account removes its data with it.
  if (call.subject) {
    await adapter.execute('INSERT OR IGNORE INTO _sync_marker (name, value, recorded_at) VALUES (?, ?, ?)', [
      SIGNED_IN_SUBJECT_MARKER,
      call.subject,
      new Date().toISOString(),
    ]);
  }
  return content.actorId;
}

/** The stored actor id, or a registration when there is none yet. */
export async function obtainActorId(adapter: DatabaseAdapter, call: RegistrationCall): Promise<string> {
  return (await readActorId(adapter)) ?? registerDevice(adapter, call);
}
