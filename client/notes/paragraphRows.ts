// The paragraph editor's rows and the edits that split and rebuild them.
import { normalizeText } from '../data/text';
import type { NoteBlockView } from './noteRepository';

export interface ParagraphRow {
  /** The view's identity: the block id, or a local key for a paragraph not saved yet. */
  readonly key: string;
  readonly id: string | null;
  readonly text: string;
}

let localKeys = 0;

/** "p" and a counter that grows for the life of the page. */
export function localRowKey(): string {
  localKeys += 1;
  return `p${localKeys}`;
}

export function mainBlocksOf(blocks: readonly NoteBlockView[]): NoteBlockView[] {
  return blocks.filter((block) => block.conflictOf === null);
}

/** Whether two block lists hold the same main blocks with the same texts, in order. */
export function sameMainBlocks(a: readonly NoteBlockView[], b: readonly NoteBlockView[]): boolean {
  const left = mainBlocksOf(a);
  const right = mainBlocksOf(b);
  return (
    left.length === right.length &&
    left.every((block, k) => block.id === (right[k] as NoteBlockView).id && block.text === (right[k] as NoteBlockView).text)
  );
}

export function rowsFromBlocks(blocks: readonly NoteBlockView[]): ParagraphRow[] {
  const mains = mainBlocksOf(blocks);
  if (mains.length === 0) return [{ key: localRowKey(), id: null, text: '' }];
  return mains.map((block) => ({ key: block.id, id: block.id, text: block.text }));
}

/**
 * The rows after the blocks changed outside the editor. When the texts read the same
 * position by position (stored texts are normalised, typed ones may not be yet), the
 * current rows and keys stay, with the new ids, so the text areas keep focus and caret.
 */
export function rebuildRows(current: readonly ParagraphRow[], blocks: readonly NoteBlockView[]): ParagraphRow[] {
  const rebuilt = rowsFromBlocks(blocks);
  const same =
    rebuilt.length === current.length &&
    rebuilt.every((row, k) => normalizeText(row.text) === normalizeText((current[k] as ParagraphRow).text));
  if (!same) return rebuilt;
  // Rows whose block is the same stay the same objects, so their paragraphs are not drawn again.
  let changed = false;
  const next = current.map((row, k) => {
    const id = (rebuilt[k] as ParagraphRow).id;
    if (row.id === id) return row;
    changed = true;
    return { ...row, id };
  });
  return changed ? next : (current as ParagraphRow[]);
}

/**
 * The loaded blocks, each one that reads as a block already shown given as that same object, and
 * the shown list itself when nothing differs: a reload after a save redraws only what it changed.
 */
export function reuseBlocks(shown: readonly NoteBlockView[], loaded: readonly NoteBlockView[]): readonly NoteBlockView[] {
  const byId = new Map(shown.map((block) => [block.id, block]));
  let changed = shown.length !== loaded.length;
  const out = loaded.map((block, k) => {
    const old = byId.get(block.id);
    const same =
      old !== undefined &&
      old.text === block.text &&
      old.conflictOf === block.conflictOf &&
      old.deviceLabel === block.deviceLabel &&
      old.mine === block.mine;
    if (!same || shown[k] !== old) changed = true;
    return same ? old : block;
  });
  return changed ? out : shown;
}

/**
 * Splits row `index` at the selection with the pieces: the text before the selection
 * takes the first piece, each further piece is a new row after it, and the last of
 * them ends with the text after the selection. Answers the rows and the row to focus
 * with the caret position in it.
 */
export function splitParagraph(
  rows: readonly ParagraphRow[],
  index: number,
  start: number,
  end: number,
  pieces: readonly string[],
): { rows: ParagraphRow[]; focus: number; caret: number } {
  const row = rows[index] as ParagraphRow;
  const before = row.text.slice(0, start);
  const after = row.text.slice(end);
  const [first = '', ...rest] = pieces;
  if (rest.length === 0) {
    const next = [...rows];
    next[index] = { ...row, text: before + first + after };
    return { rows: next, focus: index, caret: before.length + first.length };
  }
  const last = rest[rest.length - 1] as string;
  const added: ParagraphRow[] = rest.map((piece, k) => ({
    key: localRowKey(),
    id: null,
    text: k === rest.length - 1 ? piece + after : piece,
  }));
  const next = [...rows.slice(0, index), { ...row, text: before + first }, ...added, ...rows.slice(index + 1)];
  return { rows: next, focus: index + rest.length, caret: last.length };
}

/** Pasted text cut at its line breaks (LF, or CR LF). */
export function pastedLines(text: string): string[] | null {
  return text.includes('\n') ? text.split(/\r?\n/u) : null;
}
