// The one module that reads and writes notes and their blocks. Every write is
// one local change; a function that makes several makes them one after another.
import type { DatabaseAdapter, SqlRow } from '../data/adapter';
import { kNeverSuperseded, readInSlices } from '../data/slicedRead';
import { compareByOrderKey, keyBetween, type OrderKey } from '../data/orderKey';
import { cutText, normalizeFields, normalizeText } from '../data/text';
import { newUuidV7 } from '../data/uuid';
import { getClockContext } from '../changelog/clockContext';
import { NOTE_BLOCK_ENTITY, NOTE_ENTITY } from '../changelog/entityRegistry';
import { readBaseVersionsOfEach, writeLocalChanges, type FieldValues, type OpType } from '../changelog/localWrite';
import { NOTE_EXCERPT_LENGTH, withCopies } from './noteBlocks';
import {
  diffFromRuns,
  keyedPlaces,
  unchangedRuns,
  type ParagraphDiff,
  type StoredParagraph,
  type UnchangedRun,
} from './paragraphDiff';
import { textOrEmpty, textOrNull } from '../data/cells';
import { readStoredInstant } from '../data/storedDates';

export interface NoteBlockView {
  readonly id: string;
  readonly text: string;
  readonly conflictOf: string | null;
  readonly deviceLabel: string | null;
  /** This device wrote the block's text last. */
  readonly mine: boolean;
}

export interface OpenNote {
  readonly id: string;
  readonly workspaceId: string;
  readonly title: string;
  readonly projectId: string | null;
  readonly editedAt: string | null;
  readonly blocks: NoteBlockView[];
}

export interface NoteListRow {
  readonly id: string;
  readonly workspaceId: string;
  readonly title: string;
  readonly projectName: string | null;
  readonly excerpt: string;
  readonly editedAt: string | null;
  readonly twoVersions: boolean;
}

/** A paragraph as the editor loaded it. */
export interface LoadedParagraph {
  readonly id: string;
  readonly text: string;
}

export interface NoteBodyChanges {
  readonly title?: string;
  readonly paragraphs?: readonly string[];
  /**
   * What the editor showed when it loaded the note. With it, only what the user
   * changed against it is written, so edits pulled meanwhile stay.
   */
  readonly loaded?: { readonly title: string; readonly paragraphs: readonly LoadedParagraph[] };
}

const kTextFields = ['title', 'text', 'device_label'];
const kNoteFields: ReadonlySet<string> = new Set(NOTE_ENTITY.fields.map((field) => field.name));
const kBlockFields: ReadonlySet<string> = new Set(NOTE_BLOCK_ENTITY.fields.map((field) => field.name));
const kLiveTextBlocks = "deleted_at IS NULL AND kind = 'text'";

export interface NoteWrite {
  readonly sql: string;
  readonly params: readonly (string | null)[];
  readonly entityType: 'note' | 'note_block' | 'note_task_link';
  readonly entityId: string;
  readonly workspaceId: string;
  readonly opType: OpType;
  readonly fields: FieldValues;
}

/** One local change of a note, a block or a link. */
export function writeNoteChange(adapter: DatabaseAdapter, write: NoteWrite, now?: Date): Promise<void> {
  return writeNoteChanges(adapter, [write], now);
}

/** Several changes in one batch: all of them or none. */
export async function writeNoteChanges(
  adapter: DatabaseAdapter,
  writes: readonly NoteWrite[],
  now = new Date(),
): Promise<void> {
  if (writes.length === 0) return;
  const { hlcGenerator, actorId } = await getClockContext(adapter);
  // The stamps each update's fields had, one read per kind of entity rather than one per field.
  const bases = new Map<string, Record<string, string | null>>();
  for (const entityType of new Set(writes.map((write) => write.entityType))) {
    const updates = writes.filter((write) => write.entityType === entityType && write.opType === 'update');
    if (updates.length === 0) continue;
    const read = await readBaseVersionsOfEach(
      adapter,
      entityType,
      updates.map((write) => ({ entityId: write.entityId, fields: Object.keys(write.fields) })),
    );
    for (const [entityId, versions] of read) bases.set(`${entityType}:${entityId}`, versions);
  }
  await writeLocalChanges(
    adapter,
    writes.map((write) => ({
      entityStatement: { sql: write.sql, params: write.params },
      opId: newUuidV7(),
      hlcGenerator,
      actorId,
      now,
      op: {
        entityType: write.entityType,
        entityId: write.entityId,
        workspaceId: write.workspaceId,
        opType: write.opType,
        fields: write.fields,
        ...(write.opType === 'update' ? { baseVersions: bases.get(`${write.entityType}:${write.entityId}`) } : {}),
      },
    })),
  );
}

async function workspaceOf(adapter: DatabaseAdapter, table: 'note' | 'note_block', id: string): Promise<string> {
  const rows = await adapter.select(`SELECT workspace_id FROM ${table} WHERE id = ?`, [id]);
  const row = rows[0];
  if (!row) throw new Error(`${table === 'note' ? 'note' : 'note block'} ${id} does not exist`);
  return String(row.workspace_id);
}

// The update of the given columns, checked against the entity's fields; null when there are none.
async function prepareUpdate(
  adapter: DatabaseAdapter,
  table: 'note' | 'note_block',
  id: string,
  values: FieldValues,
): Promise<NoteWrite | null> {
  return updateOf(table, id, await workspaceOf(adapter, table, id), values);
}

export function updateOf(
  table: 'note' | 'note_block',
  id: string,
  workspaceId: string,
  values: FieldValues,
): NoteWrite | null {
  const fields = normalizeFields({ ...values }, kTextFields);
  const columns = Object.keys(fields);
  const allowed = table === 'note' ? kNoteFields : kBlockFields;
  for (const column of columns) {
    if (!allowed.has(column)) throw new Error(`${table}: "${column}" is not a field`);
  }
  if (columns.length === 0) return null;
  return {
    sql: `UPDATE ${table} SET ${columns.map((column) => `${column} = ?`).join(', ')} WHERE id = ?`,
    params: [...columns.map((column) => fields[column] ?? null), id],
    entityType: table,
    entityId: id,
    workspaceId,
    opType: 'update',
    fields,
  };
}

async function updateRow(
  adapter: DatabaseAdapter,
  table: 'note' | 'note_block',
  id: string,
  values: FieldValues,
): Promise<void> {
  const write = await prepareUpdate(adapter, table, id, values);
  if (write) await writeNoteChange(adapter, write);
}

/** One update of the given block columns. */
export function updateNoteBlock(adapter: DatabaseAdapter, blockId: string, values: FieldValues): Promise<void> {
  return updateRow(adapter, 'note_block', blockId, values);
}

function compareEditedDesc(x: NoteListRow, y: NoteListRow): number {
  if (x.editedAt !== y.editedAt) {
    if (x.editedAt === null) return 1;
    if (y.editedAt === null) return -1;
    return x.editedAt < y.editedAt ? 1 : -1;
  }
  return x.id < y.id ? -1 : x.id > y.id ? 1 : 0;
}

// The characters String.prototype.trim removes, for SQLite's trim to judge a paragraph blank
// as the page would.
const kTrimmed =
  '\t\n\v\f\r \u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000\ufeff';

// SQLite's order of two texts (their UTF-8 bytes, so their code points): UTF-16 units differ from
// it only where a surrogate meets a unit above them.
const unitWeight = (unit: number) => (unit >= 0xe000 ? unit - 0x800 : unit >= 0xd800 ? unit + 0x2000 : unit);

function compareAsStored(a: string, b: string): number {
  const length = Math.min(a.length, b.length);
  for (let k = 0; k < length; k += 1) {
    const x = a.charCodeAt(k);
    const y = b.charCodeAt(k);
    if (x !== y) return unitWeight(x) - unitWeight(y);
  }
  return a.length - b.length;
}

interface ExcerptRow {
  readonly noteId: string;
  readonly excerpt: string;
  /** The excerpt's block as the least of one text per block (see `listNotes`), or null for none. */
  readonly first: string | null;
  readonly copies: number;
}

/**
 * Each note's excerpt and whether it has conflict copies, read in slices of the blocks' rowids
 * with a frame between: one pass over every block of a few long notes held the host, and with it
 * the window's frames, for most of a tenth of a second. Each slice answers its own least block
 * per note; the least of those is the note's.
 */
async function readExcerpts(adapter: DatabaseAdapter, slices?: NoteListSlices): Promise<Map<string, ExcerptRow>> {
  const rows = await readInSlices<ExcerptRow>(
    adapter,
    {
      top: { sql: 'SELECT MAX(rowid) AS top FROM note_block', params: [] },
      slice: (after, upTo) => ({
        sql:
          'SELECT note_id, substr(trim(text, ?), 1, ?) AS excerpt, ' +
          "MIN(CASE WHEN conflict_of IS NULL AND trim(text, ?) <> '' " +
          "THEN CASE WHEN order_key IS NULL THEN '1' ELSE '0' || order_key END || char(0) || id END) AS first, " +
          'COUNT(conflict_of) AS copies ' +
          `FROM note_block WHERE rowid > ? AND rowid <= ? AND ${kLiveTextBlocks} GROUP BY note_id`,
        params: [kTrimmed, NOTE_EXCERPT_LENGTH, kTrimmed, after, upTo],
      }),
      map: (row) => ({
        noteId: String(row.note_id),
        excerpt: textOrEmpty(row.excerpt),
        first: textOrNull(row.first),
        copies: Number(row.copies),
      }),
    },
    kNeverSuperseded,
    slices,
  );
  const byNote = new Map<string, ExcerptRow>();
  for (const row of rows) {
    const before = byNote.get(row.noteId);
    if (before === undefined) {
      byNote.set(row.noteId, row);
      continue;
    }
    const later = row.first === null || (before.first !== null && compareAsStored(before.first, row.first) <= 0);
    byNote.set(row.noteId, { ...(later ? before : row), copies: before.copies + row.copies });
  }
  return byNote;
}

export type NoteListSlices = Parameters<typeof readInSlices>[3];

/** Every live note, last edited first, never-edited ones last. */
export async function listNotes(adapter: DatabaseAdapter, slices?: NoteListSlices): Promise<NoteListRow[]> {
  // A list shows one excerpt per note: the database picks each note's first non-blank main
  // paragraph (by key, a missing key last, ties by id) and cuts it, rather than the page
  // reading every block of every note. 140 characters hold at least the excerpt's 140 units.
  // The first is the least of one text per block that orders as key, then id (a key before no
  // key, a key before the longer ones it begins), with the excerpt read from that block; the
  // same pass tells the notes with conflict copies. Ordering every note's blocks by their keys,
  // which grow long in a long note, held the host several times as long.
  const [notes, excerpts] = await Promise.all([
    adapter.select(
      'SELECT n.id, n.workspace_id, n.title, n.edited_at, p.name AS project_name ' +
        'FROM note n LEFT JOIN project p ON p.id = n.project_id WHERE n.deleted_at IS NULL',
    ),
    readExcerpts(adapter, slices),
  ]);
  return notes
    .map((row): NoteListRow => {
      const id = String(row.id);
      const block = excerpts.get(id);
      return {
        id,
        workspaceId: String(row.workspace_id),
        title: textOrEmpty(row.title),
        projectName: textOrNull(row.project_name),
        excerpt: block === undefined || block.first === null ? '' : cutText(block.excerpt, NOTE_EXCERPT_LENGTH),
        // Another writer's edit time that is no time reads as never edited, not as a list that cannot draw.
        editedAt: readStoredInstant(textOrNull(row.edited_at), 'edited_at'),
        // Orphan copies count too.
        twoVersions: (block?.copies ?? 0) > 0,
      };
    })
    .sort(compareEditedDesc);
}

/** The project of a live note, without its blocks; null when there is no such note. */
export async function loadNoteProject(
  adapter: DatabaseAdapter,
  noteId: string,
): Promise<{ projectId: string | null } | null> {
  const row = (await adapter.select('SELECT project_id FROM note WHERE id = ? AND deleted_at IS NULL', [noteId]))[0];
  return row ? { projectId: textOrNull(row.project_id) } : null;
}

// Keys the database orders as the page would: text of ASCII characters alone (SQLite compares
// UTF-8 bytes, the page UTF-16 units; the two agree there), or no key at all.
const kPlainKey =
  "(typeof(order_key) = 'null' OR (typeof(order_key) = 'text' AND length(CAST(order_key AS BLOB)) = length(order_key)))";

/** The live note with its blocks in reading order, conflict copies included; null when there is none. */
export async function loadNote(adapter: DatabaseAdapter, noteId: string): Promise<OpenNote | null> {
  // The note and its blocks are asked for together, so the host answers the second while the
  // page takes the first. Each block comes with whether its text's stamp is this device's:
  // local edits carry the device id (the clock's actor), pulled ones the actor the server
  // registered this device as (a copy of this device's own text comes back under the latter);
  // both are read with the blocks, current and at no trip of their own.
  // The database puts the main blocks in key order, so their keys, which grow long in a long
  // note (each paragraph added at the end takes a longer one), are not sent to the page; keys it
  // would order otherwise than the page are read and ordered here.
  const [notes, rows, odd] = await Promise.all([
    adapter.select('SELECT id, workspace_id, title, project_id, edited_at FROM note WHERE id = ? AND deleted_at IS NULL', [
      noteId,
    ]),
    adapter.select(
      'SELECT b.id, b.text, b.conflict_of, b.device_label, ' +
        '(lower(v.actor_id) = (SELECT lower(device_id) FROM device LIMIT 1) OR ' +
        'lower(v.actor_id) = (SELECT lower(actor_id) FROM device LIMIT 1)) AS mine ' +
        'FROM note_block b LEFT JOIN field_version v ' +
        "ON v.entity_type = 'note_block' AND v.entity_id = b.id AND v.field = 'text' " +
        "WHERE b.note_id = ? AND b.deleted_at IS NULL AND b.kind = 'text' " +
        'ORDER BY b.conflict_of IS NOT NULL, b.order_key IS NULL, b.order_key, b.id',
      [noteId],
    ),
    adapter.select(
      `SELECT 1 AS odd FROM note_block WHERE note_id = ? AND ${kLiveTextBlocks} AND conflict_of IS NULL AND NOT ${kPlainKey} LIMIT 1`,
      [noteId],
    ),
  ]);
  const note = notes[0];
  if (!note) return null;
  const views = rows.map((row): NoteBlockView => ({
    id: String(row.id),
    text: textOrEmpty(row.text),
    conflictOf: textOrNull(row.conflict_of),
    deviceLabel: textOrNull(row.device_label),
    mine: Number(row.mine) === 1,
  }));
  let mains = views.filter((block) => block.conflictOf === null);
  if (odd.length > 0) {
    const keys = new Map(
      (
        await adapter.select(
          `SELECT id, order_key FROM note_block WHERE note_id = ? AND ${kLiveTextBlocks} AND conflict_of IS NULL`,
          [noteId],
        )
      ).map((row) => [String(row.id), textOrNull(row.order_key)]),
    );
    mains = [...mains].sort(compareByOrderKey((block) => keys.get(block.id) ?? null));
  }
  return {
    id: String(note.id),
    workspaceId: String(note.workspace_id),
    title: textOrEmpty(note.title),
    projectId: textOrNull(note.project_id),
    editedAt: readStoredInstant(textOrNull(note.edited_at), 'edited_at'),
    blocks: withCopies(
      mains,
      views.filter((block) => block.conflictOf !== null),
    ),
  };
}

/** A new empty note with the caller's id. */
export async function createNote(
  adapter: DatabaseAdapter,
  request: { readonly noteId: string; readonly workspaceId: string | null },
): Promise<void> {
  if (request.workspaceId === null) throw new Error('createNote: a note needs a workspace');
  await writeNoteChange(adapter, {
    sql: 'INSERT OR IGNORE INTO note (id, workspace_id, title) VALUES (?, ?, ?)',
    params: [request.noteId, request.workspaceId, ''],
    entityType: 'note',
    entityId: request.noteId,
    workspaceId: request.workspaceId,
    opType: 'create',
    fields: { title: '' },
  });
}

const byStoredKey = compareByOrderKey<StoredParagraph>((paragraph) => paragraph.orderKey);

/** A stored main block a body save touches or keys a new paragraph against. */
export interface BaseRow {
  readonly workspaceId: string;
  readonly orderKey: OrderKey | null;
  /** Deleted since the editor loaded it. */
  readonly gone: boolean;
}

/** What a body save is measured against: blocks in order with their texts, and the rows it reads. */
interface Base {
  readonly ids: readonly string[];
  readonly texts: readonly string[];
  readonly runs: readonly UnchangedRun[];
  readonly rows: ReadonlyMap<string, BaseRow>;
}

const kMainTextBlocks = "kind = 'text' AND conflict_of IS NULL";
// Ids per read, well under SQLite's bound on the parameters of one statement.
const kIdsPerRead = 400;

function baseRow(row: SqlRow): BaseRow {
  return { workspaceId: String(row.workspace_id), orderKey: textOrNull(row.order_key), gone: row.deleted_at !== null };
}

function baseOf(paragraphs: readonly StoredParagraph[], texts: readonly string[], rows: ReadonlyMap<string, BaseRow>): Base {
  const baseTexts = paragraphs.map((paragraph) => paragraph.text);
  return {
    ids: paragraphs.map((paragraph) => paragraph.id),
    texts: baseTexts,
    runs: unchangedRuns(baseTexts, texts),
    rows,
  };
}

// The body as stored: live main text blocks, in the order the screen shows them.
async function storedBase(adapter: DatabaseAdapter, noteId: string, texts: readonly string[]): Promise<Base> {
  const rows = await adapter.select(
    `SELECT id, workspace_id, text, order_key, deleted_at FROM note_block WHERE note_id = ? AND ${kLiveTextBlocks} AND conflict_of IS NULL`,
    [noteId],
  );
  const stored = rows
    .map((row) => ({ id: String(row.id), text: textOrEmpty(row.text), orderKey: textOrNull(row.order_key) }))
    .sort(byStoredKey);
  return baseOf(stored, texts, new Map(rows.map((row) => [String(row.id), baseRow(row)])));
}

// The loaded paragraphs with their loaded texts and every main block of the note as stored now,
// deleted ones too; a loaded paragraph whose block is no longer there is left out.
async function wholeLoadedBase(
  adapter: DatabaseAdapter,
  noteId: string,
  loaded: readonly LoadedParagraph[],
  texts: readonly string[],
): Promise<Base> {
  const rows = await adapter.select(
    `SELECT id, workspace_id, order_key, deleted_at FROM note_block WHERE note_id = ? AND ${kMainTextBlocks}`,
    [noteId],
  );
  const byId = new Map(rows.map((row) => [String(row.id), baseRow(row)]));
  const base = loaded
    .filter((paragraph) => byId.has(paragraph.id))
    .map((paragraph) => ({ id: paragraph.id, text: normalizeText(paragraph.text), orderKey: null }));
  return baseOf(base, texts, byId);
}

/**
 * The loaded paragraphs against the new texts. Only the blocks the diff writes and those a new
 * paragraph is keyed between are read, so a save of one paragraph in a long note reads one or
 * three rows, not the note; when one of them is no longer there, the note is read whole.
 */
async function loadedBase(
  adapter: DatabaseAdapter,
  noteId: string,
  loaded: readonly LoadedParagraph[],
  texts: readonly string[],
): Promise<Base> {
  const paragraphs = loaded.map((paragraph) => ({ id: paragraph.id, text: normalizeText(paragraph.text), orderKey: null }));
  const base = baseOf(paragraphs, texts, new Map());
  const keyed = keyedPlaces(base.ids.length, texts, base.runs);
  const wanted = new Set(keyed);
  // And every stored paragraph that is not kept as it was: it is updated or deleted.
  let next = 0;
  for (const run of [...base.runs, { stored: base.ids.length, length: 0 }]) {
    for (; next < run.stored; next += 1) wanted.add(next);
    next = run.stored + run.length;
  }
  const ids = [...wanted].map((place) => base.ids[place] as string);
  const rows = new Map<string, BaseRow>();
  for (let start = 0; start < ids.length; start += kIdsPerRead) {
    const chunk = ids.slice(start, start + kIdsPerRead);
    const read = await adapter.select(
      `SELECT id, workspace_id, order_key, deleted_at FROM note_block WHERE note_id = ? AND ${kMainTextBlocks} ` +
        `AND id IN (${chunk.map(() => '?').join(', ')})`,
      [noteId, ...chunk],
    );
    for (const row of read) rows.set(String(row.id), baseRow(row));
  }
  // A create after a block without a key keys the unkeyed ones before it too, which asks for
  // keys further back than these.
  const unkeyed = [...keyed].some((place) => rows.get(base.ids[place] as string)?.orderKey === null);
  if (unkeyed || ids.some((id) => !rows.has(id))) return wholeLoadedBase(adapter, noteId, loaded, texts);
  return { ...base, rows };
}

const kInsertBlock =
  'INSERT OR IGNORE INTO note_block (id, workspace_id, note_id, kind, text, order_key, device_label) VALUES (?, ?, ?, ?, ?, ?, ?)';
const kInsertSectionBlock =
  'INSERT OR IGNORE INTO note_block (id, workspace_id, note_id, kind, section, text, order_key, device_label) ' +
  'VALUES (?, ?, ?, ?, ?, ?, ?, ?)';

/**
 * The block writes of a diff: creates, updates, tombstones, then the keys given to unkeyed
 * blocks; answers them with the new blocks' ids. With a section, the creates carry it (a
 * meeting's body).
 */
export function diffWrites(
  note: { readonly id: string; readonly workspaceId: string; readonly section?: string },
  diff: ParagraphDiff,
  rows: ReadonlyMap<string, BaseRow>,
  deviceLabel: string | null,
  at: string,
): { writes: NoteWrite[]; created: string[] } {
  const label = deviceLabel === null ? null : normalizeText(deviceLabel);
  const writes: NoteWrite[] = [];
  const created: string[] = [];
  for (const create of diff.creates) {
    const blockId = newUuidV7();
    created.push(blockId);
    const section: FieldValues = note.section === undefined ? {} : { section: note.section };
    writes.push({
      sql: note.section === undefined ? kInsertBlock : kInsertSectionBlock,
      params:
        note.section === undefined
          ? [blockId, note.workspaceId, note.id, 'text', create.text, create.orderKey, label]
          : [blockId, note.workspaceId, note.id, 'text', note.section, create.text, create.orderKey, label],
      entityType: 'note_block',
      entityId: blockId,
      workspaceId: note.workspaceId,
      opType: 'create',
      fields: {
        note_id: note.id,
        kind: 'text',
        ...section,
        text: create.text,
        order_key: create.orderKey,
        device_label: label,
      },
    });
  }
  const row = (id: string) => rows.get(id) as BaseRow;
  const rekeys = new Map(diff.rekeys.map((rekey) => [rekey.id, rekey.orderKey]));
  for (const update of diff.updates) {
    // A paragraph deleted elsewhere that the user edited comes back with the user's text.
    const values: Record<string, string | null> = { text: update.text, device_label: label };
    if (row(update.id).gone) values.deleted_at = null;
    const key = rekeys.get(update.id);
    if (key !== undefined) {
      values.order_key = key;
      rekeys.delete(update.id);
    }
    writes.push(updateOf('note_block', update.id, row(update.id).workspaceId, values) as NoteWrite);
  }
  for (const id of diff.deletes) {
    if (!row(id).gone) writes.push(updateOf('note_block', id, row(id).workspaceId, { deleted_at: at }) as NoteWrite);
  }
  // A block deleted elsewhere is not shown, so where it sorts does not matter.
  for (const [id, key] of rekeys) {
    if (!row(id).gone) writes.push(updateOf('note_block', id, row(id).workspaceId, { order_key: key }) as NoteWrite);
  }
  return { writes, created };
}

/** What a body save stored. */
export interface SavedBody {
  /** The paragraphs as saved, each with its block, for the editor's next `loaded`; null when none were given. */
  readonly paragraphs: LoadedParagraph[] | null;
  /** The note's new edit time, or null when nothing was written. */
  readonly editedAt: string | null;
}

/**
 * Saves the title and the paragraphs as block creates, updates and
 * tombstones, then stamps the note edited, all in one batch; writes nothing
 * when nothing changed.
 */
export async function saveNoteBody(
  adapter: DatabaseAdapter,
  noteId: string,
  changes: NoteBodyChanges,
  deviceLabel: string | null,
  at: Date = new Date(),
): Promise<SavedBody> {
  const row = (await adapter.select('SELECT workspace_id, title FROM note WHERE id = ?', [noteId]))[0];
  if (!row) throw new Error(`note ${noteId} does not exist`);
  const note = { id: noteId, workspaceId: String(row.workspace_id) };
  const time = at.toISOString();
  const writes: NoteWrite[] = [];
  let saved: LoadedParagraph[] | null = null;

  if (changes.paragraphs !== undefined) {
    const given = changes.paragraphs;
    const blank = given.every((paragraph) => paragraph.trim() === '');
    // A note with no blocks whose body is left blank gets none.
    const noBlocks = async () =>
      (
        await adapter.select(
          `SELECT 1 AS one FROM note_block WHERE note_id = ? AND ${kLiveTextBlocks} AND conflict_of IS NULL LIMIT 1`,
          [noteId],
        )
      ).length === 0;
    const loaded = changes.loaded?.paragraphs;
    const texts =
      blank && (loaded === undefined || loaded.length === 0) && (await noBlocks()) ? [] : given.map(normalizeText);
    const base =
      loaded === undefined ? await storedBase(adapter, noteId, texts) : await loadedBase(adapter, noteId, loaded, texts);
    const diff = diffFromRuns(
      base.ids,
      (place) => base.rows.get(base.ids[place] as string)?.orderKey ?? null,
      texts,
      base.runs,
    );
    const made = diffWrites(note, diff, base.rows, deviceLabel, time);
    writes.push(...made.writes);
    let next = 0;
    saved = texts.map((paragraph, k) => ({ id: diff.placed[k] ?? (made.created[next++] as string), text: paragraph }));
  }

  const fields: Record<string, string | null> = {};
  if (changes.title !== undefined) {
    const title = normalizeText(changes.title);
    const before = changes.loaded ? normalizeText(changes.loaded.title) : textOrEmpty(row.title);
    if (title !== before) fields.title = title;
  }
  if (writes.length > 0 || fields.title !== undefined) {
    writes.push(updateOf('note', noteId, note.workspaceId, { ...fields, edited_at: time }) as NoteWrite);
  }
  await writeNoteChanges(adapter, writes);
  return { paragraphs: saved, editedAt: writes.length > 0 ? time : null };
}

async function readBlockOfNote(adapter: DatabaseAdapter, noteId: string, blockId: string): Promise<SqlRow | undefined> {
  return (
    await adapter.select('SELECT id, conflict_of, order_key FROM note_block WHERE id = ? AND note_id = ?', [blockId, noteId])
  )[0];
}

async function liveCopiesOf(adapter: DatabaseAdapter, noteId: string, blockId: string): Promise<string[]> {
  const rows = await adapter.select(
    'SELECT id FROM note_block WHERE note_id = ? AND conflict_of = ? AND deleted_at IS NULL ORDER BY id',
    [noteId, blockId],
  );
  return rows.map((row) => String(row.id));
}

async function resolution(
  adapter: DatabaseAdapter,
  noteId: string,
  blocks: readonly [string, FieldValues][],
  at: Date,
): Promise<void> {
  const writes: NoteWrite[] = [];
  for (const [id, values] of blocks) {
    const write = await prepareUpdate(adapter, 'note_block', id, values);
    if (write) writes.push(write);
  }
  const stamp = await prepareUpdate(adapter, 'note', noteId, { edited_at: at.toISOString() });
  if (stamp) writes.push(stamp);
  await writeNoteChanges(adapter, writes, at);
}

/**
 * "Keep this version": the chosen block stays, its rivals are tombstoned; a
 * kept copy takes its original's place. One batch, so a failure part way never
 * leaves the chosen paragraph hidden or the choice half made.
 */
export async function keepConflictVersion(
  adapter: DatabaseAdapter,
  noteId: string,
  blockId: string,
  at: Date = new Date(),
): Promise<void> {
  const block = await readBlockOfNote(adapter, noteId, blockId);
  if (!block) throw new Error(`note block ${blockId} does not exist`);
  const time = at.toISOString();
  const tombstone: FieldValues = { deleted_at: time };
  const original = textOrNull(block.conflict_of);
  if (original === null) {
    const copies = await liveCopiesOf(adapter, noteId, blockId);
    await resolution(
      adapter,
      noteId,
      copies.map((copy) => [copy, tombstone]),
      at,
    );
    return;
  }
  const originalRow = await readBlockOfNote(adapter, noteId, original);
  const others = (await liveCopiesOf(adapter, noteId, original)).filter((id) => id !== blockId);
  await resolution(
    adapter,
    noteId,
    [
      ...(originalRow ? [[original, tombstone] as [string, FieldValues]] : []),
      ...others.map((copy): [string, FieldValues] => [copy, tombstone]),
      [blockId, { order_key: textOrNull(originalRow?.order_key), conflict_of: null }],
    ],
    at,
  );
}

/** "Keep both": the copy becomes a paragraph of its own right after its original. */
export async function keepBothVersions(
  adapter: DatabaseAdapter,
  noteId: string,
  copyId: string,
  at: Date = new Date(),
): Promise<void> {
  const copy = await readBlockOfNote(adapter, noteId, copyId);
  const original = textOrNull(copy?.conflict_of);
  if (original === null) throw new Error(`note block ${copyId} is not a conflict copy`);
  const lower: OrderKey | null = textOrNull((await readBlockOfNote(adapter, noteId, original))?.order_key);
  const keys = await adapter.select(
    `SELECT order_key FROM note_block WHERE note_id = ? AND ${kLiveTextBlocks} AND conflict_of IS NULL AND order_key IS NOT NULL`,
    [noteId],
  );
  let upper: OrderKey | null = null;
  for (const row of keys) {
    const key = String(row.order_key);
    if ((lower === null || key > lower) && (upper === null || key < upper)) upper = key;
  }
  await resolution(adapter, noteId, [[copyId, { conflict_of: null, order_key: keyBetween(lower, upper) }]], at);
}
