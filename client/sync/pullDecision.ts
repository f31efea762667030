// The merge rule of the pull, a function of a pulled row and what this device
// holds: it decides which fields the row writes, or why the row is set aside.
// Its field rule (`decideField`) also decides a full resync's snapshot fields.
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
function wholeRowDeletionTime(row: DecodedPullRow): string {
  if (row.serverTs !== null && !Number.isNaN(Date.parse(row.serverTs))) return row.serverTs;
  return new Date(Number(row.hlc.slice(0, 13))).toISOString();
}

/** One field a pulled row or a snapshot entity names, under the stamp and actor it comes with. */
export interface FieldChange {
  readonly entityType: string;
  readonly entityId: string;
  /** As sent: its facts resolve it to the current name. */
  readonly field: string;
  readonly value: unknown;
  readonly hlc: HlcStamp;
  readonly actorId: string;
}

/** Why a winning value cannot be stored: an object or array, null in a required column, or not of the field's kind. */
export type RefusedValue = 'object' | 'required' | 'kind';

/**
 * What the rule makes of one field: a write, the local value kept (its stamp is as late), a field
 * the registry does not know, or a winning value refused. Each caller maps the last two to its own
 * handling: the pull sets the row aside, the full resync skips the field.
 */
export type FieldOutcome =
  | { readonly kind: 'write'; readonly write: PulledFieldWrite }
  | { readonly kind: 'keep' }
  | { readonly kind: 'unknown' }
  | { readonly kind: 'refused'; readonly field: string; readonly why: RefusedValue };

/**
 * The field rule the pull and the full resync share: the later stamp wins, compared with the one
 * this row or entity already wrote for the field (kept in `rowWinners`), else the one stored; only
 * a winning value is checked.
 */
export function decideField(
  change: FieldChange,
  known: PulledFieldFacts | undefined,
  notNull: ReadonlySet<string>,
  rowWinners: Map<string, HlcStamp>,
): FieldOutcome {
  if (!known?.resolved) return { kind: 'unknown' };
  const { table, field } = known.resolved;
  const key = fieldKey(change.entityType, change.entityId, field);
  if (!hlcWins(change.hlc, rowWinners.get(key) ?? known.local)) return { kind: 'keep' };
  const { value } = change;
  if (typeof value === 'object' && value !== null) return { kind: 'refused', field, why: 'object' };
  if ((value === null || value === undefined) && notNull.has(field)) return { kind: 'refused', field, why: 'required' };
  if (!fieldValueFits(change.entityType, field, value)) return { kind: 'refused', field, why: 'kind' };
  rowWinners.set(key, change.hlc);
  const { entityType, entityId, hlc, actorId } = change;
  return { kind: 'write', write: { entityType, entityId, table, field, hlc, actorId, value } };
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
  // A field's verdict, or null when it is written or keeps the local value.
  const decide = (field: string, value: unknown): Verdict | null => {
    const outcome = decideField({ ...row, field, value }, facts.fields.get(field), facts.notNull, winners);
    switch (outcome.kind) {
      case 'write':
        writes.push(outcome.write);
        return null;
      case 'keep':
        return null;
      case 'unknown':
        return { field, reason: 'PULL_UNKNOWN_FIELD' };
      case 'refused':
        return { field: outcome.field, reason: 'PULL_VALUE_REJECTED' };
    }
  };
  const done = (verdict: Verdict | null): PullDecision =>
    verdict === null ? { kind: 'apply', winners, bootstrap: null, writes } : setAside(verdict.field, verdict.reason);

  if (row.field !== null) return done(decide(row.field, row.value));
  if (row.value === null || row.value === undefined) {
    if (!definition.tombstoneField) return done(null);
    return done(decide(definition.tombstoneField, wholeRowDeletionTime(row)));
  }
  if (!isPlainObject(row.value)) return setAside(null, 'PULL_MALFORMED_ROW');
  if (row.workspaceId === null && facts.notNull.has('workspace_id')) return setAside('workspace_id', 'PULL_VALUE_REJECTED');
  const insert = facts.bootstrap;
  if (insert === null) return setAside(null, 'PULL_MALFORMED_ROW');
  if ('unbootstrappable' in insert) return setAside(insert.unbootstrappable, 'PULL_VALUE_REJECTED');
  for (const [field, value] of Object.entries(row.value)) {
    if (kNotFields.has(field)) return setAside(field, 'PULL_UNKNOWN_FIELD');
    const verdict = decide(field, value);
    if (verdict !== null) return setAside(verdict.field, verdict.reason);
  }
  return { kind: 'apply', winners, bootstrap: insert, writes };
}
