import { describe, expect, it } from 'vitest';
import { noteExcerpt, orderNoteBlocks, type NoteBlock } from './noteBlocks';

const block = (id: string, orderKey: string | null, conflictOf: string | null = null, text = id): NoteBlock => ({
  id,
  noteId: 'n',
  text,
  orderKey,
  conflictOf,
  deviceLabel: null,
});

describe('orderNoteBlocks', () => {
  it.each<[string, NoteBlock[], string[]]>([
    [
      'by key, an unkeyed block last, ties by id',
      [block('c', null), block('b', 'K'), block('a', 'K'), block('d', 'A')],
      ['d', 'a', 'b', 'c'],
    ],
    [
      'copies follow their original by id',
      [block('m2', 'V'), block('y', null, 'm1'), block('m1', 'K'), block('x', null, 'm1')],
      ['m1', 'x', 'y', 'm2'],
    ],
    [
      'orphan copies last by id, a copy of a copy left out',
      [block('o2', null, 'gone'), block('m', 'K'), block('o1', 'A', 'gone'), block('cc', null, 'o1')],
      ['m', 'o1', 'o2'],
    ],
  ])('%s', (_name, blocks, ids) => {
    expect(orderNoteBlocks(blocks).map((b) => b.id)).toEqual(ids);
  });
});

describe('noteExcerpt', () => {
  it.each<[string, NoteBlock[], string]>([
    [
      'the first main paragraph with text, trimmed',
      [block('a', 'A', null, '  '), block('c', 'B', 'a', 'copy'), block('b', 'C', null, '  Hello  ')],
      'Hello',
    ],
    ['cut to 140 characters', [block('a', 'A', null, 'x'.repeat(200))], 'x'.repeat(140)],
    ['never half an emoji', [block('a', 'A', null, `${'x'.repeat(139)}😀`)], 'x'.repeat(139)],
    ['empty without text', [block('a', 'A', null, '')], ''],
  ])('%s', (_name, blocks, excerpt) => {
    expect(noteExcerpt(blocks)).toBe(excerpt);
  });
});
