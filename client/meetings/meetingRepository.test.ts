import { describe, expect, it } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { addUnkeyedParagraphs, NOTE_SHAPES } from '../test-support/noteShapes';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import {
  createMeeting,
  loadMeeting,
  parseAttendees,
  saveMeetingHeader,
  saveMeetingSection,
  type MeetingHeaderPatch,
} from './meetingRepository';

const seeded = seededDatabasePerFile();
const adapter = (): DatabaseAdapter => seeded().adapter;

async function newMeeting(): Promise<string> {
  const noteId = newUuidV7();
  await createMeeting(adapter(), { noteId, workspaceId: seeded().work });
  return noteId;
}

const meetingRow = async (noteId: string) =>
  (
    await adapter().select(
      'SELECT start_instant, end_instant, tz_id, start_local_text, end_local_text, attendees FROM meeting_note WHERE note_id = ?',
      [noteId],
    )
  )[0];

const outboxCount = async (entityType: string): Promise<number> =>
  Number((await adapter().select('SELECT COUNT(*) AS n FROM outbox WHERE entity_type = ?', [entityType]))[0]?.n);

const texts = async (noteId: string) => {
  const meeting = await loadMeeting(adapter(), noteId);
  if (!meeting) throw new Error('no meeting');
  return Object.fromEntries(Object.entries(meeting.sections).map(([name, blocks]) => [name, blocks.map((b) => b.text)]));
};

describe('meetings', () => {
  it('creates one meeting row however often the create is retried, and needs a workspace', async () => {
    const noteId = await newMeeting();
    await createMeeting(adapter(), { noteId, workspaceId: seeded().work });
    expect(await adapter().select('SELECT note_id FROM meeting_note')).toEqual([{ note_id: noteId }]);
    expect(await loadMeeting(adapter(), noteId)).toMatchObject({
      title: '',
      start: null,
      end: null,
      attendees: [],
      sections: { agenda: [], notes: [], decisions: [] },
    });
    await expect(createMeeting(adapter(), { noteId: newUuidV7(), workspaceId: null })).rejects.toThrow(
      'createNote: a note needs a workspace',
    );
    expect(await loadMeeting(adapter(), 'nope')).toBeNull();
  });

  it.each<[string, string | null, string[]]>([
    ['nothing', null, []],
    ['empty text', '', []],
    ['text that is not JSON', 'Sara, Omid', []],
    ['a JSON object', '{"name":"Sara"}', []],
    ['elements without a text name', '[{"name":1},{"name":"Sara"},"Omid",null,{"name":"Omid"}]', ['Sara', 'Omid']],
  ])('reads attendees from %s', (_case, stored, names) => {
    expect(parseAttendees(stored)).toEqual(names);
  });

  it('stores only the header columns that differ, with the zone while a time is set', async () => {
    const noteId = await newMeeting();
    const start = new Date('2026-03-02T09:30:00.000Z');
    const steps: [MeetingHeaderPatch, Record<string, unknown>, number][] = [
      [
        { start },
        {
          start_instant: '2026-03-02T09:30:00.000Z',
          start_local_text: expect.stringMatching(/^2026-03-0[12] \d\d:\d0$/),
          tz_id: Intl.DateTimeFormat().resolvedOptions().timeZone,
          end_instant: null,
        },
        1,
      ],
      // The same start again writes nothing.
      [{ start: new Date(start.getTime()) }, { start_instant: '2026-03-02T09:30:00.000Z' }, 1],
      [{ attendees: ['Sara', 'Omid'] }, { attendees: '[{"name":"Sara"},{"name":"Omid"}]' }, 2],
      [{ attendees: [] }, { attendees: null }, 3],
      [
        { start: null, end: null },
        { start_instant: null, start_local_text: null, end_instant: null, end_local_text: null, tz_id: null },
        4,
      ],
    ];
    for (const [patch, expected, writes] of steps) {
      await saveMeetingHeader(adapter(), noteId, patch);
      expect(await meetingRow(noteId)).toMatchObject(expected);
      expect(await outboxCount('meeting_note')).toBe(writes + 1);
    }
  });

  it('saves a changed title with the note edited, and an unchanged one not at all', async () => {
    const noteId = await newMeeting();
    const at = new Date('2026-03-02T10:00:00.000Z');
    await saveMeetingHeader(adapter(), noteId, { title: '' }, at);
    expect((await adapter().select('SELECT edited_at FROM note'))[0]?.edited_at).toBeNull();
    await saveMeetingHeader(adapter(), noteId, { title: 'Weekly sync' }, at);
    expect(await adapter().select('SELECT title, edited_at FROM note')).toEqual([
      { title: 'Weekly sync', edited_at: '2026-03-02T10:00:00.000Z' },
    ]);
    await expect(saveMeetingHeader(adapter(), 'nope', {})).rejects.toThrow('note nope does not exist');
  });

  it('refuses a header save on a plain note', async () => {
    const noteId = newUuidV7();
    await adapter().execute("INSERT INTO note (id, workspace_id, title) VALUES (?, ?, '')", [noteId, seeded().work]);
    await expect(saveMeetingHeader(adapter(), noteId, { title: 'x' })).rejects.toThrow(`note ${noteId} is not a meeting`);
  });

  it('keeps each section to its own blocks and leaves blocks of no section alone', async () => {
    const noteId = await newMeeting();
    await adapter().execute(
      "INSERT INTO note_block (id, workspace_id, note_id, kind, text, order_key) VALUES (?, ?, ?, 'text', 'loose', 'V')",
      [newUuidV7(), seeded().work, noteId],
    );
    await saveMeetingSection(adapter(), noteId, 'agenda', ['Budget', 'Hiring'], 'Desk');
    await saveMeetingSection(adapter(), noteId, 'decisions', ['Hire two'], 'Desk');
    await saveMeetingSection(adapter(), noteId, 'agenda', ['Budget', 'Roadmap'], 'Desk');
    expect(await texts(noteId)).toEqual({ agenda: ['Budget', 'Roadmap'], notes: [], decisions: ['Hire two'] });
    expect(await adapter().select("SELECT text, section, deleted_at FROM note_block WHERE text = 'loose'")).toEqual([
      { text: 'loose', section: null, deleted_at: null },
    ]);
    const writes = await outboxCount('note_block');
    // An untouched section and an empty new one write nothing.
    await saveMeetingSection(adapter(), noteId, 'agenda', ['Budget', 'Roadmap'], 'Desk');
    await saveMeetingSection(adapter(), noteId, 'notes', [''], 'Desk');
    expect(await outboxCount('note_block')).toBe(writes);
  });

  it('leaves an edit pulled meanwhile in place when the user changed another paragraph', async () => {
    const noteId = await newMeeting();
    await saveMeetingSection(adapter(), noteId, 'notes', ['One', 'Two'], 'Desk');
    const loaded = (await loadMeeting(adapter(), noteId))?.sections.notes ?? [];
    // Another device rewrites the first paragraph after this editor loaded it.
    await adapter().execute("UPDATE note_block SET text = 'One, from the laptop' WHERE id = ?", [loaded[0]?.id]);
    await saveMeetingSection(adapter(), noteId, 'notes', ['One', 'Two and more'], 'Desk', new Date(), loaded);
    expect((await texts(noteId)).notes).toEqual(['One, from the laptop', 'Two and more']);
  });

  it('measures the next save against what the last one wrote, so a text pulled meanwhile stays', async () => {
    const noteId = await newMeeting();
    await saveMeetingSection(adapter(), noteId, 'notes', ['Alpha', 'Beta', 'Gamma'], 'Desk');
    const loaded = (await loadMeeting(adapter(), noteId))?.sections.notes ?? [];
    // The phone's edit of the third paragraph is pulled while the user types in the second.
    await adapter().execute("UPDATE note_block SET text = 'Gamma from the phone' WHERE id = ?", [loaded[2]?.id]);
    const base = await saveMeetingSection(adapter(), noteId, 'notes', ['Alpha', 'Beta, typed', 'Gamma'], 'Desk', new Date(), loaded);
    expect(base.map((paragraph) => paragraph.text)).toEqual(['Alpha', 'Beta, typed', 'Gamma']);
    const again = await saveMeetingSection(
      adapter(),
      noteId,
      'notes',
      ['Alpha', 'Beta, typed on', 'Gamma', 'Delta'],
      'Desk',
      new Date(),
      base,
    );
    expect((await texts(noteId)).notes).toEqual(['Alpha', 'Beta, typed on', 'Gamma from the phone', 'Delta']);
    // The created paragraph comes back with its new block, so a third save does not create it again.
    expect(again.map((paragraph) => paragraph.id)).toEqual([...loaded.map((block) => block.id), expect.any(String)]);
    await saveMeetingSection(adapter(), noteId, 'notes', ['Alpha', 'Beta, typed on', 'Gamma', 'Delta'], 'Desk', new Date(), again);
    expect((await texts(noteId)).notes).toEqual(['Alpha', 'Beta, typed on', 'Gamma from the phone', 'Delta']);
  });

  // "Budget", "Travel", "Misc" typed over as "Budget plan", "Hiring", "Roadmap", "Travel": one run
  // of two creates, an update, a tombstone and the note's edit time.
  const refusing = (table: string, when: string) =>
    `CREATE TRIGGER refuse_write BEFORE ${table} WHEN ${when} BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END`;
  it.each<[string, string]>([
    ['the first create', refusing('INSERT ON note_block', "NEW.text = 'Hiring'")],
    ['the second create', refusing('INSERT ON note_block', "NEW.text = 'Roadmap'")],
    ['the update', refusing('UPDATE OF text ON note_block', "NEW.text = 'Budget plan'")],
    ['the tombstone', refusing('UPDATE OF deleted_at ON note_block', 'NEW.deleted_at IS NOT NULL')],
    ['the edit time of the note', refusing('UPDATE OF edited_at ON note', 'NEW.edited_at IS NOT NULL')],
  ])('writes a section whole or not at all when the disk refuses %s, and the retry writes each paragraph once', async (_name, trigger) => {
    const noteId = await newMeeting();
    await saveMeetingSection(adapter(), noteId, 'agenda', ['Budget', 'Travel', 'Misc'], 'Desk');
    const loaded = ((await loadMeeting(adapter(), noteId))?.sections.agenda ?? []).map(({ id, text }) => ({ id, text }));
    const typed = ['Budget plan', 'Hiring', 'Roadmap', 'Travel'];
    const rows = () => adapter().select('SELECT * FROM note_block ORDER BY id');
    const before = { blocks: await rows(), outbox: await adapter().select('SELECT * FROM outbox ORDER BY id') };
    await adapter().execute(trigger);
    try {
      await expect(saveMeetingSection(adapter(), noteId, 'agenda', typed, 'Desk', new Date(), loaded)).rejects.toBeTruthy();
    } finally {
      await adapter().execute('DROP TRIGGER IF EXISTS refuse_write');
    }
    expect({ blocks: await rows(), outbox: await adapter().select('SELECT * FROM outbox ORDER BY id') }).toEqual(before);
    // The editor keeps its base after a failed save and sends the same again.
    await saveMeetingSection(adapter(), noteId, 'agenda', typed, 'Desk', new Date(), loaded);
    expect((await texts(noteId)).agenda).toEqual(typed);
    expect(await adapter().select('SELECT text FROM note_block WHERE deleted_at IS NOT NULL')).toEqual([{ text: 'Misc' }]);
  });

  it.each(
    NOTE_SHAPES.flatMap((shape) => [
      [`${shape.name}, against what the editor loaded`, shape, true] as const,
      [`${shape.name}, against the section as stored`, shape, false] as const,
    ]),
  )('reads a section back as typed: %s', async (_name, shape, fromLoaded) => {
    const noteId = await newMeeting();
    await saveMeetingSection(adapter(), noteId, 'notes', ['Elsewhere'], 'Desk');
    if (shape.keyed.length > 0) await saveMeetingSection(adapter(), noteId, 'agenda', shape.keyed, 'Desk');
    await addUnkeyedParagraphs(adapter(), { id: noteId, workspaceId: seeded().work, section: 'agenda' }, shape.unkeyed);
    expect((await texts(noteId)).agenda).toEqual([...shape.keyed, ...shape.unkeyed]);
    let base = ((await loadMeeting(adapter(), noteId))?.sections.agenda ?? []).map(({ id, text }) => ({ id, text }));
    for (const typed of shape.typed) {
      base = await saveMeetingSection(adapter(), noteId, 'agenda', typed, 'Desk', new Date(), fromLoaded ? base : undefined);
      expect(await texts(noteId)).toEqual({ agenda: typed, notes: ['Elsewhere'], decisions: [] });
      const writes = await outboxCount('note_block');
      await saveMeetingSection(adapter(), noteId, 'agenda', typed, 'Desk', new Date(), base);
      await saveMeetingSection(adapter(), noteId, 'agenda', typed, 'Desk');
      expect(await outboxCount('note_block')).toBe(writes);
    }
  });
});
