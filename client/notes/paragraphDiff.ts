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

/** Index pairs of one longest common subsequence, ties resolved towards the stored side. */
function commonPairs(a: readonly string[], b: readonly string[]): [number, number][] {
  const pairs: [number, number][] = [];
  walkCommonSubsequence(a, b, (step, i, j) => {
    if (step === 'same') pairs.push([i, j]);
  });
  return pairs;
}

/**
 * The writes that make `stored` (in order) read as `texts`. Between two
 * unchanged paragraphs, stored blocks take the new texts by position; what is
 * left over is deleted or created, the creates keyed in their gap.
 */
export function diffParagraphs(stored: readonly StoredParagraph[], texts: readonly string[]): ParagraphDiff {
  const diff: ParagraphDiff = { updates: [], creates: [], deletes: [], placed: [] };
  // The key the next create follows; `afterUnkeyed` when the paragraph before it has none,
  // because nothing keyed sorts after an unkeyed block: the create then stays unkeyed too
  // and its newer id puts it after.
  let previous: OrderKey | null = null;
  let afterUnkeyed = false;
  const place = (paragraph: StoredParagraph): void => {
    previous = paragraph.orderKey;
    afterUnkeyed = paragraph.orderKey === null;
  };
  const gap = (storedFrom: number, storedTo: number, textFrom: number, textTo: number, next: OrderKey | null): void => {
    const paired = Math.min(storedTo - storedFrom, textTo - textFrom);
    for (let k = 0; k < paired; k += 1) {
      const paragraph = stored[storedFrom + k] as StoredParagraph;
      diff.updates.push({ id: paragraph.id, text: texts[textFrom + k] as string });
      diff.placed.push(paragraph.id);
      place(paragraph);
    }
    for (let s = storedFrom + paired; s < storedTo; s += 1) diff.deletes.push((stored[s] as StoredParagraph).id);
    for (let t = textFrom + paired; t < textTo; t += 1) {
      const orderKey = afterUnkeyed ? null : keyBetween(previous, next);
      diff.creates.push({ text: texts[t] as string, orderKey });
      diff.placed.push(null);
      previous = orderKey;
    }
  };
  let storedAt = 0;
  let textAt = 0;
  for (const [s, t] of commonPairs(
    stored.map((paragraph) => paragraph.text),
    texts,
  )) {
    const paragraph = stored[s] as StoredParagraph;
    gap(storedAt, s, textAt, t, paragraph.orderKey);
    diff.placed.push(paragraph.id);
    place(paragraph);
    storedAt = s + 1;
    textAt = t + 1;
  }
  gap(storedAt, stored.length, textAt, texts.length, null);
  return diff;
}
