// The pull: every change after this device's cursor, page by page, merged
// field by field (the later stamp wins). A row that cannot be applied is set
// aside as an incoming needs-attention entry so the cursor can move on. Each
// page is one batch together with its cursor.
import type { DatabaseAdapter, SqlCell, SqlParam, SqlStatement } from '../data/adapter';
import { compareHlc, hlcWins, type HlcGenerator, type HlcStamp } from '../data/clock';
import { NEEDS_ATTENTION_TYPE, type DataChangedBus } from './dataChangedBus';
import {
  canonicalFieldName,
  fieldAndAliases,
  getEntityDefinition,
  resolveSyncedField,
  type EntityDefinition,
} from '../changelog/entityRegistry';
import { noLaterStamp, readFieldHlc } from '../changelog/localWrite';
import { fieldValueFits } from './pulledValues';
import {
  decodePullRow,
  isConstraintError,
  isMalformedPullRow,
  isUnkeyed,
  isWholeRowCreate,
  parseSetAsidePayload,
  setAsidePayload,
  type DecodedPullRow,
  type SetAsideReason,
  type UnkeyedPullRow,
} from './pullRows';

/** Values put into required columns when a pulled whole row is first inserted. */
export const BOOTSTRAP_FILLERS: Readonly<Record<string, (row: DecodedPullRow) => string>> = {
  created_at: (row) => row.serverTs ?? new Date().toISOString(),
  color: () => '#000000',
};

/**
 * Per stored page: stamps applied so far, set-aside creations, the NOT NULL
 * columns read once, and the stored stamps of the page's entities read up front.
 */
export interface PullBatchContext {
  readonly winners: Map<string, HlcStamp>;
  readonly setAsideCreates: Map<string, boolean>;
  readonly notNullColumns: Map<string, Set<string>>;
  readonly defaultedColumns: Map<string, Set<string>>;
  /** Entities whose stored stamps are all in `storedStamps`; others are read when met. */
  readonly stampedEntities: Set<string>;
  readonly storedStamps: Map<string, HlcStamp>;
  /** Per table, the insert its pulled whole rows start from. */
  readonly bootstraps: Map<string, BootstrapShape>;
}

export function newPullBatchContext(): PullBatchContext {
  return {
    winners: new Map(),
    setAsideCreates: new Map(),
    notNullColumns: new Map(),
    defaultedColumns: new Map(),
    stampedEntities: new Set(),
    storedStamps: new Map(),
    bootstraps: new Map(),
  };
}

// Stays well under the host's limit on statement parameters.
const kPrefetchChunk = 400;

/**
 * Reads the stored stamps and set-aside creations of every entity of a page in
 * a few statements, instead of one round trip to the host per row and field.
 */
async function prefetchPage(
  adapter: DatabaseAdapter,
  context: PullBatchContext,
  rows: readonly DecodedPullRow[],
): Promise<void> {
  const idsByType = new Map<string, Set<string>>();
  for (const row of rows) {
    if (isMalformedPullRow(row) || !getEntityDefinition(row.entityType)) continue;
    const ids = idsByType.get(row.entityType) ?? new Set<string>();
    ids.add(row.entityId);
    idsByType.set(row.entityType, ids);
  }
  for (const [entityType, idSet] of idsByType) {
    const ids = [...idSet];
    // A registry name, never a pulled text.
    const table = getEntityDefinition(entityType)!.entityType;
    for (let start = 0; start < ids.length; start += kPrefetchChunk) {
      const chunk = ids.slice(start, start + kPrefetchChunk);
      // One query for both tables: the ids are numbered parameters that both halves read. The
      // first also reads the table's columns, which would otherwise take a query of their own.
      const marks = chunk.map((_, i) => `?${i + 2}`).join(', ');
      const columns = start === 0 && !context.notNullColumns.has(table);
      const found = await adapter.select(
        `SELECT 0 AS skipped, entity_id, field, hlc AS text FROM field_version WHERE entity_type = ?1 AND entity_id IN (${marks}) ` +
          `UNION ALL SELECT 1, entity_id, NULL, payload FROM _skipped_pull_rows WHERE entity_type = ?1 AND entity_id IN (${marks})` +
          (columns ? ` UNION ALL SELECT 2, name, "notnull", dflt_value FROM pragma_table_info('${table}')` : ''),
        [entityType, ...chunk],
      );
      const stamps = found.filter((row) => Number(row.skipped) === 0);
      const skipped = found.filter((row) => Number(row.skipped) === 1);
      if (columns) {
        const info = found.filter((row) => Number(row.skipped) === 2);
        keepColumns(
          context,
          table,
          info.map((row) => ({ name: row.entity_id, notnull: row.field, dflt_value: row.text })),
        );
      }
      for (const id of chunk) {
        context.stampedEntities.add(entityKeyOf(entityType, id));
        context.setAsideCreates.set(entityKeyOf(entityType, id), false);
      }
      for (const row of stamps) {
        if (row.text === null || row.text === undefined) continue;
        const key = fieldKey(entityType, String(row.entity_id), canonicalFieldName(entityType, String(row.field)));
        const stamp = String(row.text);
        const known = context.storedStamps.get(key);
        if (known === undefined || compareHlc(stamp, known) > 0) context.storedStamps.set(key, stamp);
      }
      for (const row of skipped) {
        const payload = parseSetAsidePayload(String(row.text));
        if (payload !== null && isWholeRowCreate(payload))
          context.setAsideCreates.set(entityKeyOf(entityType, String(row.entity_id)), true);
      }
    }
  }
}

/**
 * The stamp stored for a field: from the page's prefetch when its entity was read (without a
 * wait: a page asks this for every field it holds), else from the table.
 */
function storedFieldHlc(
  adapter: DatabaseAdapter,
  context: PullBatchContext,
  row: DecodedPullRow,
  field: string,
): HlcStamp | null | Promise<HlcStamp | null> {
  if (context.stampedEntities.has(entityKeyOf(row.entityType, row.entityId))) {
    return context.storedStamps.get(fieldKey(row.entityType, row.entityId, field)) ?? null;
  }
  return readFieldHlc(adapter, row.entityType, row.entityId, field);
}

/** One field an applied row stores: what `fieldApplyStatements` writes, kept whole so a page can write its fields together. */
export interface PulledFieldWrite {
  readonly entityType: string;
  readonly entityId: string;
  readonly table: string;
  readonly field: string;
  readonly hlc: HlcStamp;
  readonly actorId: string;
  readonly value: unknown;
}

export type PullDecision =
  | {
      kind: 'apply';
      statements: SqlStatement[];
      winners: Map<string, HlcStamp>;
      /** The same statements in parts: the row's insert, if any, then its field writes. */
      bootstrap: BootstrapInsert | null;
      writes: PulledFieldWrite[];
    }
  | { kind: 'setAside'; field: string | null; reason: SetAsideReason };

interface Verdict {
  field: string | null;
  reason: SetAsideReason;
}

function entityKeyOf(entityType: string, entityId: string): string {
  return `${entityType}\n${entityId}`;
}

function fieldKey(entityType: string, entityId: string, field: string): string {
  return `${entityType}\n${entityId}\n${field}`;
}

// `table` is always a registry name, never a pulled text.
async function tableInfo(adapter: DatabaseAdapter, table: string) {
  return adapter.select(`PRAGMA table_info(${table})`);
}

export async function readNotNullColumns(adapter: DatabaseAdapter, table: string): Promise<Set<string>> {
  return new Set((await tableInfo(adapter, table)).filter((c) => Number(c.notnull) === 1).map((c) => String(c.name)));
}

type ColumnInfo = Readonly<Record<'name' | 'notnull' | 'dflt_value', SqlCell | undefined>>;

function keepColumns(context: PullBatchContext, table: string, info: readonly ColumnInfo[]): void {
  context.notNullColumns.set(table, new Set(info.filter((c) => Number(c.notnull) === 1).map((c) => String(c.name))));
  context.defaultedColumns.set(
    table,
    new Set(info.filter((c) => c.dflt_value !== null && c.dflt_value !== undefined).map((c) => String(c.name))),
  );
}

/** Reads a table's NOT NULL and defaulted columns into the context, with one query for both. */
async function readColumns(adapter: DatabaseAdapter, context: PullBatchContext, table: string): Promise<void> {
  keepColumns(context, table, await tableInfo(adapter, table));
}

async function notNullOf(adapter: DatabaseAdapter, context: PullBatchContext, table: string): Promise<Set<string>> {
  if (!context.notNullColumns.has(table)) await readColumns(adapter, context, table);
  return context.notNullColumns.get(table)!;
}

async function defaultedOf(adapter: DatabaseAdapter, context: PullBatchContext, table: string): Promise<Set<string>> {
  if (!context.defaultedColumns.has(table)) await readColumns(adapter, context, table);
  return context.defaultedColumns.get(table)!;
}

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

const kFieldNames = new WeakMap<EntityDefinition, ReadonlySet<string>>();

function fieldNamesOf(definition: EntityDefinition): ReadonlySet<string> {
  let names = kFieldNames.get(definition);
  if (!names) {
    names = new Set(definition.fields.map((f) => f.name));
    kFieldNames.set(definition, names);
  }
  return names;
}

/**
 * The insert a table's pulled whole rows start from, the same for every row of a page: its text,
 * and how each column after the id (and workspace) is filled.
 */
export type BootstrapShape =
  | {
      readonly sql: string;
      readonly table: string;
      /** The insert's columns, its parameters in the same order: the id first. */
      readonly columns: readonly string[];
      readonly workspaceScoped: boolean;
      /** Per column after the id and workspace: a filler, or null for the empty text. */
      readonly fills: readonly (((row: DecodedPullRow) => string) | null)[];
    }
  | { readonly unbootstrappable: string };

/** A pulled whole row's insert, with the table and columns it fills. */
export interface BootstrapInsert {
  readonly statement: SqlStatement;
  readonly table: string;
  readonly columns: readonly string[];
}

async function bootstrapShapeOf(
  adapter: DatabaseAdapter,
  context: PullBatchContext,
  definition: EntityDefinition,
): Promise<BootstrapShape> {
  const table = definition.entityType;
  const columns: string[] = ['id'];
  const workspaceScoped = definition.scope === 'workspace';
  if (workspaceScoped) columns.push('workspace_id');
  const defaulted = await defaultedOf(adapter, context, table);
  const fieldNames = fieldNamesOf(definition);
  const fills: (((row: DecodedPullRow) => string) | null)[] = [];
  let shape: BootstrapShape | null = null;
  for (const column of await notNullOf(adapter, context, table)) {
    if (columns.includes(column) || defaulted.has(column)) continue;
    const filler = BOOTSTRAP_FILLERS[column];
    if (filler) fills.push(filler);
    else if (fieldNames.has(column)) fills.push(null);
    else {
      shape = { unbootstrappable: column };
      break;
    }
    columns.push(column);
  }
  shape ??= {
    sql: `INSERT OR IGNORE INTO ${table} (${columns.join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`,
    table,
    columns,
    workspaceScoped,
    fills,
  };
  context.bootstraps.set(table, shape);
  return shape;
}

function bootstrapFrom(shape: BootstrapShape, row: DecodedPullRow): BootstrapInsert | { unbootstrappable: string } {
  if ('unbootstrappable' in shape) return { unbootstrappable: shape.unbootstrappable };
  const params: SqlParam[] = shape.workspaceScoped ? [row.entityId, row.workspaceId] : [row.entityId];
  for (const fill of shape.fills) params.push(fill ? fill(row) : '');
  return { statement: { sql: shape.sql, params }, table: shape.table, columns: shape.columns };
}

export async function bootstrapInsert(
  adapter: DatabaseAdapter,
  context: PullBatchContext,
  row: DecodedPullRow,
): Promise<SqlStatement | { unbootstrappable: string }> {
  const definition = getEntityDefinition(row.entityType);
  if (!definition) return { unbootstrappable: 'id' };
  const shape = context.bootstraps.get(definition.entityType) ?? (await bootstrapShapeOf(adapter, context, definition));
  const insert = bootstrapFrom(shape, row);
  return 'unbootstrappable' in insert ? insert : insert.statement;
}

export async function hasSetAsideCreate(
  adapter: DatabaseAdapter,
  context: PullBatchContext,
  entityType: string,
  entityId: string,
): Promise<boolean> {
  const key = entityKeyOf(entityType, entityId);
  const known = context.setAsideCreates.get(key);
  if (known !== undefined) return known;
  const rows = await adapter.select('SELECT payload FROM _skipped_pull_rows WHERE entity_type = ? AND entity_id = ?', [
    entityType,
    entityId,
  ]);
  const blocked = rows.some((r) => {
    const payload = parseSetAsidePayload(String(r.payload));
    return payload !== null && isWholeRowCreate(payload);
  });
  context.setAsideCreates.set(key, blocked);
  return blocked;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const kNotFields = new Set(['id', 'workspace_id', 'created_at']);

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

/** The fields a row changes, under the names it sends them. */
function namedFields(row: DecodedPullRow, definition: EntityDefinition): string[] {
  if (row.field !== null) return [row.field];
  if (row.value === null || row.value === undefined) return definition.tombstoneField ? [definition.tombstoneField] : [];
  return isPlainObject(row.value) ? Object.keys(row.value) : [];
}

/** Reads the facts of one pulled row: the registry, set-aside creations, stored stamps, columns. */
export async function readPullRowFacts(
  adapter: DatabaseAdapter,
  row: DecodedPullRow,
  context: PullBatchContext,
): Promise<PullRowFacts> {
  const none: PullRowFacts = {
    definition: null,
    setAsideCreate: false,
    fields: new Map(),
    notNull: new Set(),
    bootstrap: null,
  };
  if (isMalformedPullRow(row)) return none;
  const definition = getEntityDefinition(row.entityType) ?? null;
  if (!definition) return none;
  const setAsideCreate =
    context.setAsideCreates.get(entityKeyOf(row.entityType, row.entityId)) ??
    (await hasSetAsideCreate(adapter, context, row.entityType, row.entityId));
  if (setAsideCreate) return { ...none, definition, setAsideCreate };
  const fields = new Map<string, PulledFieldFacts>();
  for (const name of namedFields(row, definition)) {
    const resolved = kNotFields.has(name) ? null : (resolveSyncedField(row.entityType, name) ?? null);
    if (!resolved) {
      fields.set(name, { resolved: null, local: null });
      continue;
    }
    const key = fieldKey(row.entityType, row.entityId, resolved.field);
    const local = context.winners.get(key) ?? storedFieldHlc(adapter, context, row, resolved.field);
    fields.set(name, { resolved, local: typeof local === 'string' || local === null ? local : await local });
  }
  const table = definition.entityType;
  const notNull = context.notNullColumns.get(table) ?? (await notNullOf(adapter, context, table));
  const creates = isWholeRowCreate(row) && isPlainObject(row.value);
  const shape = creates ? (context.bootstraps.get(table) ?? (await bootstrapShapeOf(adapter, context, definition))) : null;
  const bootstrap = shape ? bootstrapFrom(shape, row) : null;
  return { definition, setAsideCreate, fields, notNull, bootstrap };
}

/**
 * The time a whole-row deletion stores: the server's time for the row, which every device reads
 * alike, else the time of its stamp.
 */
export function wholeRowDeletionTime(row: DecodedPullRow): string {
  if (row.serverTs !== null && !Number.isNaN(Date.parse(row.serverTs))) return row.serverTs;
  return new Date(Number(row.hlc.slice(0, 13))).toISOString();
}

type FieldOutcome = SqlStatement[] | Verdict;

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
  if (!hlcWins(row.hlc, rowWinners.get(key) ?? known.local)) return [];
  if (typeof value === 'object' && value !== null) return { field: current, reason: 'PULL_VALUE_REJECTED' };
  if ((value === null || value === undefined) && facts.notNull.has(current)) {
    return { field: current, reason: 'PULL_VALUE_REJECTED' };
  }
  if (!fieldValueFits(row.entityType, current, value)) return { field: current, reason: 'PULL_VALUE_REJECTED' };
  rowWinners.set(key, row.hlc);
  const write: PulledFieldWrite = {
    entityType: row.entityType,
    entityId: row.entityId,
    table,
    field: current,
    hlc: row.hlc,
    actorId: row.actorId,
    value,
  };
  writes.push(write);
  return fieldApplyStatements(write);
}

/**
 * The merge rule, a function of the row and the facts alone; the cases are tabled beside it in
 * pull.test.ts. The later stamp wins field by field, a whole-row deletion included (as its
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
    Array.isArray(outcome)
      ? { kind: 'apply', statements: outcome, winners, bootstrap: null, writes }
      : setAside(outcome.field, outcome.reason);

  if (row.field !== null) return done(decideField(row, facts, winners, writes, row.field, row.value));
  if (row.value === null || row.value === undefined) {
    if (!definition.tombstoneField) return done([]);
    return done(decideField(row, facts, winners, writes, definition.tombstoneField, wholeRowDeletionTime(row)));
  }
  if (!isPlainObject(row.value)) return setAside(null, 'PULL_MALFORMED_ROW');
  if (row.workspaceId === null && facts.notNull.has('workspace_id')) return setAside('workspace_id', 'PULL_VALUE_REJECTED');
  const insert = facts.bootstrap;
  if (insert === null) return setAside(null, 'PULL_MALFORMED_ROW');
  if ('unbootstrappable' in insert) return setAside(insert.unbootstrappable, 'PULL_VALUE_REJECTED');
  const statements: SqlStatement[] = [insert.statement];
  for (const [field, value] of Object.entries(row.value)) {
    if (kNotFields.has(field)) return setAside(field, 'PULL_UNKNOWN_FIELD');
    const outcome = decideField(row, facts, winners, writes, field, value);
    if (!Array.isArray(outcome)) return setAside(outcome.field, outcome.reason);
    statements.push(...outcome);
  }
  return { kind: 'apply', statements, winners, bootstrap: insert, writes };
}

export async function decidePullRow(
  adapter: DatabaseAdapter,
  row: DecodedPullRow,
  context: PullBatchContext,
): Promise<PullDecision> {
  return decidePull(row, await readPullRowFacts(adapter, row, context));
}

function pulledRowStatement(row: DecodedPullRow): SqlStatement {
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

function cellOf(value: SqlParam): string | number | null {
  if (value === null || value === undefined) return null;
  if (typeof value === 'string') return value.replace(kLoneSurrogate, '\uFFFD');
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

function pulledRowsStatements(rows: readonly DecodedPullRow[]): SqlStatement[] {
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
class PageWrites {
  private readonly rounds: { creations: PageCreation[]; inserts: SqlStatement[]; writes: PulledFieldWrite[] }[] = [];
  private readonly roundOf = new Map<string, number>();

  /** `defaulted`: the columns with a default of their own, which an insert cannot carry a lost value for. */
  constructor(private readonly defaulted: ReadonlyMap<string, ReadonlySet<string>>) {}

  add(row: DecodedPullRow, bootstrap: BootstrapInsert | null, writes: readonly PulledFieldWrite[]): void {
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
    const { statement, table, columns } = bootstrap;
    // Unknown defaults: nothing is carried, the insert stays bare.
    const defaulted = this.defaulted.get(table);
    const carries = (w: PulledFieldWrite) => defaulted !== undefined && w.table === table && !defaulted.has(w.field);
    const carried = writes.filter(carries);
    if (carried.length === 0) {
      round.inserts.push(statement);
    } else {
      round.creations.push({ table, columns, entityType: row.entityType, params: statement.params, carried });
    }
    round.writes.push(...writes.filter((w) => !carries(w)));
  }

  statements(): SqlStatement[] {
    return this.rounds.flatMap((round) => {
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
  }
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
function unkeyedStatements(row: UnkeyedPullRow, traceId: string | null): SqlStatement[] {
  const verdict: Verdict = { field: row.field, reason: 'PULL_MALFORMED_ROW' };
  return [incomingAttention(`pull:${row.seqText}`, row, verdict, null, traceId, new Date().toISOString())];
}

function cursorStatement(deviceId: string, seq: number): SqlStatement {
  return {
    sql:
      'INSERT INTO device (device_id, last_acked_seq) VALUES (?, ?) ON CONFLICT(device_id) DO UPDATE SET ' +
      'last_acked_seq = excluded.last_acked_seq WHERE excluded.last_acked_seq > device.last_acked_seq',
    params: [deviceId, seq],
  };
}

export interface PullApplyOptions {
  readonly deviceId: string;
  readonly hlcGenerator?: HlcGenerator;
  readonly dataChanged?: DataChangedBus;
}

function latestStamp(rows: readonly DecodedPullRow[]): HlcStamp | null {
  let latest: HlcStamp | null = null;
  for (const row of rows) {
    if (isMalformedPullRow(row)) continue;
    if (latest === null || compareHlc(row.hlc, latest) > 0) latest = row.hlc;
  }
  return latest;
}

/** Row by row, after the database refused the page as a whole. */
export async function applyPullRowsSeparately(
  adapter: DatabaseAdapter,
  rows: readonly DecodedPullRow[],
  traceId: string | null,
  options: PullApplyOptions,
): Promise<Set<string>> {
  const changed = new Set<string>();
  for (const row of rows) {
    const decision = await decidePullRow(adapter, row, newPullBatchContext());
    let verdict: Verdict | null = decision.kind === 'setAside' ? decision : null;
    if (decision.kind === 'apply') {
      try {
        await adapter.writeAtomic([
          pulledRowStatement(row),
          ...decision.statements,
          cursorStatement(options.deviceId, row.seq),
        ]);
        if (decision.statements.length > 0) changed.add(row.entityType);
        continue;
      } catch (error) {
        if (!isConstraintError(error)) throw error;
        verdict = { field: row.field, reason: 'PULL_APPLY_FAILED' };
      }
    }
    if (verdict) {
      await adapter.writeAtomic([
        pulledRowStatement(row),
        ...setAsideStatements(row, verdict, traceId),
        cursorStatement(options.deviceId, row.seq),
      ]);
      changed.add(NEEDS_ATTENTION_TYPE);
    }
  }
  return changed;
}

/** Stores one pulled page with its cursor in one batch; the cursor stored, or null when none was. */
export async function applyPullBatch(
  adapter: DatabaseAdapter,
  rawRows: readonly unknown[],
  traceId: string | null,
  options: PullApplyOptions,
): Promise<number | null> {
  if (rawRows.length === 0) return null;
  const decoded = rawRows.map(decodePullRow);
  const rows = decoded.filter((r): r is DecodedPullRow => !isUnkeyed(r));
  const context = newPullBatchContext();
  await prefetchPage(adapter, context, rows);
  const statements: SqlStatement[] = pulledRowsStatements(rows);
  const writes = new PageWrites(context.defaultedColumns);
  let changed = new Set<string>();
  for (const row of decoded) {
    if (isUnkeyed(row)) {
      statements.push(...unkeyedStatements(row, traceId));
      changed.add(NEEDS_ATTENTION_TYPE);
      continue;
    }
    const decision = await decidePullRow(adapter, row, context);
    if (decision.kind === 'setAside') {
      statements.push(...setAsideStatements(row, decision, traceId));
      if (isWholeRowCreate(row)) context.setAsideCreates.set(entityKeyOf(row.entityType, row.entityId), true);
      changed.add(NEEDS_ATTENTION_TYPE);
    } else {
      if (decision.statements.length > 0) {
        writes.add(row, decision.bootstrap, decision.writes);
        changed.add(row.entityType);
      }
      for (const [key, stamp] of decision.winners) context.winners.set(key, stamp);
    }
  }
  statements.push(...writes.statements());
  const highest = rows.length > 0 ? Math.max(...rows.map((r) => r.seq)) : null;
  if (highest !== null) statements.push(cursorStatement(options.deviceId, highest));
  // Before the batch goes: a local edit stamped from now on is later than everything in it.
  const latest = latestStamp(rows);
  if (latest !== null) options.hlcGenerator?.receive(latest);
  try {
    await adapter.writeAtomic(statements);
  } catch (error) {
    if (!isConstraintError(error)) throw error;
    changed = await applyPullRowsSeparately(adapter, rows, traceId, options);
    // The unkeyed rows' entries went with the refused batch.
    const unkeyed = decoded.filter(isUnkeyed);
    if (unkeyed.length > 0) await adapter.writeAtomic(unkeyed.flatMap((row) => unkeyedStatements(row, traceId)));
  }
  options.dataChanged?.emit('pull', changed);
  return highest;
}

export interface ReapplyResult {
  readonly reapplied: number[];
  readonly stillSetAside: number[];
}

/** Tries every set-aside row again, in seq order; no cursor, no pulled-row record, no clock. */
export async function reapplySetAsideRows(adapter: DatabaseAdapter, bus?: DataChangedBus): Promise<ReapplyResult> {
  const stored = await adapter.select(
    'SELECT seq, entity_type, entity_id, payload FROM _skipped_pull_rows ORDER BY seq ASC',
  );
  const blocked = new Set<string>();
  const reapplied: number[] = [];
  const stillSetAside: number[] = [];
  const types = new Set<string>();
  for (const entry of stored) {
    const seq = Number(entry.seq);
    const payload = parseSetAsidePayload(String(entry.payload));
    if (!payload) {
      blocked.add(entityKeyOf(String(entry.entity_type), String(entry.entity_id)));
      stillSetAside.push(seq);
      continue;
    }
    const key = entityKeyOf(payload.entityType, payload.entityId);
    const context = newPullBatchContext();
    context.setAsideCreates.set(key, blocked.has(key));
    const decision = await decidePullRow(adapter, payload, context);
    if (decision.kind === 'apply') {
      try {
        await adapter.writeAtomic([
          { sql: 'DELETE FROM _skipped_pull_rows WHERE seq = ?', params: [seq] },
          { sql: 'DELETE FROM needs_attention WHERE op_id = ?', params: [`pull:${seq}`] },
          ...decision.statements,
        ]);
        reapplied.push(seq);
        types.add(payload.entityType);
        continue;
      } catch (error) {
        if (!isConstraintError(error)) throw error;
      }
    }
    if (isWholeRowCreate(payload)) blocked.add(key);
    stillSetAside.push(seq);
  }
  if (reapplied.length > 0) bus?.emit('needs-attention', [...types, NEEDS_ATTENTION_TYPE]);
  return { reapplied, stillSetAside };
}

/** One pulled page as the pull function hands it over. */
export interface FetchedPullPage {
  readonly rows: readonly unknown[];
  readonly hasMore: boolean;
  readonly traceId?: string | null;
  /**
   * Work the answer asks for instead of a page (the full resync), run once nothing else of the
   * pull is in flight; the pull ends after it.
   */
  readonly instead?: () => Promise<void>;
}

export type PullFn = (query: { since: number }) => Promise<FetchedPullPage>;

async function readCursor(adapter: DatabaseAdapter, deviceId: string): Promise<number> {
  const rows = await adapter.select('SELECT last_acked_seq FROM device WHERE device_id = ?', [deviceId]);
  const value = rows[0]?.last_acked_seq;
  return value === undefined || value === null ? 0 : Number(value);
}

/**
 * The highest seq a page stores, read from the rows as sent (only the seq: the values are decoded
 * when the page is stored); null when it stores none.
 */
function highestSeqOf(rows: readonly unknown[]): number | null {
  let highest: number | null = null;
  for (const raw of rows) {
    const seq = typeof raw === 'object' && raw !== null ? (raw as { seq?: unknown }).seq : undefined;
    // The rows `decodePullRow` keys.
    if (typeof seq !== 'number' || !Number.isSafeInteger(seq) || seq < 0) continue;
    if (highest === null || seq > highest) highest = seq;
  }
  return highest;
}

/**
 * Pulls until the server has nothing more. A page that says there is more but
 * moves the cursor no further ends the pull, so a faulty answer cannot loop.
 * The next page is asked for while this one is stored: its cursor is known
 * from the rows, and it is stored only after this one.
 */
export async function pullPages(adapter: DatabaseAdapter, pullFn: PullFn, options: PullApplyOptions): Promise<void> {
  let cursor = await readCursor(adapter, options.deviceId);
  let page = await pullFn({ since: cursor });
  for (;;) {
    if (page.instead) {
      await page.instead();
      return;
    }
    // The stored cursor only grows, so the page's highest seq is where it now stands.
    const next = Math.max(cursor, highestSeqOf(page.rows) ?? cursor);
    const more = page.hasMore && next !== cursor;
    const following = more ? pullFn({ since: next }) : null;
    // Seen at once so that a failure while this page is stored is never unhandled.
    following?.catch(() => undefined);
    await applyPullBatch(adapter, page.rows, page.traceId ?? null, options);
    if (!following) return;
    cursor = next;
    page = await following;
  }
}
