// The sync server's answer envelope {content, messages} and the errors made
// from it, plus the server's minimum protocol version as this device recorded it.
import type { DatabaseAdapter } from '../data/adapter';

export const PROTOCOL_VERSION = 6;

/** The code that tells this version of the app that it may no longer sync. */
export const SYNC_PROTOCOL_UNSUPPORTED = 'SYNC_PROTOCOL_UNSUPPORTED';

/** One message of an envelope; `type` "error" fails the call. */
export interface ApiMessage {
  readonly type: string;
  readonly code: string;
  readonly text: string;
  readonly field?: string;
}

export interface ApiEnvelope {
  readonly content: unknown;
  readonly messages: readonly ApiMessage[];
}

export const NOT_AN_ENVELOPE = 'response is not a { content, messages } envelope';

export interface ApiErrorInit {
  /** The request label: method and path, e.g. "POST /sync/push". */
  label: string;
  status?: number | null;
  code?: string | null;
  serverMessage?: string | null;
  details?: readonly ApiMessage[] | null;
  /** What was wrong with the answer when the server named no code. */
  problem?: string | null;
  /** How long a 429 answer asked the client to wait (its `Retry-After`), or null. */
  retryAfterMs?: number | null;
}

/** A sync-server call that got an answer, and the answer was a failure. */
export class ApiError extends Error {
  override readonly name = 'ApiError';
  readonly label: string;
  readonly code: string | null;
  readonly status: number | null;
  readonly serverMessage: string | null;
  readonly details: readonly ApiMessage[] | null;
  readonly retryAfterMs: number | null;

  constructor(init: ApiErrorInit) {
    const status = init.status ?? null;
    const code = init.code ?? null;
    const reason = code ?? init.problem ?? 'unreadable response';
    super(`${init.label} failed${status === null ? '' : `: ${status}`} ${reason}`);
    this.label = init.label;
    this.code = code;
    this.status = status;
    this.serverMessage = init.serverMessage ?? null;
    this.details = init.details ?? null;
    this.retryAfterMs = init.retryAfterMs ?? null;
  }
}

/** The status of an answer that says the client sends too much, too often. */
export const TOO_MANY_REQUESTS = 429;

/** A `Retry-After` beyond this is taken as this: a wrong header must not stop sync for a day. */
export const MAX_RETRY_AFTER_MS = 3_600_000;

/**
 * The wait a `Retry-After` header asks for, in seconds or as a date, or null when it is
 * absent or unreadable.
 */
export function parseRetryAfter(header: string | null, now: number = Date.now()): number | null {
  if (header === null) return null;
  const text = header.trim();
  let ms: number;
  if (/^\d+$/.test(text)) ms = Number(text) * 1000;
  else {
    const at = Date.parse(text);
    if (Number.isNaN(at)) return null;
    ms = at - now;
  }
  return Math.min(Math.max(ms, 0), MAX_RETRY_AFTER_MS);
}

/** A sync-server call that never got an answer. */
export class NetworkError extends Error {
  override readonly name = 'NetworkError';
  readonly url: string;

  constructor(url: string, cause: unknown) {
    super(`network failure calling ${url}`, { cause });
    this.url = url;
  }
}

export const SIGNED_OUT_MESSAGES = {
  registration: 'signed out during actor registration',
  fullResync: 'signed out while fetching full-resync snapshot',
  retry: 'signed out while retrying a needs-attention op',
  discard: 'signed out while discarding a needs-attention op',
  briefing: 'signed out while requesting the briefing summary',
  aiUsage: 'signed out while reading the AI usage',
} as const;

/** A call needed the server while no access token was available. */
export class SyncSignedOutError extends Error {
  override readonly name = 'SyncSignedOutError';
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isEnvelope(body: unknown): body is { content: unknown; messages: unknown[] } {
  return isObject(body) && Array.isArray(body.messages) && Object.hasOwn(body, 'content');
}

function objectMessages(body: { messages: unknown[] }): Record<string, unknown>[] {
  return body.messages.filter(isObject);
}

function holdsErrorMessage(body: unknown): boolean {
  return isEnvelope(body) && objectMessages(body).some((message) => message.type === 'error');
}

function stringOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

/** The content of an envelope, or the `ApiError` it stands for. */
export function unwrapEnvelope(
  body: unknown,
  context: { label: string; status: number | null; retryAfterMs?: number | null },
): unknown {
  const { retryAfterMs = null } = context;
  if (!isEnvelope(body)) {
    throw new ApiError({ label: context.label, status: context.status, problem: NOT_AN_ENVELOPE, retryAfterMs });
  }
  const messages = objectMessages(body);
  const failure = messages.find((message) => message.type === 'error');
  if (failure) {
    throw new ApiError({
      label: context.label,
      status: context.status,
      code: stringOrNull(failure.code),
      serverMessage: stringOrNull(failure.text),
      details: messages.filter((message) => typeof message.field === 'string') as unknown as ApiMessage[],
      retryAfterMs,
    });
  }
  return body.content;
}

/** Reads a response's envelope: its content, or the failure it reports. */
export async function readEnvelope(response: Response, label: string): Promise<unknown> {
  let body: unknown = undefined;
  try {
    body = JSON.parse(await response.text());
  } catch {
    // A body that is not JSON counts as absent.
  }
  // A failed status without an error message reports the status, not the body.
  const readable = response.ok || holdsErrorMessage(body);
  const retryAfterMs = response.status === TOO_MANY_REQUESTS ? parseRetryAfter(response.headers.get('Retry-After')) : null;
  return unwrapEnvelope(readable ? body : undefined, { label, status: response.status, retryAfterMs });
}

/** The lowest protocol version the server still accepts, when the content says so. */
export function minProtocolVersionOf(content: unknown): number | null {
  if (!isObject(content)) return null;
  const value = content.minProtocolVersion;
  return typeof value === 'number' && Number.isInteger(value) ? value : null;
}

export type ServerOutcome = { result: unknown } | { error: unknown };

/** Keeps what the server said about its minimum protocol version on the device row. */
export async function recordServerMinProtocol(
  adapter: DatabaseAdapter,
  deviceId: string,
  outcome: ServerOutcome,
): Promise<void> {
  if ('result' in outcome) {
    const version = minProtocolVersionOf(outcome.result);
    if (version === null) return;
    // Stored as sent, lower too: a server that lowers its minimum ends the need to update.
    await adapter.execute(
      'UPDATE device SET server_min_protocol_version = ? WHERE device_id = ? AND server_min_protocol_version IS NOT ?',
      [version, deviceId, version],
    );
    return;
  }
  if (outcome.error instanceof ApiError && outcome.error.code === SYNC_PROTOCOL_UNSUPPORTED) {
    await adapter.execute(
      'UPDATE device SET server_min_protocol_version = MAX(COALESCE(server_min_protocol_version, 0), ?) WHERE device_id = ?',
      [PROTOCOL_VERSION + 1, deviceId],
    );
  }
}

export interface DeviceSyncStatus {
  readonly updateRequired: boolean;
  readonly clockSkewFlagAt: string | null;
}

export async function readDeviceSyncStatus(adapter: DatabaseAdapter): Promise<DeviceSyncStatus> {
  const rows = await adapter.select(
    'SELECT MAX(server_min_protocol_version) AS server_min_protocol_version, ' +
      'MAX(clock_skew_flag_at) AS clock_skew_flag_at FROM device',
  );
  const minimum = rows[0]?.server_min_protocol_version ?? null;
  const flag = rows[0]?.clock_skew_flag_at ?? null;
  return {
    updateRequired: minimum !== null && Number(minimum) > PROTOCOL_VERSION,
    clockSkewFlagAt: flag === null ? null : String(flag),
  };
}

/** The failure of a call held back because this app is too old for the server. */
export function updateRequiredError(label: string): ApiError {
  return new ApiError({ label, status: null, code: SYNC_PROTOCOL_UNSUPPORTED });
}
