// The merge rule of the pull, a function of a pulled row and what this device
// holds: it decides which fields the row writes, or why the row is set aside.
// It reads nothing and writes nothing; pullFacts.ts reads the facts, and
// pullStatements.ts turns the writes into SQL.
import { hlcWins, type HlcStamp } from '../data/clock';
import type { SqlParam } from '../data/adapter';
import type { EntityDefinition } from '../changelog/entityRegistry';
import { fieldValueFits } from './pulledValues';
import { isMalformedPullRow, type DecodedPullRow, type SetAsideReason } from './pullRows';

/** One field an applied row stores, kept whole so a page can write its fields together. */
export interface PulledFieldWrite {
  readonly entityType: string;
  readonly entityId: string;
  readonly table: string;
  readonly field: string;
  readonly hlc: HlcStamp;
  readonly actorId: string;
  readonly value: unknown;
}

/** A pulled whole row's insert: the table, the columns it fills and their values, the id first. */
export interface BootstrapInsert {
  readonly table: string;
  readonly columns: readonly string[];
  readonly params: readonly SqlParam[];
}

export type PullDecision =
  | {
      kind: 'apply';
      winners: Map<string, HlcStamp>;
      /** The row's insert when it is a whole-row creation, then the fields it writes. */
      bootstrap: BootstrapInsert | null;
      writes: PulledFieldWrite[];
    }
  | { kind: 'setAside'; field: string | null; reason: SetAsideReason };

export interface Verdict {
  field: string | null;
  reason: SetAsideReason;
}

export function entityKeyOf(entityType: string, entityId: string): string {
  return `${entityType}\n${entityId}`;
}

export function fieldKey(entityType: string, entityId: string, field: string): string {
  return `${entityType}\n${entityId}\n${field}`;
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Columns a pulled whole row may not name: its id, workspace and creation time come from the row itself. */
export const kNotFields = new Set(['id', 'workspace_id', 'created_at']);

/** What this device holds for one field a pulled row names. */
export interface PulledFieldFacts {
  /** The registry's table and current name; null for a field it does not know. */
  readonly resolved: { readonly table: string; readonly field: string } | null;
  /** The latest stamp held: applied earlier in this page, else stored; null when none. */
  readonly local: HlcStamp | null;
}

/** Everything the merge rule needs to know about this device, read before it decides. */
export interface PullRowFacts {
  readonly definition: EntityDefinition | null;
  /** A whole-row creation of the same entity is set aside. */
  readonly setAsideCreate: boolean;
  /** By the field names as the row sends them (a whole-row deletion: the tombstone field). */
  readonly fields: ReadonlyMap<string, PulledFieldFacts>;
  readonly notNull: ReadonlySet<string>;
  /** For a whole-row creation: the insert that makes the row when it is missing. */
  readonly bootstrap: BootstrapInsert | { readonly unbootstrappable: string } | null;
}

/**
 * The time a whole-row deletion stores: the server's time for the row, which every device reads
 * alike, else the time of its stamp.
 */
export function wholeRowDeletionTime(row: DecodedPullRow): string {
  if (row.serverTs !== null && !Number.isNaN(Date.parse(row.serverTs))) return row.serverTs;
  return new Date(Number(row.hlc.slice(0, 13))).toISOString();
}

/** A field's outcome: null when it is written or keeps the local value, else why the row is set aside. */
type FieldOutcome = Verdict | null;

function decideField(
  row: DecodedPullRow,
  facts: PullRowFacts,
  rowWinners: Map<string, HlcStamp>,
  writes: PulledFieldWrite[],
  field: string,
  value: unknown,
): FieldOutcome {
  const known = facts.fields.get(field);
  if (!known?.resolved) return { field, reason: 'PULL_UNKNOWN_FIELD' };
  const { table, field: current } = known.resolved;
  const key = fieldKey(row.entityType, row.entityId, current);
  if (!hlcWins(row.hlc, rowWinners.get(key) ?? known.local)) return null;
  if (typeof value === 'object' && value !== null) return { field: current, reason: 'PULL_VALUE_REJECTED' };
  if ((value === null || value === undefined) && facts.notNull.has(current)) {
    return { field: current, reason: 'PULL_VALUE_REJECTED' };
  }
  if (!fieldValueFits(row.entityType, current, value)) return { field: current, reason: 'PULL_VALUE_REJECTED' };
  rowWinners.set(key, row.hlc);
  writes.push({
    entityType: row.entityType,
    entityId: row.entityId,
    table,
    field: current,
    hlc: row.hlc,
    actorId: row.actorId,
    value,
  });
  return null;
}

/**
 * The merge rule, a function of the row and the facts alone; the cases are tabled beside it in
 * pullDecision.test.ts. The later stamp wins field by field, a whole-row deletion included (as its
 * tombstone field under the row's stamp, so the echo of a deletion cannot undo a later restore).
 */
export function decidePull(row: DecodedPullRow, facts: PullRowFacts): PullDecision {
  const setAside = (field: string | null, reason: SetAsideReason): PullDecision => ({ kind: 'setAside', field, reason });
  if (isMalformedPullRow(row)) return setAside(row.field, 'PULL_MALFORMED_ROW');
  const { definition } = facts;
  if (!definition) return setAside(row.field, 'PULL_UNKNOWN_ENTITY');
  if (facts.setAsideCreate) return setAside(row.field, 'PULL_DEPENDENT_ROW');
  const winners = new Map<string, HlcStamp>();
  const writes: PulledFieldWrite[] = [];
  const done = (outcome: FieldOutcome): PullDecision =>
    outcome === null ? { kind: 'apply', winners, bootstrap: null, writes } : setAside(outcome.field, outcome.reason);

  if (row.field !== null) return done(decideField(row, facts, winners, writes, row.field, row.value));
  if (row.value === null || row.value === undefined) {
    if (!definition.tombstoneField) return done(null);
    return done(decideField(row, facts, winners, writes, definition.tombstoneField, wholeRowDeletionTime(row)));
  }
  if (!isPlainObject(row.value)) return setAside(null, 'PULL_MALFORMED_ROW');
  if (row.workspaceId === null && facts.notNull.has('workspace_id')) return setAside('workspace_id', 'PULL_VALUE_REJECTED');
  const insert = facts.bootstrap;
  if (insert === null) return setAside(null, 'PULL_MALFORMED_ROW');
  if ('unbootstrappable' in insert) return setAside(insert.unbootstrappable, 'PULL_VALUE_REJECTED');
  for (const [field, value] of Object.entries(row.value)) {
    if (kNotFields.has(field)) return setAside(field, 'PULL_UNKNOWN_FIELD');
    const outcome = decideField(row, facts, winners, writes, field, value);
    if (outcome !== null) return setAside(outcome.field, outcome.reason);
  }
  return { kind: 'apply', winners, bootstrap: insert, writes };
}
