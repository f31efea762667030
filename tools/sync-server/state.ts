// In-memory state of the test sync server, one record per account: devices,
// entities with their field stamps, the change log that pulls read, applied
// and quarantined operations, and the switches tests turn.
import { randomUUID } from 'node:crypto';

export interface StoredField {
  value: string | null;
  hlc: string;
  actorId: string;
}

export interface StoredEntity {
  readonly entityType: string;
  readonly entityId: string;
  workspaceId: string | null;
  readonly fields: Map<string, StoredField>;
}

/** One change as pulls serve it; `value` is JSON text or null. */
export interface ChangeRow {
  seq: number;
  entityType: string;
  entityId: string;
  field: string | null;
  value: string | null;
  hlc: string;
  actorId: string;
  workspaceId: string | null;
  serverTs: string;
}

/** A change log entry: the row as sent, ordered by `order` (its seq unless a test forged one). */
export interface LogEntry {
  readonly order: number;
  readonly row: Readonly<Record<string, unknown>>;
}

export interface WireOpBody {
  opId: string;
  entityType: string;
  entityId: string;
  workspaceId: string;
  actorId: string;
  opType: string;
  hlc: string;
  fields: Record<string, string | null>;
  seedKey: string | null;
  baseVersion: Record<string, string | null> | null;
}

export interface PushResultBody {
  opId: string;
  status: string;
  reason?: string;
  canonicalId?: string;
  effectiveHlc?: string;
}

export interface Account {
  readonly subject: string;
  /** Local device id -> the actor id this server gave it. */
  readonly devices: Map<string, string>;
  /** Actor id -> device id, for actors a device held before it registered again: its queued ops still name them. */
  readonly formerActors: Map<string, string>;
  /** Key "type|id" -> the stored entity. */
  readonly entities: Map<string, StoredEntity>;
  /** Seed key -> the id of the workspace that holds it. */
  readonly seeds: Map<string, string>;
  readonly log: LogEntry[];
  /** Op id -> the payload it was applied with and the answer it got. */
  readonly applied: Map<string, { sent: string; result: PushResultBody }>;
  readonly quarantined: Map<string, { op: WireOpBody; reason: string | null }>;
  /** Device id -> the highest seq its last completed full resync covered. */
  readonly resyncedAt: Map<string, number>;
  /** Pulls from below this seq can no longer be served (the cursor was dropped). */
  retentionFloor: number;
  nextSeq: number;
}

/** One copy the server made, as tests read it back. */
export interface ConflictCopyRecord {
  readonly copyId: string;
  /** The block the copy competes with. */
  readonly conflictOf: string;
  readonly noteId: string | null;
  /** The push whose arrival made the copy. */
  readonly opId: string;
  /** The text that lost to the later stamp, with its writer's label and section. */
  readonly text: string | null;
  readonly deviceLabel: string | null;
  readonly section: string | null;
  /** The actor whose text the copy holds. */
  readonly actorId: string;
}

/** A forced answer for one operation; `omit` leaves it out of the results. */
export type ForcedResult = Omit<PushResultBody, 'opId'> | 'omit';

export interface ServerState {
  /** Bearer token -> the account subject it signs in. */
  readonly tokens: Map<string, string>;
  readonly accounts: Map<string, Account>;
  /** Requests below this protocol version are refused. */
  minProtocolVersion: number;
  /** When set, every successful content carries it as `minProtocolVersion`. */
  advertisedMinProtocolVersion: number | null;
  /** A repeated registration gets a fresh actor id instead of the first one. */
  newActorOnReregister: boolean;
  /** Each answer carries a fresh `X-Trace-Id`. */
  traceIds: boolean;
  /** An op stamped further than this from the server's clock is stored under the server's time. */
  skewLimitMs: number;
  /** The server's clock, replaceable in tests. */
  now: () => number;
  /** Pull page size when the request names no limit. */
  pullPageSize: number;
  /** Full-resync page size when the request names no limit. */
  snapshotPageSize: number;
  /** Op id -> the answer it gets instead of the real one. */
  readonly forcedResults: Map<string, ForcedResult>;
  /** Results for op ids that were never sent, added to the next push answer. */
  strayResults: PushResultBody[];
  /** Entity keys (and "type|*" for a whole type) the snapshot leaves out. */
  readonly snapshotOmits: Set<string>;
  /** The full resync answers `hasMore` with the cursor it was given, once per turn. */
  stuckSnapshotCursor: number;
  /** A deletion also goes out as a whole-row deletion row. */
  wholeRowDeletes: boolean;
  /** Every operation id applied, in order, once per application (an idempotent resend is not one). */
  readonly appliedOps: string[];
  /** The last stamp the server gave an op whose own clock was too far off. */
  lastServerStamp: { ms: number; counter: number };
  /** The next briefing summary answers, taken in turn; when none is left the summary comes from the rows. */
  summaryAnswers: SummaryAnswer[];
  /** Every briefing summary request the route accepted, in order. */
  readonly summaryRequests: SummaryRequest[];
  /** Every conflict copy of a paragraph the server made, in order. */
  readonly conflictCopies: ConflictCopyRecord[];
}

export interface SummaryBullet {
  readonly taskId: string;
  readonly text: string;
}

/** What the next summary request gets instead of the summary written from the rows. */
export type SummaryAnswer =
  | { readonly kind: 'bullets'; readonly bullets: readonly SummaryBullet[] }
  | { readonly kind: 'budgetReached' }
  | { readonly kind: 'unavailable' };

/** One summary request as the route accepted it. */
export interface SummaryRequest {
  readonly subject: string;
  readonly localDate: string;
  readonly timeZone: string;
  readonly locale: 'en' | 'fa';
  readonly force: boolean;
}

export function createState(tokens: Record<string, string>): ServerState {
  return {
    tokens: new Map(Object.entries(tokens)),
    accounts: new Map(),
    minProtocolVersion: 6,
    advertisedMinProtocolVersion: null,
    newActorOnReregister: false,
    traceIds: true,
    skewLimitMs: 86_400_000,
    now: Date.now,
    pullPageSize: 200,
    snapshotPageSize: 100,
    forcedResults: new Map(),
    strayResults: [],
    snapshotOmits: new Set(),
    stuckSnapshotCursor: 0,
    wholeRowDeletes: false,
    appliedOps: [],
    lastServerStamp: { ms: 0, counter: 0 },
    summaryAnswers: [],
    summaryRequests: [],
    conflictCopies: [],
  };
}

/** Puts the switches back to their defaults; accounts and tokens stay. */
export function resetSwitches(state: ServerState): void {
  state.minProtocolVersion = 6;
  state.advertisedMinProtocolVersion = null;
  state.newActorOnReregister = false;
  state.traceIds = true;
  state.skewLimitMs = 86_400_000;
  state.now = Date.now;
  state.pullPageSize = 200;
  state.snapshotPageSize = 100;
  state.forcedResults.clear();
  state.strayResults = [];
  state.snapshotOmits.clear();
  state.stuckSnapshotCursor = 0;
  state.wholeRowDeletes = false;
  state.summaryAnswers = [];
}

export function accountOf(state: ServerState, subject: string): Account {
  let account = state.accounts.get(subject);
  if (!account) {
    account = {
      subject,
      devices: new Map(),
      formerActors: new Map(),
      entities: new Map(),
      seeds: new Map(),
      log: [],
      applied: new Map(),
      quarantined: new Map(),
      resyncedAt: new Map(),
      retentionFloor: 0,
      nextSeq: 1,
    };
    state.accounts.set(subject, account);
  }
  return account;
}

/** The actor id of a device, made at its first registration. */
export function registerActor(state: ServerState, account: Account, deviceId: string): string {
  const known = account.devices.get(deviceId);
  if (known !== undefined && !state.newActorOnReregister) return known;
  const actorId = randomUUID();
  if (known !== undefined) account.formerActors.set(known, deviceId);
  account.devices.set(deviceId, actorId);
  return actorId;
}

export function entityKey(entityType: string, entityId: string): string {
  return `${entityType}|${entityId.toLowerCase()}`;
}

/** Appends a change; the server numbers it. */
export function appendChange(state: ServerState, account: Account, change: Omit<ChangeRow, 'seq' | 'serverTs'>): void {
  const seq = account.nextSeq++;
  account.log.push({ order: seq, row: { seq, ...change, serverTs: new Date(state.now()).toISOString() } });
}

/**
 * Adds a row to the change log as a test wrote it, to reach the client's
 * handling of rows a sound server never sends. It gets the next seq unless it
 * names its own.
 */
export function injectChange(account: Account, row: Readonly<Record<string, unknown>>): number {
  const order = account.nextSeq++;
  account.log.push({ order, row: { seq: order, serverTs: new Date().toISOString(), ...row } });
  return order;
}

/** The highest seq handed out so far. */
export function highWaterSeq(account: Account): number {
  return account.nextSeq - 1;
}

/** The stored values of every field of an entity, for comparisons. */
export function fieldValues(entity: StoredEntity): Record<string, string | null> {
  const out: Record<string, string | null> = {};
  for (const [name, field] of entity.fields) out[name] = field.value;
  return out;
}
