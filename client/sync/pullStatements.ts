// The SQL a pulled page stores: the field writes the merge rule decided, the
// inserts of new rows, the set-aside rows, the pulled-row record and the
// cursor. Every write is guarded by the stamps stored, so what the database
// holds when the batch runs decides, not what was read before.
import type { SqlParam, SqlStatement } from '../data/adapter';
import type { HlcStamp } from '../data/clock';
import { fieldAndAliases } from '../changelog/entityRegistry';
import { noLaterStamp } from '../changelog/localWrite';
import {
  entityKeyOf,
  fieldKey,
  type BootstrapInsert,
  type PullDecision,
  type PulledFieldWrite,
  type Verdict,
} from './pullDecision';
import { setAsidePayload, type DecodedPullRow, type UnkeyedPullRow } from './pullRows';

/** A pulled value as the text column stores it. */
function storedText(value: unknown): SqlParam {
  if (value === null || value === undefined) return null;
  // A pulled cell is a JSON scalar here.
  // eslint-disable-next-line @typescript-eslint/no-base-to-string
  return typeof value === 'string' ? value : String(value);
}

/**
 * The two statements that store one field, acting only when the row exists and holds no stamp as
 * late as the pulled one: the order of stamps, not of writes, decides, whatever a local edit did
 * between the pull's read and its write.
 */
export function fieldApplyStatements(change: {
  entityType: string;
  entityId: string;
  table: string;
  field: string;
  hlc: HlcStamp;
  actorId: string;
  value: unknown;
}): SqlStatement[] {
  const { table, field, entityId } = change;
  const newer = noLaterStamp(change.entityType, entityId, field, change.hlc);
  return [
    {
      sql: `UPDATE ${table} SET ${field} = ? WHERE id = ? AND ${newer.sql}`,
      params: [storedText(change.value), entityId, ...newer.params],
    },
    {
      sql:
        'INSERT INTO field_version (entity_type, entity_id, field, hlc, actor_id) SELECT ?, ?, ?, ?, ? ' +
        `WHERE EXISTS (SELECT 1 FROM ${table} WHERE id = ?) AND ${newer.sql} ` +
        'ON CONFLICT(entity_type, entity_id, field) DO UPDATE SET hlc = excluded.hlc, actor_id = excluded.actor_id',
      params: [change.entityType, entityId, field, change.hlc, change.actorId, entityId, ...newer.params],
    },
  ];
}

/** A pulled whole row's insert; a row that exists is left to the field writes. */
export function bootstrapStatement(insert: BootstrapInsert): SqlStatement {
  const { table, columns } = insert;
  return {
    sql: `INSERT OR IGNORE INTO ${table} (${columns.join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`,
    params: [...insert.params],
  };
}

/** An applied row's statements one by one: its insert, if any, then each field write. */
export function decisionStatements(decision: Extract<PullDecision, { kind: 'apply' }>): SqlStatement[] {
  const insert = decision.bootstrap ? [bootstrapStatement(decision.bootstrap)] : [];
  return [...insert, ...decision.writes.flatMap(fieldApplyStatements), ...resyncEntryDrops(decision.writes)];
}

/** Whether an applied row writes anything at all. */
export function decisionWrites(decision: Extract<PullDecision, { kind: 'apply' }>): boolean {
  return decision.bootstrap !== null || decision.writes.length > 0;
}

export function pulledRowStatement(row: DecodedPullRow): SqlStatement {
  return pulledRowsStatements([row])[0]!;
}

// The host prepares every statement of a batch on its own, so a page's rows of one shape go
// together: a few long statements instead of hundreds. Their parameters stay far under its limit.
const kParamsPerStatement = 400;

function chunked<T>(items: readonly T[], paramsEach: number): T[][] {
  const size = Math.max(1, Math.floor(kParamsPerStatement / paramsEach));
  const chunks: T[][] = [];
  for (let start = 0; start < items.length; start += size) chunks.push(items.slice(start, start + size));
  return chunks;
}

// Lone surrogates as the host's reading of a call replaces them, so a text stored by way of
// `json_each` is the text a bound parameter would have stored.
const kLoneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
// Most texts hold no surrogate at all: one quick scan tells.
const kAnySurrogate = /[\uD800-\uDFFF]/;

function cellOf(value: SqlParam): string | number | null {
  if (value === null || value === undefined) return null;
  if (typeof value === 'string') return kAnySurrogate.test(value) ? value.replace(kLoneSurrogate, '\uFFFD') : value;
  if (typeof value === 'number') return value;
  // Only texts, numbers and nulls reach here; anything else goes as its JSON text.
  return JSON.stringify(value);
}

// Rows a statement reads from one JSON parameter; far more than a page holds.
const kRowsPerStatement = 1_000;

/**
 * Rows of values as the table `v` of a statement, read by `json_each` from one JSON text: the
 * host reads one parameter instead of one a value, and SQLite compiles a short statement instead
 * of one placeholder a value. Texts, numbers and nulls come out as the same SQL values. A column
 * that holds one value in every row (the actor, the workspace) is bound once instead.
 */
function valuesTable(columns: readonly string[], rows: readonly (readonly SqlParam[])[]): SqlStatement {
  const cells = rows.map((row) => row.map(cellOf));
  const first = cells[0] ?? [];
  const constant = columns.map((_, i) => cells.length > 1 && cells.every((row) => row[i] === first[i]));
  const varying = columns.map((_, i) => i).filter((i) => !constant[i]);
  const selected = columns.map((_, i) => (constant[i] ? '?' : `value ->> ${varying.indexOf(i)}`));
  return {
    sql: `WITH v(${columns.join(', ')}) AS (SELECT ${selected.join(', ')} FROM json_each(?)) `,
    // In the order of their marks: the bound columns, then the rows.
    params: [
      ...columns.flatMap((_, i) => (constant[i] ? [first[i] ?? null] : [])),
      JSON.stringify(cells.map((row) => varying.map((i) => row[i]))),
    ],
  };
}

function inRows<T>(items: readonly T[]): T[][] {
  const chunks: T[][] = [];
  for (let start = 0; start < items.length; start += kRowsPerStatement) {
    chunks.push(items.slice(start, start + kRowsPerStatement));
  }
  return chunks;
}

export function pulledRowsStatements(rows: readonly DecodedPullRow[]): SqlStatement[] {
  return inRows(rows).map((chunk) => {
    const values = valuesTable(
      ['seq', 'entity_type', 'entity_id', 'field', 'value'],
      chunk.map((row) => [row.seq, row.entityType, row.entityId, row.field, JSON.stringify(row.value ?? null)]),
    );
    return {
      sql:
        values.sql +
        'INSERT INTO _pulled_rows (seq, entity_type, entity_id, field, value) ' +
        'SELECT seq, entity_type, entity_id, field, value FROM v WHERE true ON CONFLICT(seq) DO NOTHING',
      params: values.params,
    };
  });
}

/** SQL that holds when `field_version` has a stamp of the field as late as `hlc` for the row `id`. */
function laterStoredSql(entityType: string, field: string, id: string, hlc: string): SqlStatement {
  const names = fieldAndAliases(entityType, field);
  return {
    sql:
      `EXISTS (SELECT 1 FROM field_version WHERE field_version.entity_type = ? AND field_version.entity_id = ${id} ` +
      `AND field_version.field IN (${names.map(() => '?').join(', ')}) AND lower(field_version.hlc) >= lower(${hlc}))`,
    params: [entityType, ...names],
  };
}

/** The page's stamps, and values unless only stamps are written, as a table `v` the statement joins. */
function pulledValues(chunk: readonly PulledFieldWrite[], values = true): SqlStatement {
  if (!values) {
    return valuesTable(
      ['pulled_id', 'pulled_hlc', 'pulled_actor'],
      chunk.map((w) => [w.entityId, w.hlc, w.actorId]),
    );
  }
  return valuesTable(
    ['pulled_id', 'pulled_value', 'pulled_hlc', 'pulled_actor'],
    chunk.map((w) => [w.entityId, storedText(w.value), w.hlc, w.actorId]),
  );
}

/**
 * The `field_version` half of `fieldApplyStatements` for each of `writes` (one entity type and
 * field, each entity once): the stamp lands only when the row exists and holds no stamp as late.
 */
function fieldStampStatements(writes: readonly PulledFieldWrite[]): SqlStatement[] {
  const first = writes[0];
  if (!first) return [];
  const { entityType, table, field } = first;
  const later = laterStoredSql(entityType, field, 'v.pulled_id', 'v.pulled_hlc');
  return inRows(writes).map((chunk) => {
    const values = pulledValues(chunk, false);
    return {
      sql:
        values.sql +
        'INSERT INTO field_version (entity_type, entity_id, field, hlc, actor_id) ' +
        'SELECT ?, v.pulled_id, ?, v.pulled_hlc, v.pulled_actor FROM v ' +
        `WHERE EXISTS (SELECT 1 FROM ${table} WHERE ${table}.id = v.pulled_id) AND NOT ${later.sql} ` +
        'ON CONFLICT(entity_type, entity_id, field) DO UPDATE SET hlc = excluded.hlc, actor_id = excluded.actor_id',
      params: [...values.params, entityType, field, ...later.params],
    };
  });
}

/**
 * What `fieldApplyStatements` does for each of `writes` (one entity type, table and field, each
 * entity once), as two statements a chunk, with the same guards: a value and its stamp land only
 * when the row exists and holds no stamp as late.
 */
export function fieldWriteStatements(writes: readonly PulledFieldWrite[]): SqlStatement[] {
  const first = writes[0];
  if (!first) return [];
  const { entityType, table, field } = first;
  const later = laterStoredSql(entityType, field, 'v.pulled_id', 'v.pulled_hlc');
  const updates = inRows(writes).map((chunk) => {
    const values = pulledValues(chunk);
    return {
      sql:
        values.sql +
        `UPDATE ${table} SET ${field} = (SELECT v.pulled_value FROM v WHERE v.pulled_id = ${table}.id) ` +
        `WHERE id IN (SELECT v.pulled_id FROM v WHERE NOT ${later.sql})`,
      params: [...values.params, ...later.params],
    };
  });
  const stamps = fieldStampStatements(writes);
  return updates.flatMap((update, i) => [update, stamps[i]!]);
}

/** A pulled whole row that the page inserts, with the field writes its insert carries. */
interface PageCreation {
  readonly table: string;
  readonly entityType: string;
  readonly columns: readonly string[];
  readonly params: readonly SqlParam[];
  readonly carried: readonly PulledFieldWrite[];
}

/**
 * Creations of one table, columns and carried fields as upserts: each row is inserted with its
 * pulled values where no stamp as late is stored (else with what the bare insert puts there), and
 * a row that exists takes each carried value under the same guard. What a `bootstrapInsert`
 * followed by `fieldApplyStatements` does, in one write a row.
 */
function creationStatements(group: readonly PageCreation[]): SqlStatement[] {
  const first = group[0];
  if (!first) return [];
  const { table, entityType, columns } = first;
  const fields = first.carried.map((w) => w.field);
  const tuple = [...columns.map((_, i) => `b${i}`), ...fields.map((_, i) => `p${i}`), 'pulled_hlc'];
  const inserted = [...columns, ...fields.filter((f) => !columns.includes(f))];
  const rowHlc = `(SELECT v.pulled_hlc FROM v WHERE v.b0 = excluded.id)`;
  return inRows(group).map((chunk) => {
    const values = valuesTable(
      tuple,
      chunk.map((c) => [...c.params, ...c.carried.map((w) => storedText(w.value)), c.carried[0]!.hlc]),
    );
    const params: SqlParam[] = [...values.params];
    const selected = inserted.map((column) => {
      const index = fields.indexOf(column);
      const bare = columns.includes(column) ? `v.b${columns.indexOf(column)}` : 'NULL';
      if (index < 0) return bare;
      const later = laterStoredSql(entityType, column, 'v.b0', 'v.pulled_hlc');
      params.push(...later.params);
      return `CASE WHEN ${later.sql} THEN ${bare} ELSE v.p${index} END`;
    });
    const updated = fields.map((field) => {
      const later = laterStoredSql(entityType, field, 'excluded.id', rowHlc);
      params.push(...later.params);
      return `${field} = CASE WHEN ${later.sql} THEN ${table}.${field} ELSE excluded.${field} END`;
    });
    return {
      sql:
        values.sql +
        `INSERT INTO ${table} (${inserted.join(', ')}) SELECT ${selected.join(', ')} FROM v WHERE true ` +
        `ON CONFLICT(id) DO UPDATE SET ${updated.join(', ')}`,
      params,
    };
  });
}

/** Items grouped by a key, groups and items in their first order. */
function groupedBy<T>(items: readonly T[], keyOf: (item: T) => string): T[][] {
  const groups = new Map<string, T[]>();
  for (const item of items) {
    const key = keyOf(item);
    const group = groups.get(key);
    if (group) group.push(item);
    else groups.set(key, [item]);
  }
  return [...groups.values()];
}

const writeGroupKey = (write: PulledFieldWrite) => fieldKey(write.entityType, write.table, write.field);

/**
 * The entity statements of a page's applied rows. Rows of different entities touch different
 * rows and stamps, so their statements may go in any order; the rows of one entity keep theirs by
 * going in successive rounds, each round holding an entity at most once.
 */
export class PageWrites {
  private readonly rounds: { creations: PageCreation[]; inserts: SqlStatement[]; writes: PulledFieldWrite[] }[] = [];
  private readonly roundOf = new Map<string, number>();

  /**
   * `defaulted`: the columns with a default of their own, which an insert cannot carry a lost value for.
   * `mayBeListed`: the writes whose field may have a full resync's entry to drop; all of them unless
   * the caller read which have one and knows none can be added before the batch runs.
   */
  constructor(
    private readonly defaulted: ReadonlyMap<string, ReadonlySet<string>>,
    private readonly mayBeListed: (write: PulledFieldWrite) => boolean = () => true,
  ) {}

  add(
    row: Pick<DecodedPullRow, 'entityType' | 'entityId'>,
    bootstrap: BootstrapInsert | null,
    writes: readonly PulledFieldWrite[],
  ): void {
    const key = entityKeyOf(row.entityType, row.entityId);
    const index = this.roundOf.get(key) ?? 0;
    this.roundOf.set(key, index + 1);
    let round = this.rounds[index];
    if (!round) {
      round = { creations: [], inserts: [], writes: [] };
      this.rounds.push(round);
    }
    if (!bootstrap) {
      round.writes.push(...writes);
      return;
    }
    const { table, columns } = bootstrap;
    // Unknown defaults: nothing is carried, the insert stays bare.
    const defaulted = this.defaulted.get(table);
    const carries = (w: PulledFieldWrite) => defaulted !== undefined && w.table === table && !defaulted.has(w.field);
    const carried = writes.filter(carries);
    if (carried.length === 0) {
      round.inserts.push(bootstrapStatement(bootstrap));
    } else {
      round.creations.push({ table, columns, entityType: row.entityType, params: bootstrap.params, carried });
    }
    round.writes.push(...writes.filter((w) => !carries(w)));
  }

  statements(): SqlStatement[] {
    const entities = this.rounds.flatMap((round) => {
      const creations = groupedBy(round.creations, (c) =>
        [c.table, ...c.columns, '|', ...c.carried.map((w) => w.field)].join(' '),
      );
      const carried = round.creations.flatMap((c) => c.carried);
      return [
        ...groupedBy(round.inserts, (s) => s.sql).flatMap(mergedInserts),
        ...creations.flatMap(creationStatements),
        ...groupedBy(round.writes, writeGroupKey).flatMap(fieldWriteStatements),
        ...groupedBy(carried, writeGroupKey).flatMap(fieldStampStatements),
      ];
    });
    const writes = this.rounds.flatMap((round) => [...round.writes, ...round.creations.flatMap((c) => c.carried)]);
    return [...entities, ...resyncEntryDrops(writes.filter(this.mayBeListed))];
  }
}

/** The op id of the entry a full resync lists for a snapshot value of the wrong kind. */
export function resyncAttentionId(entityType: string, entityId: string, field: string): string {
  return `resync:${entityType}:${entityId}:${field}`;
}

/**
 * Drops the full resync's entries for fields that `writes` gave a value: once a valid value has
 * landed under its stamp, the value the resync refused is past. Costs a range probe when there
 * are none, the usual case.
 */
export function resyncEntryDrops(writes: readonly PulledFieldWrite[]): SqlStatement[] {
  return inRows(writes).map((chunk) => {
    const values = valuesTable(
      ['op_id', 'entity_type', 'entity_id', 'field', 'hlc'],
      chunk.map((w) => [resyncAttentionId(w.entityType, w.entityId, w.field), w.entityType, w.entityId, w.field, w.hlc]),
    );
    return {
      sql:
        values.sql +
        "DELETE FROM needs_attention WHERE op_id >= 'resync:' AND op_id < 'resync;' AND kind = 'incoming' " +
        'AND op_id IN (SELECT v.op_id FROM v WHERE EXISTS (SELECT 1 FROM field_version f WHERE f.entity_type = v.entity_type ' +
        'AND f.entity_id = v.entity_id AND f.field = v.field AND f.hlc = v.hlc))',
      params: values.params,
    };
  });
}

/** `bootstrapInsert`s of one text, for distinct rows, as one statement a chunk. */
function mergedInserts(group: readonly SqlStatement[]): SqlStatement[] {
  const sql = group[0]?.sql;
  if (sql === undefined) return [];
  const tuple = sql.slice(sql.lastIndexOf('VALUES (') + 'VALUES '.length);
  return chunked(group, group[0]!.params.length || 1).map((chunk) => ({
    sql: sql + `, ${tuple}`.repeat(chunk.length - 1),
    params: chunk.flatMap((s) => s.params),
  }));
}

function incomingAttention(
  opId: string,
  row: { entityType: string; entityId: string },
  verdict: Verdict,
  seq: number | null,
  traceId: string | null,
  time: string,
): SqlStatement {
  return {
    sql:
      'INSERT INTO needs_attention (op_id, task_id, reason, quarantined_at, kind, entity_type, entity_id, field, seq, trace_id) ' +
      "VALUES (?, ?, ?, ?, 'incoming', ?, ?, ?, ?, ?) ON CONFLICT(op_id) DO NOTHING",
    params: [
      opId,
      row.entityType === 'task' ? row.entityId : null,
      verdict.reason,
      time,
      row.entityType,
      row.entityId,
      verdict.field,
      seq,
      traceId,
    ],
  };
}

export function setAsideStatements(
  row: DecodedPullRow,
  verdict: Verdict,
  traceId: string | null,
  time: string = new Date().toISOString(),
): SqlStatement[] {
  return [
    {
      sql:
        'INSERT INTO _skipped_pull_rows (seq, entity_type, entity_id, payload, skipped_at) VALUES (?, ?, ?, ?, ?) ' +
        'ON CONFLICT(seq) DO NOTHING',
      params: [row.seq, row.entityType, row.entityId, setAsidePayload(row), time],
    },
    incomingAttention(`pull:${row.seq}`, row, verdict, row.seq, traceId, time),
  ];
}

// A row without a usable sequence cannot be kept for a retry: only its entry is
// written, keyed by the sequence as sent, so a resent copy adds nothing.
export function unkeyedStatements(row: UnkeyedPullRow, traceId: string | null): SqlStatement[] {
  const verdict: Verdict = { field: row.field, reason: 'PULL_MALFORMED_ROW' };
  return [incomingAttention(`pull:${row.seqText}`, row, verdict, null, traceId, new Date().toISOString())];
}

export function cursorStatement(deviceId: string, seq: number): SqlStatement {
  return {
    sql:
      'INSERT INTO device (device_id, last_acked_seq) VALUES (?, ?) ON CONFLICT(device_id) DO UPDATE SET ' +
      'last_acked_seq = excluded.last_acked_seq WHERE excluded.last_acked_seq > device.last_acked_seq',
    params: [deviceId, seq],
  };
}
