// The notes screen's reads beside the note list: which notes are meetings, which rows
// are brainstorms, and how many of each kind there are.
import type { DatabaseAdapter } from '../data/adapter';
import type { MeetingTimes, NoteCounts } from './noteListModel';
import type { NoteListRow } from './noteRepository';
import { textOrNull } from '../data/cells';
import { readStoredInstant } from '../data/storedDates';

export async function loadNoteCounts(adapter: DatabaseAdapter): Promise<NoteCounts> {
  const [notes, meetingRows, brainstormRows] = await Promise.all([
    adapter.select('SELECT COUNT(*) AS n FROM note WHERE deleted_at IS NULL'),
    adapter.select(
      'SELECT m.note_id, m.start_instant, m.end_instant FROM meeting_note m JOIN note n ON n.id = m.note_id ' +
        'WHERE m.deleted_at IS NULL AND n.deleted_at IS NULL',
    ),
    adapter.select('SELECT id FROM brainstorm WHERE deleted_at IS NULL'),
  ]);
  const meetings = new Map<string, MeetingTimes>(
    meetingRows.map((row) => [
      String(row.note_id),
      {
        start: readStoredInstant(textOrNull(row.start_instant), 'start_instant'),
        end: readStoredInstant(textOrNull(row.end_instant), 'end_instant'),
      },
    ]),
  );
  const brainstorms = new Set(brainstormRows.map((row) => String(row.id)));
  const liveNotes = Number(notes[0]?.n ?? 0);
  return {
    meetings,
    brainstorms,
    counts: {
      all: liveNotes + brainstorms.size,
      notes: liveNotes - meetings.size,
      meetings: meetings.size,
      brainstorms: brainstorms.size,
    },
  };
}

/**
 * Live brainstorms as list rows: their first idea as the excerpt, last edited first
 * (never edited last, ties by id).
 */
export async function brainstormNoteRows(adapter: DatabaseAdapter): Promise<NoteListRow[]> {
  const rows = await adapter.select(
    'SELECT b.id, b.workspace_id, b.title, b.edited_at, ' +
      '(SELECT c.text FROM idea_card c WHERE c.brainstorm_id = b.id AND c.deleted_at IS NULL ' +
      'ORDER BY c.order_key, c.id LIMIT 1) AS first_idea ' +
      'FROM brainstorm b WHERE b.deleted_at IS NULL ORDER BY (b.edited_at IS NULL), b.edited_at DESC, b.id ASC',
  );
  return rows.map((row) => ({
    id: String(row.id),
    workspaceId: String(row.workspace_id),
    title: String(row.title ?? ''),
    projectName: null,
    excerpt: String(row.first_idea ?? ''),
    editedAt: readStoredInstant(textOrNull(row.edited_at), 'edited_at'),
    twoVersions: false,
  }));
}
