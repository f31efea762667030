import { describe, expect, it } from 'vitest';
import { newUuidV7 } from '../data/uuid';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import { filterNoteRows, formatMeetingRange, selectionFor, type NoteCounts } from './noteListModel';
import { brainstormNoteRows, loadNoteCounts } from './noteListRepository';
import { createNote, type NoteListRow } from './noteRepository';

const seeded = seededDatabasePerFile();

const row = (id: string): NoteListRow => ({
  id,
  workspaceId: 'w',
  title: id,
  projectName: null,
  excerpt: '',
  editedAt: null,
  twoVersions: false,
});

const counts: NoteCounts = {
  meetings: new Map([['m', { start: null, end: null }]]),
  brainstorms: new Set(['b']),
  counts: { all: 3, notes: 1, meetings: 1, brainstorms: 1 },
};

describe('the notes list', () => {
  it.each([
    ['all', ['n', 'm', 'b']],
    ['notes', ['n']],
    ['meetings', ['m']],
    ['brainstorms', ['b']],
  ] as const)('under %s shows %j', (kind, ids) => {
    expect(filterNoteRows([row('n'), row('m'), row('b')], kind, counts).map((shown) => shown.id)).toEqual(ids);
  });

  it('opens a brainstorm, a meeting or a note by what its id is', () => {
    expect([selectionFor('b', counts), selectionFor('m', counts), selectionFor('n', counts), selectionFor('m', null)]).toEqual([
      { id: 'b', type: 'brainstorm' },
      { id: 'm', type: 'meeting' },
      { id: 'n', type: 'note' },
      { id: 'm', type: 'note' },
    ]);
  });

  it.each<[string, string | null, string | null, string | null]>([
    ['both times', '2026-05-05T09:00:00', '2026-05-05T10:30:00', '09:00 – 10:30'],
    ['the start only', '2026-05-05T09:00:00', null, '09:00'],
    ['an invalid end left out', '2026-05-05T09:00:00', 'soon', '09:00'],
    ['no time', null, null, null],
  ])('a meeting with %s', (_name, start, end, shown) => {
    // Local times without a zone, so the figures do not depend on the machine's zone.
    expect(formatMeetingRange({ start, end }, 'en')).toBe(shown);
  });

  it('counts notes, meetings and brainstorms, a meeting of a deleted note not at all', async () => {
    const { adapter, work } = seeded();
    const plain = newUuidV7();
    const meeting = newUuidV7();
    const gone = newUuidV7();
    for (const id of [plain, meeting, gone]) await createNote(adapter, { noteId: id, workspaceId: work });
    await adapter.execute("UPDATE note SET deleted_at = '2026-01-01T00:00:00.000Z' WHERE id = ?", [gone]);
    for (const noteId of [meeting, gone]) {
      await adapter.execute(
        "INSERT INTO meeting_note (id, workspace_id, note_id, start_instant) VALUES (?, ?, ?, '2026-05-05T09:00:00.000Z')",
        [newUuidV7(), work, noteId],
      );
    }
    const brainstorm = newUuidV7();
    await adapter.execute("INSERT INTO brainstorm (id, workspace_id, title, edited_at) VALUES (?, ?, 'Ideas', NULL)", [brainstorm, work]);
    for (const [text, key] of [
      ['second idea', 'b'],
      ['first idea', 'a'],
    ]) {
      await adapter.execute('INSERT INTO idea_card (id, workspace_id, brainstorm_id, text, order_key) VALUES (?, ?, ?, ?, ?)', [
        newUuidV7(),
        work,
        brainstorm,
        text,
        key,
      ]);
    }

    const loaded = await loadNoteCounts(adapter);
    expect(loaded.counts).toEqual({ all: 3, notes: 1, meetings: 1, brainstorms: 1 });
    expect([...loaded.meetings.keys()]).toEqual([meeting]);
    expect(await brainstormNoteRows(adapter)).toEqual([
      { id: brainstorm, workspaceId: work, title: 'Ideas', projectName: null, excerpt: 'first idea', editedAt: null, twoVersions: false },
    ]);
    await adapter.execute('DELETE FROM meeting_note');
    await adapter.execute('DELETE FROM idea_card');
    await adapter.execute('DELETE FROM brainstorm');
  });
});
