// What the merge rule needs to know about this device for a pulled row: the
// stored stamps, set-aside creations and table columns, read once per page
// where a page can share them.
import type { DatabaseAdapter, SqlCell, SqlParam } from '../data/adapter';
import { compareHlc, type HlcStamp } from '../data/clock';
import {
  canonicalFieldName,
  getEntityDefinition,
  resolveSyncedField,
  type EntityDefinition,
} from '../changelog/entityRegistry';
import { readFieldHlc } from '../changelog/localWrite';
import {
  entityKeyOf,
  fieldKey,
  isPlainObject,
  kNotFields,
  type BootstrapInsert,
  type PulledFieldFacts,
  type PullRowFacts,
} from './pullDecision';
import { isMalformedPullRow, isWholeRowCreate, parseSetAsidePayload, type DecodedPullRow } from './pullRows';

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
export async function prefetchPage(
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

// `table` is always a registry name, never a pulled text.
async function tableInfo(adapter: DatabaseAdapter, table: string) {
  return adapter.select(`PRAGMA table_info(${table})`);
}

export type ColumnInfo = Readonly<Record<'name' | 'notnull' | 'dflt_value', SqlCell | undefined>>;

/** Keeps a table's NOT NULL and defaulted columns, from its `table_info` rows, for the page. */
export function keepColumns(context: PullBatchContext, table: string, info: readonly ColumnInfo[]): void {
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
      readonly table: string;
      /** The insert's columns, its parameters in the same order: the id first. */
      readonly columns: readonly string[];
      readonly workspaceScoped: boolean;
      /** Per column after the id and workspace: a filler, or null for the empty text. */
      readonly fills: readonly (((row: DecodedPullRow) => string) | null)[];
    }
  | { readonly unbootstrappable: string };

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
  return { table: shape.table, columns: shape.columns, params };
}

export async function bootstrapInsert(
  adapter: DatabaseAdapter,
  context: PullBatchContext,
  row: DecodedPullRow,
): Promise<BootstrapInsert | { unbootstrappable: string }> {
  const definition = getEntityDefinition(row.entityType);
  if (!definition) return { unbootstrappable: 'id' };
  const shape = context.bootstraps.get(definition.entityType) ?? (await bootstrapShapeOf(adapter, context, definition));
  return bootstrapFrom(shape, row);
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
