// The sync server's endpoints as this client calls them: method, path, query,
// body and the label its errors carry; and the records that travel.
import { PROTOCOL_VERSION } from './apiEnvelope';

export type PushResultStatus = 'applied' | 'quarantined' | 'remapped' | 'discarded';

/** One queued operation as sent. `actorId` is the server's name for this device. */
export interface WireOp {
  readonly opId: string;
  readonly entityType: string;
  readonly entityId: string;
  readonly workspaceId: string;
  readonly actorId: string;
  readonly opType: string;
  readonly hlc: string;
  readonly fields: Readonly<Record<string, string | null>>;
  readonly seedKey: string | null;
  readonly baseVersion: Readonly<Record<string, string | null>> | null;
}

export interface PushResult {
  readonly opId: string;
  readonly status: PushResultStatus;
  readonly reason?: string;
  readonly reasonCode?: string;
  readonly canonicalId?: string;
  readonly effectiveHlc?: string;
}

export interface PullRow {
  readonly seq: number;
  readonly entityType: string;
  readonly entityId: string;
  readonly field: string | null;
  readonly value: string | null;
  readonly hlc: string;
  readonly actorId: string;
  readonly workspaceId: string | null;
  readonly serverTs: string;
}

export interface PullPage {
  readonly rows: readonly PullRow[];
  readonly hasMore: boolean;
  readonly resyncRequired?: boolean;
}

export interface SnapshotEntity {
  readonly entityType: string;
  readonly entityId: string;
  readonly deleted: boolean;
  readonly fields: Readonly<Record<string, string | number | boolean | null>>;
  readonly fieldVersions: readonly { field: string; hlc: string; actorId: string }[];
}

export interface FullResyncPage {
  readonly entities: readonly SnapshotEntity[];
  readonly hasMore: boolean;
  readonly nextCursor: string;
}

export interface RetryResult {
  readonly opId: string;
  readonly status: PushResultStatus;
  readonly reason?: string;
}

export interface DiscardResult {
  readonly opId: string;
  readonly entityType: string;
  readonly entityId: string;
  readonly exists: boolean;
  readonly fields?: Readonly<Record<string, string>>;
}

export interface BriefingSummary {
  readonly bullets: readonly { taskId: string; text: string }[];
}

export interface AiUsage {
  readonly spentUsd: number;
  readonly budgetUsd: number;
  readonly requestsToday: number;
  readonly dailyCap: number;
}

export interface BriefingRequest {
  readonly localDate: string;
  readonly timeZone: string;
  readonly locale: 'en' | 'fa';
  readonly force: boolean;
}

/** One call to the server, before the base address and the token are added. */
export interface ServerRequest {
  readonly method: 'GET' | 'POST';
  /** The path with its query, to append to the base address. */
  readonly path: string;
  readonly body?: Readonly<Record<string, unknown>>;
  readonly label: string;
}

type QueryValue = string | number | null | undefined;

// Keys keep their order; absent values are left out; values are URL-encoded.
function withQuery(path: string, query: readonly (readonly [string, QueryValue])[]): string {
  const search = new URLSearchParams();
  for (const [key, value] of query) if (value !== null && value !== undefined) search.append(key, String(value));
  const text = search.toString();
  return text === '' ? path : `${path}?${text}`;
}

export function registerDeviceRequest(deviceId: string): ServerRequest {
  return {
    method: 'POST',
    path: '/devices/register',
    body: { protocolVersion: PROTOCOL_VERSION, deviceId },
    label: 'POST /devices/register',
  };
}

export function pushRequest(deviceId: string, ops: readonly WireOp[]): ServerRequest {
  return {
    method: 'POST',
    path: '/sync/push',
    body: { protocolVersion: PROTOCOL_VERSION, deviceId, ops },
    label: 'POST /sync/push',
  };
}

export function pullRequest(query: { since: number; deviceId: string; limit?: number }): ServerRequest {
  return {
    method: 'GET',
    path: withQuery('/sync/pull', [
      ['since', query.since],
      ['deviceId', query.deviceId],
      ['protocolVersion', PROTOCOL_VERSION],
      ['limit', query.limit],
    ]),
    label: 'GET /sync/pull',
  };
}

export function updateProbeRequest(): ServerRequest {
  return {
    method: 'GET',
    path: withQuery('/sync/pull', [
      ['since', 0],
      ['limit', 1],
      ['protocolVersion', PROTOCOL_VERSION],
    ]),
    label: 'GET /sync/pull (update-required probe)',
  };
}

export function fullResyncRequest(query: { deviceId: string; cursor?: string | null; limit?: number }): ServerRequest {
  return {
    method: 'GET',
    path: withQuery('/sync/full-resync', [
      ['deviceId', query.deviceId],
      ['protocolVersion', PROTOCOL_VERSION],
      ['cursor', query.cursor],
      ['limit', query.limit],
    ]),
    label: 'GET /sync/full-resync',
  };
}

function needsAttentionRequest(opId: string, action: 'retry' | 'discard'): ServerRequest {
  return {
    method: 'POST',
    path: withQuery(`/sync/needs-attention/${encodeURIComponent(opId)}/${action}`, [['protocolVersion', PROTOCOL_VERSION]]),
    label: `POST /sync/needs-attention/${opId}/${action}`,
  };
}

export function retryRequest(opId: string): ServerRequest {
  return needsAttentionRequest(opId, 'retry');
}

export function discardRequest(opId: string): ServerRequest {
  return needsAttentionRequest(opId, 'discard');
}

export function briefingSummaryRequest(request: BriefingRequest): ServerRequest {
  return {
    method: 'POST',
    path: '/briefing/summary',
    body: {
      protocolVersion: PROTOCOL_VERSION,
      localDate: request.localDate,
      timeZone: request.timeZone,
      locale: request.locale,
      force: request.force,
    },
    label: 'POST /briefing/summary',
  };
}

export function aiUsageRequest(): ServerRequest {
  return {
    method: 'GET',
    path: withQuery('/ai/usage', [['protocolVersion', PROTOCOL_VERSION]]),
    label: 'GET /ai/usage',
  };
}
