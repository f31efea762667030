// The blocks of a note as the screens order them, and the excerpt the list shows.
import { compareByOrderKey, type OrderKey } from '../data/orderKey';
import { cutText } from '../data/text';

export const NOTE_EXCERPT_LENGTH = 140;

export interface NoteBlock {
  readonly id: string;
  readonly noteId: string;
  readonly text: string;
  readonly orderKey: OrderKey | null;
  readonly conflictOf: string | null;
  readonly deviceLabel: string | null;
}

const byKey = compareByOrderKey<{ readonly id: string; readonly orderKey: OrderKey | null }>((row) => row.orderKey);
const byId = (x: { readonly id: string }, y: { readonly id: string }): number => (x.id < y.id ? -1 : x.id > y.id ? 1 : 0);

/**
 * Main blocks by key (a missing key last, ties by id), each followed by its
 * conflict copies by id; copies of a missing block last. A copy of a copy is
 * left out.
 */
export function orderNoteBlocks<Block extends NoteBlock>(blocks: readonly Block[]): Block[] {
  return withCopies(
    blocks.filter((block) => block.conflictOf === null).sort(byKey),
    blocks.filter((block) => block.conflictOf !== null),
  );
}

/**
 * The main blocks, already in key order, each followed by its copies by id, then the copies of
 * a missing block by id; a copy of a copy is left out (the order of `orderNoteBlocks`).
 */
export function withCopies<Block extends { readonly id: string; readonly conflictOf: string | null }>(
  mains: readonly Block[],
  copies: readonly Block[],
): Block[] {
  if (copies.length === 0) return [...mains];
  const mainIds = new Set(mains.map((block) => block.id));
  const ids = new Set([...mainIds, ...copies.map((block) => block.id)]);
  const copiesOf = new Map<string, Block[]>();
  const orphans: Block[] = [];
  for (const block of copies) {
    if (block.conflictOf === null) continue;
    if (mainIds.has(block.conflictOf)) {
      const list = copiesOf.get(block.conflictOf) ?? [];
      list.push(block);
      copiesOf.set(block.conflictOf, list);
    } else if (!ids.has(block.conflictOf)) {
      orphans.push(block);
    }
  }
  const out: Block[] = [];
  for (const main of mains) out.push(main, ...(copiesOf.get(main.id) ?? []).sort(byId));
  return out.concat(orphans.sort(byId));
}

/** The first non-blank main paragraph, trimmed and cut to the excerpt length. */
export function noteExcerpt(blocks: readonly NoteBlock[]): string {
  for (const block of orderNoteBlocks(blocks)) {
    if (block.conflictOf !== null) continue;
    const text = block.text.trim();
    if (text !== '') return cutText(text, NOTE_EXCERPT_LENGTH);
  }
  return '';
}
