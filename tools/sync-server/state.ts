// In-memory state of the test sync server, one record per account. Later
// endpoints (push, pull, full resync) add their own members to `Account`.
import { randomUUID } from 'node:crypto';

export interface Account {
  readonly subject: string;
  /** Local device id -> the actor id this server gave it. */
  readonly devices: Map<string, string>;
}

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
}

export function createState(tokens: Record<string, string>): ServerState {
  return {
    tokens: new Map(Object.entries(tokens)),
    accounts: new Map(),
    minProtocolVersion: 6,
    advertisedMinProtocolVersion: null,
    newActorOnReregister: false,
    traceIds: true,
  };
}

export function accountOf(state: ServerState, subject: string): Account {
  let account = state.accounts.get(subject);
  if (!account) {
    account = { subject, devices: new Map() };
    state.accounts.set(subject, account);
  }
  return account;
}

/** The actor id of a device, made at its first registration. */
export function registerActor(state: ServerState, account: Account, deviceId: string): string {
  const known = account.devices.get(deviceId);
  if (known !== undefined && !state.newActorOnReregister) return known;
  const actorId = randomUUID();
  account.devices.set(deviceId, actorId);
  return actorId;
}
