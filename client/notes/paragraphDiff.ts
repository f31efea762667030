// Turns the paragraphs a note had into the ones it has now: which blocks keep
// their text, which take a new one, which go and which are new.
import { keyBetween, type OrderKey } from '../data/orderKey';
import { walkCommonSubsequence } from './commonSubsequence';

export interface StoredParagraph {
  readonly id: string;
  readonly text: string;
  /** Null for a block without a key; such blocks sort after every keyed one. */
  readonly orderKey: OrderKey | null;
}

export interface ParagraphDiff {
  readonly updates: { id: string; text: string }[];
  readonly creates: { text: string; orderKey: OrderKey | null }[];
  readonly deletes: string[];
  /** Per new text, the stored block that holds it, or null for the next of `creates`. */
  readonly placed: (string | null)[];
}

/** Index pairs (stored, new) of one longest common subsequence, ties resolved towards the stored side. */
export function unchangedPairs(stored: readonly string[], texts: readonly string[]): [number, number][] {
  const pairs: [number, number][] = [];
  walkCommonSubsequence(stored, texts, (step, i, j) => {
    if (step === 'same') pairs.push([i, j]);
  });
  return pairs;
}

/**
 * The diff of `unchangedPairs`: `ids` are the stored paragraphs' blocks in order, and a stored
 * paragraph's key is asked for (`keyOf`, by its place) only where a create is keyed against it.
 */
export function diffFromPairs(
  ids: readonly string[],
  keyOf: (index: number) => OrderKey | null,
  texts: readonly string[],
  pairs: readonly (readonly [number, number])[],
): ParagraphDiff {
  const diff: ParagraphDiff = { updates: [], creates: [], deletes: [], placed: [] };
  // The stored paragraph placed last (-1 at the start), or the key of the create made last.
  let previous: { readonly stored: number } | { readonly key: OrderKey | null } = { stored: -1 };
  // The key the next create follows, and whether the paragraph before it has none: nothing
  // keyed sorts after an unkeyed block, so the create then stays unkeyed too and its newer id
  // puts it after.
  const bound = (): { key: OrderKey | null; afterUnkeyed: boolean } => {
    if ('key' in previous) return { key: previous.key, afterUnkeyed: false };
    if (previous.stored < 0) return { key: null, afterUnkeyed: false };
    const key = keyOf(previous.stored);
    return { key, afterUnkeyed: key === null };
  };
  const gap = (storedFrom: number, storedTo: number, textFrom: number, textTo: number, next: number | null): void => {
    const paired = Math.min(storedTo - storedFrom, textTo - textFrom);
    for (let k = 0; k < paired; k += 1) {
      const id = ids[storedFrom + k] as string;
      diff.updates.push({ id, text: texts[textFrom + k] as string });
      diff.placed.push(id);
      previous = { stored: storedFrom + k };
    }
    for (let s = storedFrom + paired; s < storedTo; s += 1) diff.deletes.push(ids[s] as string);
    if (textFrom + paired >= textTo) return;
    const upper = next === null ? null : keyOf(next);
    const first = bound();
    let lower = first.key;
    for (let t = textFrom + paired; t < textTo; t += 1) {
      const orderKey = first.afterUnkeyed ? null : keyBetween(lower, upper);
      diff.creates.push({ text: texts[t] as string, orderKey });
      diff.placed.push(null);
      lower = orderKey;
      previous = { key: orderKey };
    }
  };
  let storedAt = 0;
  let textAt = 0;
  for (const [s, t] of pairs) {
    gap(storedAt, s, textAt, t, s);
    diff.placed.push(ids[s] as string);
    previous = { stored: s };
    storedAt = s + 1;
    textAt = t + 1;
  }
  gap(storedAt, ids.length, textAt, texts.length, null);
  return diff;
}

/** The places of the stored paragraphs whose keys `diffFromPairs` reads for these pairs. */
export function keyedPlaces(
  storedCount: number,
  texts: readonly string[],
  pairs: readonly (readonly [number, number])[],
): Set<number> {
  const read = new Set<number>();
  const ids = Array.from({ length: storedCount }, () => '');
  diffFromPairs(
    ids,
    (index) => {
      read.add(index);
      return null;
    },
    texts,
    pairs,
  );
  return read;
}

/**
 * The writes that make `stored` (in order) read as `texts`. Between two
 * unchanged paragraphs, stored blocks take the new texts by position; what is
 * left over is deleted or created, the creates keyed in their gap.
 */
export function diffParagraphs(stored: readonly StoredParagraph[], texts: readonly string[]): ParagraphDiff {
  const pairs = unchangedPairs(
    stored.map((paragraph) => paragraph.text),
    texts,
  );
  return diffFromPairs(
    stored.map((paragraph) => paragraph.id),
    (index) => (stored[index] as StoredParagraph).orderKey,
    texts,
    pairs,
  );
}
