// The merge rule as a table: a pulled row and what this device holds, and the
// decision. No database: the facts are what `readPullRowFacts` would read.
import { describe, expect, it } from 'vitest';
import { getEntityDefinition } from '../changelog/entityRegistry';
import { decidePull, type PullDecision, type PullRowFacts } from './pullDecision';
import type { DecodedPullRow } from './pullRows';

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

describe('the merge rule', () => {
  it.each<[string, DecodedPullRow, PullRowFacts, unknown]>([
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
  ])('%s', (_, pulled, held, expected) => {
    expect(summary(decidePull(pulled, held))).toEqual(expected);
  });
});
