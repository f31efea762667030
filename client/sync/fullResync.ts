// The full resync: push first, then bring every local row in line with the
// server's snapshot, page by page. Rows this device lacks are created, as a
// pull creates rows it has not seen, so changes made elsewhere while this
// device's cursor could not be served still arrive. The pull cursor stays.
import type { DatabaseAdapter, SqlStatement } from '../data/adapter';
import { compareHlc, HLC_PATTERN, type HlcGenerator, type HlcStamp } from '../data/clock';
import type { DataChangedBus } from './dataChangedBus';
import {
  canonicalFieldName,
  ENTITY_REGISTRY,
  getEntityDefinition,
  resolveSyncedField,
  tombstoneStatement,
} from '../changelog/entityRegistry';
import { reapplySetAsideRows } from './pull';
import { bootstrapInsert, keepColumns, newPullBatchContext, type ColumnInfo, type PullBatchContext } from './pullFacts';
import { decideField, fieldKey, type BootstrapInsert, type PulledFieldWrite, type RefusedValue } from './pullDecision';
import { bootstrapStatement, fieldApplyStatements, PageWrites, resyncAttentionId, resyncEntryDrops } from './pullStatements';
import { isConstraintError } from './pullRows';
import { fieldValueFits } from './pulledValues';
import { pushOutbox, type PushFn } from './push';
import type { SnapshotEntity } from './wire';

/** One snapshot page; entities are read defensively, since they come from outside. */
export interface SnapshotPage {
  readonly entities: readonly unknown[];
  readonly hasMore: boolean;
  readonly nextCursor: string;
}

export type FetchFullResyncFn = (query: { cursor: string | null }) => Promise<SnapshotPage>;

/** A snapshot entity as the server may send it: with the row's workspace, which creation needs. */
export type SnapshotEntityWithWorkspace = SnapshotEntity & { readonly workspaceId?: string | null };

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The entity when it has the shape of one; its stamps are checked field by field later. */
export function readSnapshotEntity(raw: unknown): SnapshotEntityWithWorkspace | null {
  if (!isObject(raw) || typeof raw.entityType !== 'string' || typeof raw.entityId !== 'string' || raw.entityId === '')
    return null;
  return {
    entityType: raw.entityType,
    entityId: raw.entityId,
    deleted: raw.deleted === true,
    fields: isObject(raw.fields) ? (raw.fields as SnapshotEntity['fields']) : {},
    fieldVersions: Array.isArray(raw.fieldVersions) ? (raw.fieldVersions as SnapshotEntity['fieldVersions']) : [],
    workspaceId: typeof raw.workspaceId === 'string' && raw.workspaceId !== '' ? raw.workspaceId : null,
  };
}

function warn(message: string): void {
  console.warn(message);
}

function wellFormedStamp(value: unknown): value is HlcStamp {
  return typeof value === 'string' && HLC_PATTERN.test(value);
}

/** What a page read up front: the rows that exist and their stored stamps, per entity key. */
interface SnapshotPageFacts {
  readonly existing: ReadonlySet<string>;
  readonly stamps: ReadonlyMap<string, HlcStamp>;
  /** The fields that hold an entry of an earlier resync's refused value, per field key. */
  readonly listed: ReadonlySet<string>;
  /** When the page was read, as ISO-8601 UTC text. */
  readonly readAt: string;
  readonly context: PullBatchContext;
}

/** One entity's changes in parts, so a page can write them together. */
interface SnapshotEntityParts {
  readonly bootstrap: BootstrapInsert | null;
  readonly writes: PulledFieldWrite[];
  /** The tombstone without a stamp and the entries of refused values. */
  readonly other: SqlStatement[];
  /** The fields whose refused value `other` lists. */
  readonly rejected: readonly string[];
}

function partsStatements(parts: SnapshotEntityParts): SqlStatement[] {
  return [
    ...(parts.bootstrap ? [bootstrapStatement(parts.bootstrap)] : []),
    ...parts.writes.flatMap(fieldApplyStatements),
    ...resyncEntryDrops(parts.writes),
    ...parts.other,
  ];
}

/** Why the resync skips a snapshot field that the field rule does not write, as its warning says. */
const kSkipped: Record<RefusedValue | 'stamp', string> = {
  stamp: 'its stamp is malformed',
  object: 'an object cannot be stored in a text column',
  required: 'null is not allowed in this column',
  kind: "the value is not of the field's kind",
};

/** A snapshot entity's fields as the field rule decides them. */
export interface SnapshotFields {
  readonly writes: PulledFieldWrite[];
  /** The fields skipped, by the names the snapshot gives them, and why. */
  readonly skipped: readonly { readonly field: string; readonly why: RefusedValue | 'stamp' }[];
  /** The fields whose refused value is listed for the user: a value of the wrong kind, as a pull lists it. */
  readonly listed: readonly string[];
}

/**
 * The pull's field rule over a snapshot entity's stamped fields, `stored` giving the stamp this
 * device holds for a field (none when the row is missing). A refused value is skipped where a pull
 * sets its row aside: a snapshot entity is no pulled row that could be kept and tried again.
 */
export function decideSnapshotFields(
  entity: SnapshotEntity,
  stored: (field: string) => HlcStamp | null,
  notNull: ReadonlySet<string>,
): SnapshotFields {
  // By current name: a field sent under its old name too is written once, with the later stamp.
  const writes = new Map<string, PulledFieldWrite>();
  const skipped: { field: string; why: RefusedValue | 'stamp' }[] = [];
  const listed: string[] = [];
  const winners = new Map<string, HlcStamp>();
  for (const version of entity.fieldVersions) {
    if (!isObject(version) || typeof version.field !== 'string') continue;
    const resolved = resolveSyncedField(entity.entityType, version.field);
    if (!resolved) continue;
    // A stamp the clock cannot read never reaches the merge or the database.
    if (!wellFormedStamp(version.hlc)) {
      skipped.push({ field: version.field, why: 'stamp' });
      continue;
    }
    const change = {
      entityType: entity.entityType,
      entityId: entity.entityId,
      field: version.field,
      value: Object.hasOwn(entity.fields, version.field) ? entity.fields[version.field] : null,
      hlc: version.hlc,
      actorId: typeof version.actorId === 'string' ? version.actorId : '',
    };
    const outcome = decideField(change, { resolved, local: stored(resolved.field) }, notNull, winners);
    switch (outcome.kind) {
      case 'write':
        writes.set(outcome.write.field, outcome.write);
        break;
      case 'keep':
      case 'unknown':
        break;
      case 'refused':
        skipped.push({ field: version.field, why: outcome.why });
        if (outcome.why === 'kind') listed.push(outcome.field);
        break;
    }
  }
  return { writes: [...writes.values()], skipped, listed };
}

async function snapshotEntityParts(
  adapter: DatabaseAdapter,
  entity: SnapshotEntityWithWorkspace,
  known: SnapshotPageFacts,
): Promise<SnapshotEntityParts | null> {
  const definition = getEntityDefinition(entity.entityType);
  if (!definition) return null;
  const table = definition.entityType;
  const label = `${entity.entityType}/${entity.entityId}`;
  const key = entityKey(entity.entityType, entity.entityId);
  const exists = known.existing.has(key);
  // The page's facts hold the columns of every type the page names.
  const columns = known.context.notNullColumns.get(table)!;
  // A deleted row is merged like a live one, field by field, its deletion time included: a later restore
  // then shows the row's latest fields. A deleted row this device lacks is created with its tombstone.
  let bootstrap: BootstrapInsert | null = null;
  const other: SqlStatement[] = [];
  if (!exists) {
    if (definition.scope === 'workspace' && !entity.workspaceId && columns.has('workspace_id')) {
      warn(`full-resync: skipped ${label} -- the snapshot names no workspace for a row this device lacks`);
      return null;
    }
    const row = {
      seq: 0,
      entityType: entity.entityType,
      entityId: entity.entityId,
      field: null,
      value: entity.fields,
      hlc: '',
      actorId: '',
      workspaceId: entity.workspaceId ?? null,
      // A snapshot names no server time: a row it creates is made now, one time for the page.
      serverTs: known.readAt,
    };
    const insert = await bootstrapInsert(adapter, known.context, row);
    if ('unbootstrappable' in insert) {
      warn(`full-resync: skipped ${label} -- ${insert.unbootstrappable} cannot be filled`);
      return null;
    }
    bootstrap = insert;
  }
  // Read before the batch; the statements' own guards decide against what is stored when it runs.
  const stored = (field: string) =>
    exists ? (known.stamps.get(fieldKey(entity.entityType, entity.entityId, field)) ?? null) : null;
  const fields = decideSnapshotFields(entity, stored, columns);
  for (const { field, why } of fields.skipped) warn(`full-resync: skipped ${label}.${field} -- ${kSkipped[why]}`);
  const tombstone = definition.tombstoneField;
  const stampedTombstone = entity.fieldVersions.some((v) => isObject(v) && v.field === tombstone);
  if (entity.deleted && tombstone !== null && !stampedTombstone) {
    // A snapshot that names the row deleted without the deletion's stamp: its own time, when it has one.
    const given = entity.fields[tombstone];
    const at =
      typeof given === 'string' && fieldValueFits(entity.entityType, tombstone, given) ? new Date(given) : undefined;
    const statement = tombstoneStatement(entity.entityType, entity.entityId, at);
    if (statement) other.push(statement);
  }
  other.push(...fields.listed.map((field) => rejectedValueAttention(entity, field)));
  return { bootstrap, writes: fields.writes, other, rejected: fields.listed };
}

function entityKey(entityType: string, entityId: string): string {
  return `${entityType}\n${entityId}`;
}

// Ids per read, well under the host's limit on statement parameters.
const kIdsPerRead = 400;

/** What a resync keeps from page to page. */
interface ResyncMemory {
  /**
   * Types whose table, stamps and resync entries were all empty when the resync began: their
   * pages are not read, since only rows this resync makes, or new local rows that no snapshot
   * holds, can be there, and the statements' own guards decide for those as for any row.
   */
  readonly blank: ReadonlySet<string>;
  /** Per table, its `table_info` rows: the schema does not change while a resync runs. */
  readonly columns: Map<string, ColumnInfo[]>;
  /** Fields that hold an entry of a refused value, read or listed by this resync, per field key. */
  readonly listed: Set<string>;
}

function newResyncMemory(blank: ReadonlySet<string>): ResyncMemory {
  return { blank, columns: new Map(), listed: new Set() };
}

const kResyncEntries = "op_id >= 'resync:' AND op_id < 'resync;' AND kind = 'incoming'";

/** The types that hold nothing on this device yet, in one read. */
async function readBlankTypes(adapter: DatabaseAdapter): Promise<Set<string>> {
  // Registry names, never outside text.
  const types = [...ENTITY_REGISTRY.values()].map((d) => d.entityType);
  const rows = await adapter.select(
    types
      .map(
        (table) =>
          `SELECT ? AS entity_type WHERE NOT EXISTS (SELECT 1 FROM ${table}) ` +
          'AND NOT EXISTS (SELECT 1 FROM field_version WHERE entity_type = ?) ' +
          `AND NOT EXISTS (SELECT 1 FROM needs_attention WHERE ${kResyncEntries} AND entity_type = ?)`,
      )
      .join(' UNION ALL '),
    types.flatMap((type) => [type, type, type]),
  );
  return new Set(rows.map((row) => String(row.entity_type)));
}

/**
 * The page's existing rows and their stamps, with the table's columns, in one read per type and
 * 400 ids: a round trip to the host costs more than the rows it reads.
 */
async function readSnapshotPageFacts(
  adapter: DatabaseAdapter,
  entities: readonly SnapshotEntityWithWorkspace[],
  memory: ResyncMemory,
): Promise<SnapshotPageFacts> {
  const existing = new Set<string>();
  const stamps = new Map<string, HlcStamp>();
  const context = newPullBatchContext();
  const idsByType = new Map<string, Set<string>>();
  for (const entity of entities) {
    if (!getEntityDefinition(entity.entityType)) continue;
    const ids = idsByType.get(entity.entityType) ?? new Set<string>();
    ids.add(entity.entityId);
    idsByType.set(entity.entityType, ids);
  }
  for (const [entityType, idSet] of idsByType) {
    // A registry name, never a snapshot's text.
    const table = getEntityDefinition(entityType)!.entityType;
    if (memory.blank.has(entityType)) {
      if (!memory.columns.has(table)) {
        const info = await adapter.select(`SELECT name, "notnull", dflt_value FROM pragma_table_info('${table}')`);
        memory.columns.set(
          table,
          info.map((c) => ({ name: c.name, notnull: c.notnull, dflt_value: c.dflt_value })),
        );
      }
      keepColumns(context, table, memory.columns.get(table)!);
      continue;
    }
    const ids = [...idSet];
    for (let start = 0; start < ids.length; start += kIdsPerRead) {
      const chunk = ids.slice(start, start + kIdsPerRead);
      // The ids are numbered parameters that every part reads.
      const marks = chunk.map((_, i) => `?${i + 2}`).join(', ');
      const columns = !memory.columns.has(table);
      const found = await adapter.select(
        `SELECT 0 AS part, id AS entity_id, NULL AS field, NULL AS text FROM ${table} WHERE id IN (${marks}) ` +
          `UNION ALL SELECT 1, entity_id, field, hlc FROM field_version WHERE entity_type = ?1 AND entity_id IN (${marks}) ` +
          `UNION ALL SELECT 3, entity_id, field, NULL FROM needs_attention WHERE ${kResyncEntries} ` +
          `AND entity_type = ?1 AND entity_id IN (${marks})` +
          (columns ? ` UNION ALL SELECT 2, name, "notnull", dflt_value FROM pragma_table_info('${table}')` : ''),
        [entityType, ...chunk],
      );
      const info: ColumnInfo[] = [];
      for (const row of found) {
        const part = Number(row.part);
        if (part === 0) existing.add(entityKey(entityType, String(row.entity_id)));
        else if (part === 2) info.push({ name: row.entity_id, notnull: row.field, dflt_value: row.text });
        else if (part === 3) memory.listed.add(fieldKey(entityType, String(row.entity_id), String(row.field)));
        else if (wellFormedStamp(row.text)) {
          const key = fieldKey(entityType, String(row.entity_id), canonicalFieldName(entityType, String(row.field)));
          const known = stamps.get(key);
          if (known === undefined || compareHlc(row.text, known) > 0) stamps.set(key, row.text);
        }
      }
      if (columns) memory.columns.set(table, info);
    }
    keepColumns(context, table, memory.columns.get(table)!);
  }
  return { existing, stamps, listed: memory.listed, context, readAt: new Date().toISOString() };
}

/** A snapshot value of the wrong kind is listed for the user, as a pulled one is. */
function rejectedValueAttention(entity: SnapshotEntityWithWorkspace, field: string): SqlStatement {
  const opId = resyncAttentionId(entity.entityType, entity.entityId, field);
  return {
    sql:
      'INSERT INTO needs_attention (op_id, task_id, reason, quarantined_at, kind, entity_type, entity_id, field) ' +
      "VALUES (?, ?, 'PULL_VALUE_REJECTED', ?, 'incoming', ?, ?, ?) ON CONFLICT(op_id) DO NOTHING",
    params: [
      opId,
      entity.entityType === 'task' ? entity.entityId : null,
      new Date().toISOString(),
      entity.entityType,
      entity.entityId,
      field,
    ],
  };
}

/** A page's statements, built from what the database held when its facts were read. */
interface PreparedSnapshotPage {
  readonly built: readonly { entity: SnapshotEntityWithWorkspace; parts: SnapshotEntityParts }[];
  readonly statements: readonly SqlStatement[];
}

async function prepareSnapshotPage(
  adapter: DatabaseAdapter,
  rawEntities: readonly unknown[],
  hlcGenerator: HlcGenerator | undefined,
  memory: ResyncMemory,
): Promise<PreparedSnapshotPage> {
  const entities = rawEntities.map(readSnapshotEntity).filter((e): e is SnapshotEntityWithWorkspace => e !== null);
  const known = await readSnapshotPageFacts(adapter, entities, memory);
  const built: { entity: SnapshotEntityWithWorkspace; parts: SnapshotEntityParts }[] = [];
  let latest: HlcStamp | null = null;
  for (const entity of entities) {
    const parts = await snapshotEntityParts(adapter, entity, known);
    if (parts && (parts.bootstrap || parts.writes.length > 0 || parts.other.length > 0)) built.push({ entity, parts });
    for (const field of parts?.rejected ?? []) memory.listed.add(fieldKey(entity.entityType, entity.entityId, field));
    for (const version of entity.fieldVersions) {
      if (!isObject(version) || !wellFormedStamp(version.hlc)) continue;
      // The fixed-width time and counter decide, unless they are equal.
      const time = version.hlc.slice(0, 20);
      const latestTime = latest?.slice(0, 20);
      if (latest === null || time > latestTime! || (time === latestTime && compareHlc(version.hlc, latest) > 0)) {
        latest = version.hlc;
      }
    }
  }
  // Before the batch goes, as for a pull page: local edits stamped from now on are later.
  if (latest !== null) hlcGenerator?.receive(latest);
  // The page's rows and fields written together, as a pull page writes them.
  // Only the resync lists refused values, and nothing else runs on the sync queue before this
  // batch: a field without an entry now has none when the batch runs.
  const listed = known.listed;
  const page = new PageWrites(known.context.defaultedColumns, (write) =>
    listed.size === 0 ? false : listed.has(fieldKey(write.entityType, write.entityId, write.field)),
  );
  for (const { entity, parts } of built) {
    page.add({ entityType: entity.entityType, entityId: entity.entityId }, parts.bootstrap, parts.writes);
  }
  return { built, statements: [...page.statements(), ...built.flatMap((b) => b.parts.other)] };
}

async function storeSnapshotPage(adapter: DatabaseAdapter, page: PreparedSnapshotPage): Promise<Set<string>> {
  const { built, statements } = page;
  const touched = new Set<string>();
  try {
    if (statements.length > 0) await adapter.writeAtomic(statements);
    for (const b of built) touched.add(b.entity.entityType);
  } catch (error) {
    if (!isConstraintError(error)) throw error;
    for (const b of built) {
      try {
        await adapter.writeAtomic(partsStatements(b.parts));
        touched.add(b.entity.entityType);
      } catch (inner) {
        if (!isConstraintError(inner)) throw inner;
        warn(`full-resync: skipped ${b.entity.entityType}/${b.entity.entityId} -- the database rejected its statements`);
      }
    }
  }
  return touched;
}

export interface FullResyncOptions {
  readonly adapter: DatabaseAdapter;
  readonly pushFn: PushFn;
  readonly fetchFullResyncFn: FetchFullResyncFn;
  readonly hlcGenerator?: HlcGenerator;
  readonly dataChanged?: DataChangedBus;
  /** Set for the resync a pull asked for: set-aside rows are tried again at its end. */
  readonly reapplySetAside?: boolean;
}

/** A page that says there is more but hands back the cursor it was given would be asked for again for ever. */
export const STUCK_CURSOR_MESSAGE = 'full-resync: the server answered more pages without moving its cursor';

export async function runFullResync(options: FullResyncOptions): Promise<void> {
  const { adapter, dataChanged, hlcGenerator } = options;
  await pushOutbox(adapter, options.pushFn, { hlcGenerator, dataChanged });
  const memory = newResyncMemory(await readBlankTypes(adapter));
  let cursor: string | null = null;
  let page = await options.fetchFullResyncFn({ cursor });
  // The page before this one, while the database stores it. The host runs commands in the order
  // they are sent, so this page's facts, read after that batch was sent, are read after it ran;
  // the statements' own guards decide in any case.
  let storing: Promise<Set<string>> | null = null;
  const stored = async () => {
    if (storing) dataChanged?.emit('full-resync', await storing);
    storing = null;
  };
  try {
    for (;;) {
      const stuck = page.hasMore && (page.nextCursor === cursor || page.nextCursor === '');
      // The next page is asked for while this one is stored: the snapshot is the server's, and
      // nothing of a page is stored before the one ahead of it.
      const following = page.hasMore && !stuck ? options.fetchFullResyncFn({ cursor: page.nextCursor }) : null;
      // Seen at once so that a failure while this page is stored is never unhandled.
      following?.catch(() => undefined);
      const prepared = await prepareSnapshotPage(adapter, page.entities, hlcGenerator, memory);
      // One batch at a time: a batch is sent only once the one before it is stored.
      await stored();
      storing = storeSnapshotPage(adapter, prepared);
      if (stuck) {
        await stored();
        throw new Error(STUCK_CURSOR_MESSAGE);
      }
      if (!following) break;
      cursor = page.nextCursor;
      page = await following;
    }
    await stored();
  } catch (error) {
    // The resync ends with nothing of it in flight; a page stored meanwhile still reloads screens.
    await stored().catch(() => undefined);
    throw error;
  }
  if (options.reapplySetAside) await reapplySetAsideRows(adapter, dataChanged);
}
