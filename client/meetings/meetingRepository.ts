// A meeting is a note with a `meeting_note` row beside it (times, attendees)
// and a body in three sections, each a run of the note's blocks.
import type { DatabaseAdapter, SqlRow } from '../data/adapter';
import { compareByOrderKey } from '../data/orderKey';
import { normalizeFields, normalizeText } from '../data/text';
import { newUuidV7 } from '../data/uuid';
import { MEETING_NOTE_ENTITY, NOTE_BLOCK_ENTITY, NOTE_ENTITY } from '../changelog/entityRegistry';
import type { FieldValues } from '../changelog/localWrite';
import { updateStatement, writeRowChange } from '../changelog/rowChange';
import {
  createNote,
  diffWrites,
  loadNote,
  updateOf,
  writeNoteChanges,
  type BaseRow,
  type NoteBlockView,
  type NoteWrite,
} from '../notes/noteRepository';
import { diffParagraphs, type StoredParagraph } from '../notes/paragraphDiff';
import { toLocalDateTimeText } from '../tasks/model/taskFormModel';
import { textOrNull } from '../data/cells';
import { readStoredInstant } from '../data/storedDates';

export type MeetingSection = 'agenda' | 'notes' | 'decisions';

export const MEETING_SECTIONS: readonly MeetingSection[] = ['agenda', 'notes', 'decisions'];

export interface Meeting {
  readonly noteId: string;
  readonly workspaceId: string;
  readonly title: string;
  readonly start: Date | null;
  readonly end: Date | null;
  readonly attendees: readonly string[];
  readonly sections: Readonly<Record<MeetingSection, readonly NoteBlockView[]>>;
}

export interface MeetingHeaderPatch {
  readonly title?: string;
  readonly start?: Date | null;
  readonly end?: Date | null;
  readonly attendees?: readonly string[];
}

/** A paragraph of a section as the editor loaded it. */
export interface LoadedSectionParagraph {
  readonly id: string;
  readonly text: string;
}

const kTextFields = ['title', 'text', 'device_label'];

function isSection(value: string | null): value is MeetingSection {
  return value === 'agenda' || value === 'notes' || value === 'decisions';
}

/** The names of a stored attendee list; anything unreadable reads as nobody. */
export function parseAttendees(stored: string | null): string[] {
  if (stored === null || stored === '') return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.flatMap((entry: unknown) => {
    if (typeof entry !== 'object' || entry === null) return [];
    const name = (entry as { name?: unknown }).name;
    return typeof name === 'string' ? [name] : [];
  });
}

export function parseInstant(stored: string | null): Date | null {
  const instant = readStoredInstant(stored, 'meeting time');
  return instant === null ? null : new Date(instant);
}

/** One update of the note, in the workspace the caller gives. */
export async function writeNoteFields(
  adapter: DatabaseAdapter,
  noteId: string,
  workspaceId: string,
  fields: FieldValues,
): Promise<void> {
  const values = normalizeFields({ ...fields }, kTextFields);
  await writeRowChange(adapter, updateStatement(NOTE_ENTITY, noteId, values), {
    entityType: 'note',
    entityId: noteId,
    workspaceId,
    opType: 'update',
    fields: values,
  });
}

/** One update of a block, in the workspace the caller gives. */
export async function writeNoteBlockFields(
  adapter: DatabaseAdapter,
  blockId: string,
  workspaceId: string,
  fields: FieldValues,
): Promise<void> {
  const values = normalizeFields({ ...fields }, kTextFields);
  await writeRowChange(adapter, updateStatement(NOTE_BLOCK_ENTITY, blockId, values), {
    entityType: 'note_block',
    entityId: blockId,
    workspaceId,
    opType: 'update',
    fields: values,
  });
}

/** A new meeting with the caller's note id; a repeated call adds nothing. */
export async function createMeeting(
  adapter: DatabaseAdapter,
  request: { readonly noteId: string; readonly workspaceId: string | null },
): Promise<void> {
  await createNote(adapter, request);
  const workspaceId = request.workspaceId as string;
  const existing = await adapter.select('SELECT id FROM meeting_note WHERE note_id = ?', [request.noteId]);
  if (existing.length > 0) return;
  const id = newUuidV7();
  await writeRowChange(
    adapter,
    {
      sql: 'INSERT OR IGNORE INTO meeting_note (id, workspace_id, note_id) VALUES (?, ?, ?)',
      params: [id, workspaceId, request.noteId],
    },
    { entityType: 'meeting_note', entityId: id, workspaceId, opType: 'create', fields: { note_id: request.noteId } },
  );
}

/** The live meeting of the note, its blocks split by section; null when there is none. */
export async function loadMeeting(adapter: DatabaseAdapter, noteId: string): Promise<Meeting | null> {
  const note = await loadNote(adapter, noteId);
  if (!note) return null;
  const row = (
    await adapter.select(
      'SELECT start_instant, end_instant, attendees FROM meeting_note WHERE note_id = ? AND deleted_at IS NULL',
      [noteId],
    )
  )[0];
  if (!row) return null;
  const sectionOf = new Map<string, string | null>();
  for (const block of await adapter.select('SELECT id, section FROM note_block WHERE note_id = ? AND deleted_at IS NULL', [
    noteId,
  ])) {
    sectionOf.set(String(block.id), textOrNull(block.section));
  }
  const sections: Record<MeetingSection, NoteBlockView[]> = { agenda: [], notes: [], decisions: [] };
  for (const block of note.blocks) {
    const section = sectionOf.get(block.id) ?? null;
    if (isSection(section)) sections[section].push(block);
  }
  return {
    noteId,
    workspaceId: note.workspaceId,
    title: note.title,
    start: parseInstant(textOrNull(row.start_instant)),
    end: parseInstant(textOrNull(row.end_instant)),
    attendees: parseAttendees(textOrNull(row.attendees)),
    sections,
  };
}

async function noteRow(adapter: DatabaseAdapter, noteId: string): Promise<{ workspaceId: string; title: string }> {
  const row = (await adapter.select('SELECT workspace_id, title FROM note WHERE id = ?', [noteId]))[0];
  if (!row) throw new Error(`note ${noteId} does not exist`);
  return { workspaceId: String(row.workspace_id), title: textOrNull(row.title) ?? '' };
}

function deviceTimeZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone;
}

/** Saves what the patch changes of the meeting's header; writes nothing when nothing differs. */
export async function saveMeetingHeader(
  adapter: DatabaseAdapter,
  noteId: string,
  patch: MeetingHeaderPatch,
  now: Date = new Date(),
): Promise<void> {
  const note = await noteRow(adapter, noteId);
  const row = (
    await adapter.select(
      'SELECT id, start_instant, end_instant, tz_id, start_local_text, end_local_text, attendees ' +
        'FROM meeting_note WHERE note_id = ? AND deleted_at IS NULL',
      [noteId],
    )
  )[0];
  if (!row) throw new Error(`note ${noteId} is not a meeting`);

  const next: Record<string, string | null> = {};
  const stored = (column: string): string | null => textOrNull(row[column]);
  if (patch.start !== undefined) {
    next.start_instant = patch.start?.toISOString() ?? null;
    next.start_local_text = patch.start ? toLocalDateTimeText(patch.start) : null;
  }
  if (patch.end !== undefined) {
    next.end_instant = patch.end?.toISOString() ?? null;
    next.end_local_text = patch.end ? toLocalDateTimeText(patch.end) : null;
  }
  if (patch.start !== undefined || patch.end !== undefined) {
    const start = 'start_instant' in next ? next.start_instant : stored('start_instant');
    const end = 'end_instant' in next ? next.end_instant : stored('end_instant');
    next.tz_id = start === null && end === null ? null : deviceTimeZone();
    // Both local texts follow the zone they are read in, so a zone change rewrites the kept one too.
    if (next.tz_id !== stored('tz_id')) {
      const keptStart = parseInstant(stored('start_instant'));
      const keptEnd = parseInstant(stored('end_instant'));
      if (patch.start === undefined && keptStart) next.start_local_text = toLocalDateTimeText(keptStart);
      if (patch.end === undefined && keptEnd) next.end_local_text = toLocalDateTimeText(keptEnd);
    }
  }
  if (patch.attendees !== undefined) {
    const names = patch.attendees.map(normalizeText);
    next.attendees = names.length === 0 ? null : JSON.stringify(names.map((name) => ({ name })));
  }
  const changed: Record<string, string | null> = {};
  for (const [column, value] of Object.entries(next)) if (value !== stored(column)) changed[column] = value;

  const title = patch.title === undefined ? null : normalizeText(patch.title);
  const titleChanged = title !== null && title !== note.title;
  const meetingId = String(row.id);
  if (Object.keys(changed).length > 0) {
    await writeRowChange(adapter, updateStatement(MEETING_NOTE_ENTITY, meetingId, changed), {
      entityType: 'meeting_note',
      entityId: meetingId,
      workspaceId: note.workspaceId,
      opType: 'update',
      fields: changed,
    });
  }
  if (titleChanged || Object.keys(changed).length > 0) {
    await writeNoteFields(adapter, noteId, note.workspaceId, {
      ...(titleChanged ? { title } : {}),
      edited_at: now.toISOString(),
    });
  }
}

const byKey = compareByOrderKey<StoredParagraph>((paragraph) => paragraph.orderKey);

// The section's main text blocks, tombstoned ones included.
function sectionRows(adapter: DatabaseAdapter, noteId: string, section: MeetingSection): Promise<SqlRow[]> {
  return adapter.select(
    "SELECT id, text, order_key, deleted_at FROM note_block WHERE note_id = ? AND kind = 'text' " +
      'AND conflict_of IS NULL AND section = ?',
    [noteId, section],
  );
}

function liveParagraphs(rows: readonly SqlRow[]): StoredParagraph[] {
  return rows
    .filter((row) => row.deleted_at === null)
    .map((row) => ({ id: String(row.id), text: textOrNull(row.text) ?? '', orderKey: textOrNull(row.order_key) }))
    .sort(byKey);
}

/**
 * Saves one section's paragraphs as block creates, updates and tombstones.
 * With `loaded`, the texts are compared with what the editor loaded, so a
 * paragraph the user left alone never overwrites an edit pulled meanwhile.
 * Answers the paragraphs as this save wrote them (each with its block), the
 * editor's next base.
 */
export async function saveMeetingSection(
  adapter: DatabaseAdapter,
  noteId: string,
  section: MeetingSection,
  paragraphs: readonly string[],
  deviceLabel: string | null,
  now: Date = new Date(),
  loaded?: readonly LoadedSectionParagraph[],
): Promise<LoadedSectionParagraph[]> {
  const { workspaceId } = await noteRow(adapter, noteId);
  const rows = await sectionRows(adapter, noteId, section);
  const stored = liveParagraphs(rows);
  // Every block is written in the note's workspace.
  const blocks = new Map(
    rows.map((row): [string, BaseRow] => [
      String(row.id),
      { workspaceId, orderKey: textOrNull(row.order_key), gone: row.deleted_at !== null },
    ]),
  );
  const base: StoredParagraph[] = loaded
    ? loaded
        .filter((paragraph) => blocks.has(paragraph.id))
        .map((paragraph) => ({
          id: paragraph.id,
          text: normalizeText(paragraph.text),
          orderKey: blocks.get(paragraph.id)?.orderKey ?? null,
        }))
    : stored;
  const blank = paragraphs.every((paragraph) => paragraph.trim() === '');
  const texts = stored.length === 0 && base.length === 0 && blank ? [] : paragraphs.map(normalizeText);
  const diff = diffParagraphs(base, texts);
  const at = now.toISOString();
  // One batch, so a refused save leaves nothing half written and the retry, measured against
  // the same base, writes each paragraph once.
  const { writes, created } = diffWrites({ id: noteId, workspaceId, section }, diff, blocks, deviceLabel, at);
  if (writes.length > 0) {
    writes.push(updateOf('note', noteId, workspaceId, { edited_at: at }) as NoteWrite);
    await writeNoteChanges(adapter, writes);
  }
  // What this save wrote, never what is stored now: a text pulled meanwhile stays the
  // stored one, and the next save measures the user's edit against this one's.
  let next = 0;
  return texts.map((text, k) => ({ id: diff.placed[k] ?? (created[next++] as string), text }));
}
