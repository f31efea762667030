// The merge rule as a table: a pulled row or a snapshot entity, what this device
// holds, and the decision. No database: the facts are what `readPullRowFacts`
// (or the resync's page read) would read.
import { describe, expect, it } from 'vitest';
import { getEntityDefinition } from '../changelog/entityRegistry';
import { decideSnapshotFields, type SnapshotFields } from './fullResync';
import { decidePull, type PullDecision, type PullRowFacts } from './pullDecision';
import type { DecodedPullRow } from './pullRows';
import type { SnapshotEntity } from './wire';

const T = '11111111-1111-7111-8111-111111111111';
const stamp = (ms: number) => `${String(ms).padStart(13, '0')}:000000:peer`;
const kPulled = stamp(2000);

function row(change: Partial<DecodedPullRow>): DecodedPullRow {
  return {
    seq: 1,
    entityType: 'task',
    entityId: T,
    field: 'title',
    value: 'theirs',
    hlc: kPulled,
    actorId: 'peer',
    workspaceId: 'w',
    serverTs: '2026-03-01T10:00:00.000Z',
    ...change,
  };
}

/** A snapshot entity of task T: its fields, each stamped at the time given. */
function snapshot(fields: Record<string, unknown>, stamps: Record<string, number | string> = {}): SnapshotEntity {
  const stamped = (field: string): string => {
    const at = stamps[field] ?? 2000;
    return typeof at === 'number' ? stamp(at) : at;
  };
  return {
    entityType: 'task',
    entityId: T,
    deleted: false,
    // A snapshot may hold any value: the resync reads it defensively.
    fields: fields as SnapshotEntity['fields'],
    fieldVersions: Object.keys(fields).map((field) => ({ field, hlc: stamped(field), actorId: 'peer' })),
  };
}

/** What the device holds: local stamps by field, as the registry resolves task fields. */
function facts(local: Record<string, number | null> = {}, extra: Partial<PullRowFacts> = {}): PullRowFacts {
  const fields = new Map(
    Object.entries(local).map(([field, ms]) => [
      field,
      {
        resolved: ['title', 'planned_date', 'deleted_at', 'status'].includes(field) ? { table: 'task', field } : null,
        local: ms === null ? null : stamp(ms),
      },
    ]),
  );
  return {
    definition: getEntityDefinition('task') ?? null,
    setAsideCreate: false,
    fields,
    notNull: new Set(['title', 'workspace_id', 'created_at']),
    bootstrap: { table: 'task', columns: ['id'], params: [T] },
    ...extra,
  };
}

/** The decision in short: the fields it writes, with their values, whether it inserts the row, or the verdict. */
function summary(decision: PullDecision): unknown {
  if (decision.kind === 'setAside') return { setAside: decision.reason, field: decision.field };
  const writes = decision.writes.map((w) => [w.field, w.value] as const);
  return { apply: Object.fromEntries(writes), inserts: decision.bootstrap === null ? 0 : 1 };
}

/** The resync's decision in short: each write, the fields it skips and why, those it lists. */
function resyncSummary(fields: SnapshotFields): unknown {
  return {
    apply: fields.writes.map((w) => `${w.field} = ${String(w.value)}`),
    skipped: Object.fromEntries(fields.skipped.map((s) => [s.field, s.why])),
    listed: fields.listed,
  };
}

/** Each case is a pulled row or a snapshot entity, met with the same facts. */
type Pulled = DecodedPullRow | { readonly resync: SnapshotEntity };

function decide(pulled: Pulled, held: PullRowFacts): unknown {
  if (!('resync' in pulled)) return summary(decidePull(pulled, held));
  const stored = (field: string) => held.fields.get(field)?.local ?? null;
  return resyncSummary(decideSnapshotFields(pulled.resync, stored, held.notNull));
}

const resync = (entity: SnapshotEntity): Pulled => ({ resync: entity });
const none = { apply: [], skipped: {}, listed: [] };

const kArchivedNow = '2026-03-02T00:00:00.000Z';
const kArchivedBefore = '2026-03-01T00:00:00.000Z';

/** A workspace's archive time sent under its current name and its old one, each at its own time. */
function archivedUnderBothNames(current: number, old: number): Pulled {
  return resync({
    entityType: 'workspace',
    entityId: T,
    deleted: false,
    fields: { archived_at: kArchivedNow, archivedAt: kArchivedBefore },
    fieldVersions: [
      { field: 'archived_at', hlc: stamp(current), actorId: 'peer' },
      { field: 'archivedAt', hlc: stamp(old), actorId: 'peer' },
    ],
  });
}

describe('the merge rule', () => {
  it.each<[string, Pulled, PullRowFacts, unknown]>([
    ['a field with no local stamp takes the pulled value', row({}), facts({ title: null }), { apply: { title: 'theirs' }, inserts: 0 }],
    ['a later pulled stamp wins', row({}), facts({ title: 1000 }), { apply: { title: 'theirs' }, inserts: 0 }],
    ['an earlier pulled stamp keeps the local value', row({}), facts({ title: 3000 }), { apply: {}, inserts: 0 }],
    ['an equal stamp changes nothing', row({}), facts({ title: 2000 }), { apply: {}, inserts: 0 }],
    ['a malformed stamp', row({ hlc: 'yesterday' }), facts(), { setAside: 'PULL_MALFORMED_ROW', field: 'title' }],
    [
      'an unknown entity',
      row({ entityType: 'gadget' }),
      facts({}, { definition: null }),
      { setAside: 'PULL_UNKNOWN_ENTITY', field: 'title' },
    ],
    ['a set-aside creation of the row', row({}), facts({}, { setAsideCreate: true }), { setAside: 'PULL_DEPENDENT_ROW', field: 'title' }],
    ['an unknown field', row({ field: 'colour' }), facts({ colour: null }), { setAside: 'PULL_UNKNOWN_FIELD', field: 'colour' }],
    ['an object value', row({ value: { a: 1 } }), facts({ title: null }), { setAside: 'PULL_VALUE_REJECTED', field: 'title' }],
    ['null for a required column', row({ value: null }), facts({ title: null }), { setAside: 'PULL_VALUE_REJECTED', field: 'title' }],
    [
      'a day that is not a day',
      row({ field: 'planned_date', value: '2026-02-30' }),
      facts({ planned_date: null }),
      { setAside: 'PULL_VALUE_REJECTED', field: 'planned_date' },
    ],
    [
      'a losing value is not checked',
      row({ field: 'planned_date', value: 'someday' }),
      facts({ planned_date: 3000 }),
      { apply: {}, inserts: 0 },
    ],
    [
      'a whole-row deletion later than the local tombstone deletes at the server time',
      row({ field: null, value: null }),
      facts({ deleted_at: 1000 }),
      { apply: { deleted_at: '2026-03-01T10:00:00.000Z' }, inserts: 0 },
    ],
    [
      'a whole-row deletion earlier than a local restore leaves the row live',
      row({ field: null, value: null }),
      facts({ deleted_at: 3000 }),
      { apply: {}, inserts: 0 },
    ],
    [
      'a whole-row deletion of an entity without a tombstone does nothing',
      row({ entityType: 'project', field: null, value: null }),
      facts({}, { definition: getEntityDefinition('project') ?? null }),
      { apply: {}, inserts: 0 },
    ],
    ['a whole row that is not an object', row({ field: null, value: [1] }), facts(), { setAside: 'PULL_MALFORMED_ROW', field: null }],
    [
      'a whole row without its workspace',
      row({ field: null, value: { title: 'n' }, workspaceId: null }),
      facts({ title: null }),
      { setAside: 'PULL_VALUE_REJECTED', field: 'workspace_id' },
    ],
    [
      'a whole row with a column nothing can fill',
      row({ field: null, value: { title: 'n' } }),
      facts({ title: null }, { bootstrap: { unbootstrappable: 'owner' } }),
      { setAside: 'PULL_VALUE_REJECTED', field: 'owner' },
    ],
    [
      'a whole row naming its id',
      row({ field: null, value: { title: 'n', id: 'x' } }),
      facts({ title: null, id: null }),
      { setAside: 'PULL_UNKNOWN_FIELD', field: 'id' },
    ],
    [
      'a whole row merges each field by its own stamp',
      row({ field: null, value: { title: 'n', status: 'done' } }),
      facts({ title: 3000, status: 1000 }),
      { apply: { status: 'done' }, inserts: 1 },
    ],
    // The full resync meets the same rule; a refused value is skipped (and a value of the wrong kind
    // listed) where the pull sets its row aside.
    [
      'a snapshot field with no local stamp takes its value',
      resync(snapshot({ title: 'theirs' })),
      facts(),
      { ...none, apply: ['title = theirs'] },
    ],
    ['a later snapshot stamp wins', resync(snapshot({ title: 'theirs' })), facts({ title: 1000 }), { ...none, apply: ['title = theirs'] }],
    ['an earlier snapshot stamp keeps the local value', resync(snapshot({ title: 'theirs' })), facts({ title: 3000 }), none],
    ['an equal snapshot stamp changes nothing', resync(snapshot({ title: 'theirs' })), facts({ title: 2000 }), none],
    ['a snapshot object value is skipped', resync(snapshot({ title: { a: 1 } })), facts(), { ...none, skipped: { title: 'object' } }],
    [
      'a snapshot null for a required column is skipped',
      resync(snapshot({ title: null, status: 'done' })),
      facts(),
      { ...none, apply: ['status = done'], skipped: { title: 'required' } },
    ],
    [
      'a snapshot day that is not a day is skipped and listed',
      resync(snapshot({ planned_date: '2026-02-30' })),
      facts(),
      { ...none, skipped: { planned_date: 'kind' }, listed: ['planned_date'] },
    ],
    ['a losing snapshot value is not checked', resync(snapshot({ planned_date: 'someday' })), facts({ planned_date: 3000 }), none],
    [
      'a snapshot stamp the clock cannot read is skipped',
      resync(snapshot({ title: 'theirs', status: 'done' }, { title: 'yesterday' })),
      facts(),
      { ...none, apply: ['status = done'], skipped: { title: 'stamp' } },
    ],
    ['a snapshot field the registry does not know is left alone', resync(snapshot({ colour: 'red' })), facts(), none],
    [
      'a snapshot deletion earlier than a local restore leaves the row live',
      resync(snapshot({ deleted_at: '2026-03-01T10:00:00.000Z' })),
      facts({ deleted_at: 3000 }),
      none,
    ],
    [
      'a snapshot field under its current name and, earlier, its old name writes the current one',
      archivedUnderBothNames(3000, 2000),
      facts(),
      { ...none, apply: [`archived_at = ${kArchivedNow}`] },
    ],
    [
      'a snapshot field under its current name and, later, its old name writes the old one',
      archivedUnderBothNames(2000, 3000),
      facts(),
      { ...none, apply: [`archived_at = ${kArchivedBefore}`] },
    ],
  ])('%s', (_, pulled, held, expected) => {
    expect(decide(pulled, held)).toEqual(expected);
  });
});
