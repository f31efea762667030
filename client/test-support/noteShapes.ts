// Test support: bodies as users shape them (repeats, moves, pastes, paragraphs without an order
// key), each a stored start and the bodies typed after it, saved one after another.
import type { DatabaseAdapter } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';

export interface NoteShape {
  readonly name: string;
  /** Paragraphs saved from this device, keyed. */
  readonly keyed: readonly string[];
  /** Paragraphs after them with no order key: a kept copy whose original is gone, or pulled rows. */
  readonly unkeyed: readonly string[];
  /** The bodies typed, in turn; each must read back as it stands. */
  readonly typed: readonly (readonly string[])[];
}

export const NOTE_SHAPES: readonly NoteShape[] = [
  { name: 'one typed inside an unkeyed run', keyed: ['a'], unkeyed: ['b', 'c'], typed: [['a', 'b', 'new', 'c']] },
  {
    name: 'typed at the end of an unkeyed body, then between',
    keyed: [],
    unkeyed: ['b', 'c'],
    typed: [
      ['b', 'c', 'd'],
      ['b', 'x', 'c', 'd'],
    ],
  },
  {
    name: 'an unkeyed paragraph edited, with two typed after it',
    keyed: ['a'],
    unkeyed: ['b', 'c', 'd'],
    typed: [
      ['a', 'b edited', 'x', 'y', 'c', 'd'],
      ['a', 'b edited', 'x', 'y', 'c', 'z', 'd'],
    ],
  },
  {
    name: 'repeats',
    keyed: ['A', 'A', 'B'],
    unkeyed: [],
    typed: [
      ['A', 'A', 'A', 'B', 'A'],
      ['A', 'B', 'A', 'A'],
    ],
  },
  {
    name: 'repeats in an unkeyed run',
    keyed: ['a'],
    unkeyed: ['a', 'a'],
    typed: [
      ['a', 'a', 'a2', 'a'],
      ['a', 'a', 'a2', 'a', 'a'],
    ],
  },
  {
    name: 'moves',
    keyed: ['A', 'B', 'C', 'D'],
    unkeyed: [],
    typed: [
      ['C', 'A', 'B', 'D'],
      ['A', 'B', 'D', 'C'],
    ],
  },
  {
    name: 'moves out of an unkeyed run and back',
    keyed: ['a'],
    unkeyed: ['b', 'c'],
    typed: [
      ['c', 'a', 'b'],
      ['a', 'b', 'c'],
    ],
  },
  {
    name: 'pastes into a paragraph',
    keyed: ['one two'],
    unkeyed: [],
    typed: [
      ['one x', 'y', 'z two'],
      ['one x', 'y', 'p', 'q', 'z two'],
    ],
  },
  {
    name: 'Persian with repeats and a paste after an unkeyed paragraph',
    keyed: ['سلام', 'دنیا'],
    unkeyed: ['خداحافظ'],
    typed: [
      ['سلام', 'سلام', 'دنیا', 'خداحافظ', 'سلام'],
      ['سلام', 'یک', 'دو', 'دنیا', 'خداحافظ', 'سه'],
    ],
  },
];

/** Adds the shape's unkeyed paragraphs after what the note holds, their ids in their order. */
export async function addUnkeyedParagraphs(
  adapter: DatabaseAdapter,
  note: { readonly id: string; readonly workspaceId: string; readonly section?: string },
  texts: readonly string[],
): Promise<void> {
  for (const text of texts) {
    await adapter.execute(
      'INSERT INTO note_block (id, workspace_id, note_id, kind, section, text, order_key, device_label) ' +
        "VALUES (?, ?, ?, 'text', ?, ?, NULL, 'Phone')",
      [newUuidV7(), note.workspaceId, note.id, note.section ?? null, text],
    );
  }
}
