import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import type { DatabaseAdapter, SqlParam, SqlStatement } from '../data/adapter';
import { normalizeText } from '../data/text';
import { newUuidV7 } from '../data/uuid';
import { failingNthWrite } from '../test-support/failingWrites';
import { addUnkeyedParagraphs, NOTE_SHAPES } from '../test-support/noteShapes';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import { openTestDatabase, type TestDatabase } from '../test-support/testDatabase';
import { createProject } from '../projects/projectRepository';
import {
  createNote,
  keepBothVersions,
  keepConflictVersion,
  listNotes,
  loadNote,
  loadNoteProject,
  saveNoteBody,
  type OpenNote,
} from './noteRepository';
import { noteExcerpt } from './noteBlocks';

// Slices of one rowid each, a frame wait of none between them.
const kBlockPerSlice = { firstSpan: 1, minSpan: 1, maxSpan: 1, betweenSlices: () => Promise.resolve() };

const seeded = seededDatabasePerFile();
const adapter = (): DatabaseAdapter => seeded().adapter;

async function count(sql: string, params: SqlParam[] = [], on: DatabaseAdapter = adapter()): Promise<number> {
  return Number(Object.values((await on.select(sql, params))[0] ?? {})[0]);
}

async function newNote(paragraphs: string[] = [], on: DatabaseAdapter = adapter(), workspaceId = seeded().work): Promise<string> {
  const noteId = newUuidV7();
  await createNote(on, { noteId, workspaceId });
  if (paragraphs.length > 0) await saveNoteBody(on, noteId, { paragraphs }, 'Desk');
  return noteId;
}

async function note(noteId: string, on: DatabaseAdapter = adapter()): Promise<OpenNote> {
  const open = await loadNote(on, noteId);
  if (!open) throw new Error('the note is gone');
  return open;
}

const mainTexts = async (noteId: string, on?: DatabaseAdapter): Promise<string[]> =>
  (await note(noteId, on)).blocks.filter((block) => block.conflictOf === null).map((block) => block.text);

// What the editor shows: the main paragraphs and the copies under a live original.
async function shownTexts(noteId: string): Promise<string[]> {
  const blocks = (await note(noteId)).blocks;
  const mains = new Set(blocks.filter((block) => block.conflictOf === null).map((block) => block.id));
  return blocks.filter((block) => block.conflictOf === null || mains.has(block.conflictOf)).map((block) => block.text);
}

async function blockRows(noteId: string): Promise<Record<string, string | null>[]> {
  return (await adapter().select(
    'SELECT id, text, order_key, conflict_of, device_label, deleted_at FROM note_block WHERE note_id = ? ORDER BY id',
    [noteId],
  )) as Record<string, string | null>[];
}

// The list's excerpt comes from the database; it must be the one the page's rule picks from
// the same blocks: the first non-blank main paragraph by key (a missing key last, ties by id),
// trimmed of what the page trims, cut at 140 units without halving a pair.
describe('the list excerpt', () => {
  type Block = { text: string | null; key: string | null; copy?: boolean; gone?: boolean; id?: string };
  const long = `${'word '.repeat(27)}abcd😀ef`;
  const cases: [string, Block[]][] = [
    [
      'blank paragraphs first, of every kind of space the page trims',
      [
        { text: ' \t\n', key: 'a0' },
        { text: '\u3000\u00a0\ufeff\u2028\u205f', key: 'a1' },
        { text: null, key: 'a2' },
        { text: '\u00a0 second \u3000', key: 'a3' },
      ],
    ],
    [
      'a zero-width space is text',
      [
        { text: '\u200b', key: 'a1' },
        { text: 'later', key: 'a2' },
      ],
    ],
    [
      'a missing key after every key',
      [
        { text: 'no key', key: null },
        { text: 'keyed', key: 'a5' },
      ],
    ],
    [
      'a key before the longer keys it begins',
      [
        { text: 'longer', key: 'zzzV' },
        { text: 'longest', key: 'zzz0', id: '00000000-0000-7000-8000-000000000001' },
        { text: 'shortest', key: 'zzz', id: '00000000-0000-7000-8000-000000000002' },
      ],
    ],
    [
      'equal keys by id',
      [
        { text: 'second id', key: 'a1', id: '00000000-0000-7000-8000-000000000002' },
        { text: 'first id', key: 'a1', id: '00000000-0000-7000-8000-000000000001' },
      ],
    ],
    [
      'copies and tombstones are no excerpt',
      [
        { text: 'copy', key: 'a0', copy: true },
        { text: 'gone', key: 'a0', gone: true },
        { text: 'kept', key: 'a9' },
      ],
    ],
    ['only copies', [{ text: 'copy', key: 'a0', copy: true }]],
    ['a long paragraph cut before a pair that the cut would halve', [{ text: `  ${long}`, key: 'a1' }]],
    ['no blocks', []],
  ];
  it.each(cases)('%s', async (_name, blocks) => {
    const { work } = seeded();
    const noteId = await newNote();
    const ids = blocks.map((block) => block.id ?? newUuidV7());
    for (const [k, block] of blocks.entries()) {
      await adapter().execute(
        "INSERT INTO note_block (id, workspace_id, note_id, kind, text, order_key, conflict_of, deleted_at) VALUES (?, ?, ?, 'text', ?, ?, ?, ?)",
        [ids[k], work, noteId, block.text, block.key, block.copy ? ids[0] : null, block.gone ? '2026-01-01T00:00:00.000Z' : null],
      );
    }
    const live = blocks.flatMap((block, k) =>
      block.gone
        ? []
        : [
            {
              id: ids[k] as string,
              noteId,
              text: block.text ?? '',
              orderKey: block.key,
              conflictOf: block.copy ? (ids[0] as string) : null,
              deviceLabel: null,
            },
          ],
    );
    const row = (await listNotes(adapter())).find((listed) => listed.id === noteId);
    expect(row?.excerpt).toBe(noteExcerpt(live));
    expect(row?.twoVersions).toBe(live.some((block) => block.conflictOf !== null));
    // Read a block a slice, the note's least block is still the one a single pass finds.
    expect(await listNotes(adapter(), kBlockPerSlice)).toEqual(await listNotes(adapter()));
  });

  it('finds across slices the block SQLite orders first where UTF-16 would order otherwise', async () => {
    const { work } = seeded();
    const noteId = await newNote();
    // U+1F600 sorts after U+FFFD as SQLite stores them, before it as UTF-16 units.
    for (const [text, key] of [
      ['astral key', 'a\u{1F600}'],
      ['high key', 'a\uFFFD'],
    ]) {
      await adapter().execute("INSERT INTO note_block (id, workspace_id, note_id, kind, text, order_key) VALUES (?, ?, ?, 'text', ?, ?)", [
        newUuidV7(),
        work,
        noteId,
        text,
        key,
      ]);
    }
    const single = await listNotes(adapter());
    expect(single.find((row) => row.id === noteId)?.excerpt).toBe('high key');
    expect(await listNotes(adapter(), kBlockPerSlice)).toEqual(single);
  });
});

describe('saving the body', () => {
  it('writes nothing for a new note left empty', async () => {
    const noteId = await newNote();
    await saveNoteBody(adapter(), noteId, { title: '', paragraphs: [''] }, 'Desk');
    expect(await count('SELECT COUNT(*) FROM note_block')).toBe(0);
    expect((await note(noteId)).editedAt).toBeNull();
  });

  it.each<[string, string[], string[], { creates: number; updates: number; deletes: number }]>([
    ['a changed paragraph', ['A', 'B', 'C'], ['A', 'X', 'C'], { creates: 0, updates: 1, deletes: 0 }],
    ['an added paragraph', ['A', 'B'], ['C', 'A', 'B'], { creates: 1, updates: 0, deletes: 0 }],
    ['a removed paragraph', ['A', 'B', 'C'], ['A', 'C'], { creates: 0, updates: 0, deletes: 1 }],
    ['an emptied body keeps one empty block', ['A', 'B'], [''], { creates: 0, updates: 1, deletes: 1 }],
  ])('%s', async (_name, before, after, writes) => {
    const noteId = await newNote(before);
    const keys = new Map((await blockRows(noteId)).map((row) => [row.id, row.order_key]));
    await adapter().execute('DELETE FROM outbox');
    await saveNoteBody(adapter(), noteId, { paragraphs: after }, 'Laptop', new Date('2026-03-01T10:00:00Z'));

    expect(await mainTexts(noteId)).toEqual(after);
    const ops = (await adapter().select("SELECT payload FROM outbox WHERE entity_type = 'note_block'")).map(
      (row) => JSON.parse(String(row.payload)) as { opType: string; fields: Record<string, unknown> },
    );
    expect({
      creates: ops.filter((op) => op.opType === 'create').length,
      updates: ops.filter((op) => op.opType === 'update' && 'text' in op.fields).length,
      deletes: ops.filter((op) => 'deleted_at' in op.fields).length,
    }).toEqual(writes);
    // Blocks that stay keep their keys; whatever was written carries this device's label.
    for (const row of await blockRows(noteId)) {
      if (keys.has(row.id)) expect(row.order_key).toBe(keys.get(row.id));
    }
    expect(ops.filter((op) => 'text' in op.fields).every((op) => op.fields.device_label === 'Laptop')).toBe(true);
    expect((await note(noteId)).editedAt).toBe('2026-03-01T10:00:00.000Z');
  });

  it('stores the texts and the device label normalised', async () => {
    const label = 'Ali\u064Atop';
    const noteId = await newNote();
    await saveNoteBody(adapter(), noteId, { title: 'ك', paragraphs: ['يك'] }, label);
    await saveNoteBody(adapter(), noteId, { paragraphs: ['يك', 'دو'] }, label);
    const rows = await blockRows(noteId);
    expect(rows.map((row) => row.device_label)).toEqual([normalizeText(label), normalizeText(label)]);
    expect(normalizeText(label)).not.toBe(label);
    expect((await note(noteId)).title).toBe(normalizeText('ك'));
    expect(await mainTexts(noteId)).toEqual([normalizeText('يك'), normalizeText('دو')]);
  });

  it('sorts unkeyed paragraphs as the screen does, so saving the shown body changes nothing', async () => {
    const noteId = await newNote(['A', 'B']);
    const [first] = await blockRows(noteId);
    await adapter().execute('UPDATE note_block SET order_key = NULL WHERE id = ?', [first?.id]);
    const shown = await mainTexts(noteId);
    expect(shown).toEqual(['B', 'A']);
    await adapter().execute('DELETE FROM outbox');
    await saveNoteBody(adapter(), noteId, { paragraphs: [...shown, 'C'] }, 'Desk');
    // Only the new paragraph, and a key for the unkeyed one it follows, so it stays after it.
    const ops = (await adapter().select("SELECT entity_id, payload FROM outbox WHERE entity_type = 'note_block' ORDER BY rowid")).map(
      (row) => {
        const payload = JSON.parse(String(row.payload)) as { opType: string; fields: Record<string, unknown> };
        return { unkeyed: row.entity_id === first?.id, opType: payload.opType, fields: Object.keys(payload.fields) };
      },
    );
    expect(ops).toEqual([
      { unkeyed: false, opType: 'create', fields: ['note_id', 'kind', 'text', 'order_key', 'device_label'] },
      { unkeyed: true, opType: 'update', fields: ['order_key'] },
    ]);
    expect(await mainTexts(noteId)).toEqual(['B', 'A', 'C']);
  });

  it('writes only what the user changed since loading, leaving edits that arrived meanwhile', async () => {
    const noteId = await newNote(['A', 'B', 'C']);
    await saveNoteBody(adapter(), noteId, { title: 'Plan' }, 'Desk');
    const loaded = await note(noteId);
    const [, b] = loaded.blocks;
    // Another device changes B and the title while the user edits C.
    await adapter().execute('UPDATE note_block SET text = ? WHERE id = ?', ['B from the phone', b?.id]);
    await adapter().execute('UPDATE note SET title = ? WHERE id = ?', ['Phone title', noteId]);
    await saveNoteBody(
      adapter(),
      noteId,
      {
        title: 'Plan',
        paragraphs: ['A', 'B', 'C edited', 'D'],
        loaded: { title: loaded.title, paragraphs: loaded.blocks.map(({ id, text }) => ({ id, text })) },
      },
      'Desk',
    );
    expect(await mainTexts(noteId)).toEqual(['A', 'B from the phone', 'C edited', 'D']);
    expect((await note(noteId)).title).toBe('Phone title');
  });

  it('leaves a paragraph deleted elsewhere deleted, unless the user edited it', async () => {
    const noteId = await newNote(['A', 'B', 'C']);
    const loaded = await note(noteId);
    const [, b, c] = loaded.blocks;
    const at = '2026-01-01T00:00:00.000Z';
    await adapter().execute('UPDATE note_block SET deleted_at = ? WHERE id IN (?, ?)', [at, b?.id, c?.id]);
    await saveNoteBody(
      adapter(),
      noteId,
      { paragraphs: ['A', 'B', 'C edited'], loaded: { title: '', paragraphs: loaded.blocks.map(({ id, text }) => ({ id, text })) } },
      'Desk',
    );
    expect(await mainTexts(noteId)).toEqual(['A', 'C edited']);
    expect((await note(noteId)).blocks[1]?.id).toBe(c?.id);
  });

  it('writes a save whole or not at all, and completes it when the same body is saved again', async () => {
    const noteId = await newNote(['A', 'B', 'C']);
    const before = await blockRows(noteId);
    const outbox = await count('SELECT COUNT(*) FROM outbox');
    const failing = failingNthWrite(adapter());
    failing.failWrite(1);
    const body = ['X', 'Y', 'Z', 'W'];
    await expect(saveNoteBody(failing, noteId, { paragraphs: body }, 'Desk')).rejects.toBe('database is locked');
    expect(await blockRows(noteId)).toEqual(before);
    expect(await count('SELECT COUNT(*) FROM outbox')).toBe(outbox);
    const writes = failing.writeCount;
    await saveNoteBody(failing, noteId, { paragraphs: body }, 'Desk');
    expect(failing.writeCount - writes).toBe(1);
    expect(await mainTexts(noteId)).toEqual(body);
  });

  it('fails for a missing note', async () => {
    await expect(saveNoteBody(adapter(), 'nope', { paragraphs: ['A'] }, null)).rejects.toThrow('note nope does not exist');
    await expect(createNote(adapter(), { noteId: newUuidV7(), workspaceId: null })).rejects.toThrow('createNote: a note needs a workspace');
  });
});

// Each body typed must read back as it stands after a reload, whether the save is measured
// against what the editor loaded or against the note as stored; saving it again writes nothing.
describe('bodies that read back as typed', () => {
  const cases = NOTE_SHAPES.flatMap((shape) => [
    [`${shape.name}, against what the editor loaded`, shape, true] as const,
    [`${shape.name}, against the note as stored`, shape, false] as const,
  ]);
  it.each(cases)('%s', async (_name, shape, fromLoaded) => {
    const noteId = await newNote([...shape.keyed]);
    await addUnkeyedParagraphs(adapter(), { id: noteId, workspaceId: seeded().work }, shape.unkeyed);
    expect(await mainTexts(noteId)).toEqual([...shape.keyed, ...shape.unkeyed]);
    let loaded = (await note(noteId)).blocks.map(({ id, text }) => ({ id, text }));
    for (const typed of shape.typed) {
      const changes = { paragraphs: typed, ...(fromLoaded ? { loaded: { title: '', paragraphs: loaded } } : {}) };
      const saved = await saveNoteBody(adapter(), noteId, changes, 'Desk');
      expect(await mainTexts(noteId)).toEqual(typed);
      loaded = saved.paragraphs ?? [];
      const outbox = await count('SELECT COUNT(*) FROM outbox');
      await saveNoteBody(adapter(), noteId, { paragraphs: typed, loaded: { title: '', paragraphs: loaded } }, 'Desk');
      await saveNoteBody(adapter(), noteId, { paragraphs: typed }, 'Desk');
      expect(await count('SELECT COUNT(*) FROM outbox')).toBe(outbox);
    }
  });
});

// The editor saves against what it loaded; in a long note that reads and writes only the
// paragraphs the user changed, and must leave the note as a save that reads it whole does.
describe('saving a long note against what the editor loaded', () => {
  /** Counts the rows the reads of blocks answered and the batches written. */
  function counted(inner: DatabaseAdapter) {
    const seen = { blockRows: 0, batches: [] as SqlStatement[][] };
    const wrapped: DatabaseAdapter = {
      ...inner,
      open: () => inner.open(),
      execute: (sql, params) => inner.execute(sql, params),
      select: async (sql, params) => {
        const rows = await inner.select(sql, params);
        if (sql.includes('FROM note_block')) seen.blockRows += rows.length;
        return rows;
      },
      writeAtomic: (statements) => {
        seen.batches.push([...statements]);
        return inner.writeAtomic(statements);
      },
    };
    return { adapter: wrapped, seen };
  }

  // The note as stored, blocks in reading order, without its ids (the two notes' differ).
  async function stored(noteId: string) {
    const rows = await adapter().select(
      'SELECT text, order_key, conflict_of IS NOT NULL AS copy, device_label, deleted_at IS NOT NULL AS gone FROM note_block WHERE note_id = ? ORDER BY order_key, text',
      [noteId],
    );
    return { rows, title: (await note(noteId)).title, texts: await mainTexts(noteId) };
  }

  it('writes only the changed paragraph in one batch and leaves the note as a whole save does', async () => {
    const body = Array.from({ length: 300 }, (_, k) => `Paragraph ${k + 1}`);
    const edited = await newNote(body);
    const whole = await newNote(body);
    const at = new Date('2026-05-01T09:00:00Z');
    let loaded = await note(edited);
    let paragraphs = loaded.blocks.map(({ id, text }) => ({ id, text }));
    let texts = [...body];
    const { adapter: watched, seen } = counted(adapter());
    const steps: [string, (texts: string[]) => string[]][] = [
      ['one paragraph typed in', (t) => t.map((text, k) => (k === 150 ? `${text}, typed` : text))],
      ['two paragraphs added after the hundredth', (t) => [...t.slice(0, 100), 'New A', 'New B', ...t.slice(100)]],
      [
        'one removed, one changed and one added at the end',
        (t) => [...t.slice(0, 20), ...t.slice(21, 250), 'Changed', ...t.slice(251), 'Last'],
      ],
      ['a pasted run of lines replacing three', (t) => [...t.slice(0, 40), 'x', 'y', 'z', 'w', ...t.slice(43)]],
    ];
    for (const [name, change] of steps) {
      texts = change(texts);
      seen.blockRows = 0;
      seen.batches.length = 0;
      const saved = await saveNoteBody(
        watched,
        edited,
        { title: 'Long', paragraphs: texts, loaded: { title: loaded.title, paragraphs } },
        'Laptop',
        at,
      );
      await saveNoteBody(adapter(), whole, { title: 'Long', paragraphs: texts }, 'Laptop', at);
      expect({ name, batches: seen.batches.length }).toEqual({ name, batches: 1 });
      expect(seen.blockRows).toBeLessThan(10);
      expect(await stored(edited)).toEqual(await stored(whole));
      paragraphs = saved.paragraphs ?? [];
      loaded = { ...loaded, title: 'Long' };
    }
    // The typed paragraph went out as one update of its text and label, field by field.
    const ops = await adapter().select(
      "SELECT entity_type, payload FROM outbox WHERE entity_id IN (SELECT id FROM note_block WHERE note_id = ? AND text = 'Paragraph 151, typed')",
      [edited],
    );
    const payloads = ops.map((op) => JSON.parse(String(op.payload)) as { opType: string; fields: unknown });
    expect(payloads.filter((op) => op.opType === 'update').map((op) => op.fields)).toEqual([
      { text: 'Paragraph 151, typed', device_label: 'Laptop' },
    ]);
  });

  it('keeps a conflict copy under its paragraph while another paragraph is saved', async () => {
    const noteId = await newNote(Array.from({ length: 50 }, (_, k) => `Line ${k + 1}`));
    const loaded = await note(noteId);
    const original = loaded.blocks[10]?.id as string;
    // A pull brings the other device's version of the eleventh line.
    await adapter().execute(
      "INSERT INTO note_block (id, workspace_id, note_id, kind, text, order_key, conflict_of, device_label) VALUES (?, ?, ?, 'text', ?, NULL, ?, 'Phone')",
      [newUuidV7(), seeded().work, noteId, 'Line 11 on the phone', original],
    );
    const texts = loaded.blocks.map((block, k) => (k === 30 ? 'Line 31 edited' : block.text));
    await saveNoteBody(
      adapter(),
      noteId,
      { paragraphs: texts, loaded: { title: '', paragraphs: loaded.blocks.map(({ id, text }) => ({ id, text })) } },
      'Desk',
    );
    const after = await note(noteId);
    expect(after.blocks.slice(10, 13).map((block) => [block.text, block.conflictOf])).toEqual([
      ['Line 11', null],
      ['Line 11 on the phone', original],
      ['Line 12', null],
    ]);
    expect(await shownTexts(noteId)).toContain('Line 11 on the phone');
    expect(await mainTexts(noteId)).toEqual(texts);
  });
});

describe('the note list', () => {
  it('lists last edited first, ties by id, never-edited notes last, with project, excerpt and two versions; reads a project alone', async () => {
    const { work } = seeded();
    const projectId = newUuidV7();
    await createProject(adapter(), {
      id: projectId,
      workspaceId: work,
      name: 'Garden',
      color: '#000000',
      createdAt: '2026-01-01T00:00:00.000Z',
    });
    const fresh = await newNote();
    const ids = [await newNote(['  first words ', 'more']), await newNote(['x']), await newNote(['y'])];
    const at = '2026-01-01T00:00:00.000Z';
    await adapter().execute('UPDATE note SET edited_at = ? WHERE id IN (?, ?)', [at, ids[1], ids[2]]);
    await adapter().execute('UPDATE note SET edited_at = ?, project_id = ? WHERE id = ?', ['2026-02-01T00:00:00.000Z', projectId, ids[0]]);
    const [block] = await blockRows(ids[2] as string);
    // A copy whose original was tombstoned still marks the note.
    await adapter().execute('UPDATE note_block SET deleted_at = ? WHERE id = ?', [at, block?.id]);
    await adapter().execute(
      "INSERT INTO note_block (id, workspace_id, note_id, kind, text, conflict_of) VALUES (?, ?, ?, 'text', 'copy', ?)",
      [newUuidV7(), work, ids[2], block?.id],
    );
    const rows = await listNotes(adapter());
    expect(rows.map((row) => row.id)).toEqual([ids[0], ...[ids[1], ids[2]].sort(), fresh]);
    expect(rows[0]).toMatchObject({ projectName: 'Garden', excerpt: 'first words', twoVersions: false });
    expect(rows.find((row) => row.id === ids[2])).toMatchObject({ excerpt: '', twoVersions: true });
    // The links pane's read of the project alone: a live note's project or none, and a gone note.
    await adapter().execute('UPDATE note SET deleted_at = ? WHERE id = ?', [at, ids[1]]);
    expect(await Promise.all([ids[0], ids[2], ids[1], 'nope'].map((id) => loadNoteProject(adapter(), id as string)))).toEqual([
      { projectId },
      { projectId: null },
      null,
      null,
    ]);
  });
});

// A second device: its own database, written through its own write path.
let phone: TestDatabase | null = null;
afterEach(async () => {
  await phone?.close();
  phone = null;
});

// Stores a block the way a pull applies one: the row made if missing, then each
// field with the sender's stamp and actor.
async function pullBlock(
  target: DatabaseAdapter,
  id: string,
  workspaceId: string,
  fields: Record<'note_id' | 'text' | 'order_key' | 'conflict_of' | 'device_label', string | null>,
  stamp: { hlc: string; actor: string },
): Promise<void> {
  const statements: SqlStatement[] = [
    {
      sql: "INSERT OR IGNORE INTO note_block (id, workspace_id, note_id, kind) VALUES (?, ?, ?, 'text')",
      params: [id, workspaceId, fields.note_id],
    },
  ];
  for (const [field, value] of Object.entries(fields)) {
    statements.push(
      {
        sql: `UPDATE note_block SET ${field} = ? WHERE id = ? AND EXISTS (SELECT 1 FROM note_block WHERE id = ?)`,
        params: [value, id, id],
      },
      {
        sql:
          "INSERT INTO field_version (entity_type, entity_id, field, hlc, actor_id) SELECT 'note_block', ?, ?, ?, ? " +
          'WHERE EXISTS (SELECT 1 FROM note_block WHERE id = ?) ' +
          'ON CONFLICT(entity_type, entity_id, field) DO UPDATE SET hlc = excluded.hlc, actor_id = excluded.actor_id',
        params: [id, field, stamp.hlc, stamp.actor, id],
      },
    );
  }
  await target.writeAtomic(statements);
}

async function stampOf(on: DatabaseAdapter, blockId: string): Promise<{ hlc: string; actor: string }> {
  const row = (
    await on.select("SELECT hlc, actor_id FROM field_version WHERE entity_type = 'note_block' AND entity_id = ? AND field = 'text'", [
      blockId,
    ])
  )[0];
  return { hlc: String(row?.hlc), actor: String(row?.actor_id) };
}

/** A note of A, B, C on this device whose B was also edited on the phone; the server's copy pulled here. */
async function conflictedNote(copies = 1): Promise<{ noteId: string; original: string; copies: string[] }> {
  const { work } = seeded();
  const noteId = await newNote(['A', 'B', 'C']);
  phone = await openTestDatabase(mkdtempSync(join(tmpdir(), 'quorvane-phone-')));
  // The phone holds the same workspace, as a synced device would.
  await phone.adapter.execute("INSERT INTO workspace (id, name, color, created_at) VALUES (?, 'Work', '#000000', ?)", [
    work,
    '2026-01-01T00:00:00.000Z',
  ]);
  await createNote(phone.adapter, { noteId, workspaceId: work });
  for (const block of (await blockRows(noteId)).filter((row) => row.text === 'B')) {
    await pullBlock(
      phone.adapter,
      block.id as string,
      work,
      {
        note_id: noteId,
        text: block.text ?? null,
        order_key: block.order_key ?? null,
        conflict_of: null,
        device_label: block.device_label ?? null,
      },
      await stampOf(adapter(), block.id as string),
    );
  }
  await saveNoteBody(phone.adapter, noteId, { paragraphs: ['B on the phone'] }, 'Phone');
  await saveNoteBody(adapter(), noteId, { paragraphs: ['A', 'B at the desk', 'C'] }, 'Desk');

  const original = String((await blockRows(noteId)).find((row) => row.text === 'B at the desk')?.id);
  const phoneBlock = (await phone.adapter.select('SELECT id, text, device_label FROM note_block WHERE id = ?', [original]))[0];
  const made: string[] = [];
  for (let k = 0; k < copies; k += 1) {
    const copyId = newUuidV7();
    await pullBlock(
      adapter(),
      copyId,
      work,
      {
        note_id: noteId,
        text: `${String(phoneBlock?.text)}${k === 0 ? '' : ` ${k + 1}`}`,
        order_key: null,
        conflict_of: original,
        device_label: String(phoneBlock?.device_label),
      },
      await stampOf(phone.adapter, original),
    );
    made.push(copyId);
  }
  return { noteId, original, copies: made };
}

describe('conflict copies', () => {
  it('shows a pulled copy under its original, labelled with the other device', async () => {
    const { noteId, original, copies } = await conflictedNote();
    const blocks = (await note(noteId)).blocks;
    expect(blocks.map((block) => [block.text, block.conflictOf, block.deviceLabel, block.mine])).toEqual([
      ['A', null, 'Desk', true],
      ['B at the desk', null, 'Desk', true],
      ['B on the phone', original, 'Phone', false],
      ['C', null, 'Desk', true],
    ]);
    expect(blocks[2]?.id).toBe(copies[0]);
    expect((await listNotes(adapter()))[0]?.twoVersions).toBe(true);
  });

  it.each<[string, (ids: { original: string; copies: string[] }) => string, string[]]>([
    ['keeping the original tombstones every copy', (ids) => ids.original, ['A', 'B at the desk', 'C']],
    ['keeping the second copy puts it in the original place', (ids) => ids.copies[1] as string, ['A', 'B on the phone 2', 'C']],
  ])('%s', async (_name, pick, texts) => {
    const ids = await conflictedNote(3);
    await keepConflictVersion(adapter(), ids.noteId, pick(ids));
    const blocks = (await note(ids.noteId)).blocks;
    expect(blocks.map((block) => block.text)).toEqual(texts);
    expect(blocks.every((block) => block.conflictOf === null)).toBe(true);
    expect((await listNotes(adapter()))[0]?.twoVersions).toBe(false);
  });

  it('keeps both, the copy right after its original', async () => {
    const { noteId, copies } = await conflictedNote(2);
    await keepBothVersions(adapter(), noteId, copies[0] as string);
    const blocks = (await note(noteId)).blocks;
    expect(blocks.map((block) => [block.text, block.conflictOf === null])).toEqual([
      ['A', true],
      ['B at the desk', true],
      ['B on the phone 2', false],
      ['B on the phone', true],
      ['C', true],
    ]);
    await expect(keepBothVersions(adapter(), noteId, copies[0] as string)).rejects.toThrow(
      `note block ${copies[0]} is not a conflict copy`,
    );
  });

  it('keeps both before every paragraph when the original has no key', async () => {
    const { noteId, original, copies } = await conflictedNote();
    await adapter().execute('UPDATE note_block SET order_key = NULL WHERE id = ?', [original]);
    await keepBothVersions(adapter(), noteId, copies[0] as string);
    expect(await mainTexts(noteId)).toEqual(['B on the phone', 'A', 'C', 'B at the desk']);
  });

  it.each<[string, (noteId: string, copies: string[]) => Promise<DatabaseAdapter>]>([
    ['its batch is refused', async () => failingNthWrite(adapter(), 1)],
    [
      'the database fails on the last copy of the batch',
      async (_noteId, copies) => {
        await adapter().execute(
          `CREATE TRIGGER refuse_tombstone BEFORE UPDATE OF deleted_at ON note_block WHEN NEW.id = '${copies[1]}' ` +
            "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END",
        );
        return adapter();
      },
    ],
  ])('never hides the kept paragraph when keeping fails: %s', async (_name, breaking) => {
    const { noteId, copies } = await conflictedNote(2);
    const failing = await breaking(noteId, copies);
    try {
      await expect(keepConflictVersion(failing, noteId, copies[0] as string)).rejects.toBeTruthy();
    } finally {
      await adapter().execute('DROP TRIGGER IF EXISTS refuse_tombstone');
    }
    expect(await shownTexts(noteId)).toEqual(['A', 'B at the desk', 'B on the phone', 'B on the phone 2', 'C']);
    // Keeping again finishes the job.
    await keepConflictVersion(adapter(), noteId, copies[0] as string);
    expect(await shownTexts(noteId)).toEqual(['A', 'B on the phone', 'C']);
  });
});
