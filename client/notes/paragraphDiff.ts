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
  readonly creates: { text: string; orderKey: OrderKey }[];
  readonly deletes: string[];
  /**
   * Stored blocks without a key that take one: a key placed before them would sort first, so
   * the unkeyed blocks a new paragraph follows are keyed with it.
   */
  readonly rekeys: { id: string; orderKey: OrderKey }[];
  /** Per new text, the stored block that holds it, or null for the next of `creates`. */
  readonly placed: (string | null)[];
}

/** Paragraphs that stand unchanged in a row: `length` of them from `stored` and from `text` on. */
export interface UnchangedRun {
  readonly stored: number;
  readonly text: number;
  readonly length: number;
}

/**
 * The paragraphs that stay, as runs of the longest common subsequence that the walk of
 * `walkCommonSubsequence` pairs, ties resolved towards the stored side. The common start is what
 * the walk pairs first anyway; the common end is paired as it stands too when none of its texts
 * occurs in the stretch between (the walk then pairs it just so), so a save that changed a few
 * paragraphs of a long note compares only that stretch.
 */
export function unchangedRuns(stored: readonly string[], texts: readonly string[]): UnchangedRun[] {
  const shorter = Math.min(stored.length, texts.length);
  let start = 0;
  while (start < shorter && stored[start] === texts[start]) start += 1;
  let end = 0;
  while (end < shorter - start && stored[stored.length - 1 - end] === texts[texts.length - 1 - end]) end += 1;
  if (end > 0) {
    const between = new Set([...stored.slice(start, stored.length - end), ...texts.slice(start, texts.length - end)]);
    for (let k = stored.length - end; k < stored.length; k += 1) {
      if (between.has(stored[k] as string)) {
        end = 0;
        break;
      }
    }
  }
  const runs: UnchangedRun[] = [];
  // Adds paragraphs that stay, joined to the run before when they follow on from it.
  const add = (i: number, j: number, length: number) => {
    const last = runs[runs.length - 1];
    if (last !== undefined && last.stored + last.length === i && last.text + last.length === j) {
      runs[runs.length - 1] = { ...last, length: last.length + length };
    } else runs.push({ stored: i, text: j, length });
  };
  if (start > 0) add(0, 0, start);
  walkCommonSubsequence(stored.slice(start, stored.length - end), texts.slice(start, texts.length - end), (step, i, j) => {
    if (step === 'same') add(start + i, start + j, 1);
  });
  if (end > 0) add(stored.length - end, texts.length - end, end);
  return runs;
}

/**
 * Calls `gap` for each stretch between the runs (and before the first and after the last), with
 * the run that follows it; `inRun` for each run after its gap. The walk both readers of runs share.
 */
function walkGaps(
  storedCount: number,
  textCount: number,
  runs: readonly UnchangedRun[],
  gap: (storedFrom: number, storedTo: number, textFrom: number, textTo: number, next: UnchangedRun | null) => void,
  inRun: (run: UnchangedRun) => void,
): void {
  let storedAt = 0;
  let textAt = 0;
  for (const run of runs) {
    gap(storedAt, run.stored, textAt, run.text, run);
    inRun(run);
    storedAt = run.stored + run.length;
    textAt = run.text + run.length;
  }
  gap(storedAt, storedCount, textAt, textCount, null);
}

/**
 * The diff of `unchangedRuns`: `ids` are the stored paragraphs' blocks in order, and a stored
 * paragraph's key is asked for (`keyOf`, by its place) only where a create is keyed against it.
 * Between two unchanged paragraphs, stored blocks take the new texts by position; what is left
 * over is deleted or created, the creates keyed in their gap.
 */
export function diffFromRuns(
  ids: readonly string[],
  keyOf: (index: number) => OrderKey | null,
  texts: readonly string[],
  runs: readonly UnchangedRun[],
): ParagraphDiff {
  const diff: ParagraphDiff = { updates: [], creates: [], deletes: [], rekeys: [], placed: [] };
  // The paragraphs placed so far: a stored one by its place, the k-th create as -1 - k.
  const order: number[] = [];
  const given = new Map<number, OrderKey>();
  const keyAt = (k: number): OrderKey | null => {
    const item = order[k] as number;
    if (item < 0) return (diff.creates[-1 - item] as { orderKey: OrderKey }).orderKey;
    return given.get(item) ?? keyOf(item);
  };
  // The key the next create follows. A block without a key sorts after every keyed one, so when
  // the paragraphs placed last have none, they are keyed in their order first and the create
  // follows them; left unkeyed, it would sort to the end of their run by its newer id.
  const lowerBound = (upper: OrderKey | null): OrderKey | null => {
    let k = order.length - 1;
    while (k >= 0 && keyAt(k) === null) k -= 1;
    let lower = k >= 0 ? keyAt(k) : null;
    for (let p = k + 1; p < order.length; p += 1) {
      const place = order[p] as number;
      lower = keyBetween(lower, upper);
      given.set(place, lower);
      diff.rekeys.push({ id: ids[place] as string, orderKey: lower });
    }
    return lower;
  };
  walkGaps(
    ids.length,
    texts.length,
    runs,
    (storedFrom, storedTo, textFrom, textTo, next) => {
      const paired = Math.min(storedTo - storedFrom, textTo - textFrom);
      for (let k = 0; k < paired; k += 1) {
        const id = ids[storedFrom + k] as string;
        diff.updates.push({ id, text: texts[textFrom + k] as string });
        diff.placed.push(id);
        order.push(storedFrom + k);
      }
      for (let s = storedFrom + paired; s < storedTo; s += 1) diff.deletes.push(ids[s] as string);
      if (textFrom + paired >= textTo) return;
      const upper = next === null ? null : keyOf(next.stored);
      let lower = lowerBound(upper);
      for (let t = textFrom + paired; t < textTo; t += 1) {
        const orderKey = keyBetween(lower, upper);
        diff.creates.push({ text: texts[t] as string, orderKey });
        diff.placed.push(null);
        order.push(-diff.creates.length);
        lower = orderKey;
      }
    },
    (run) => {
      for (let k = 0; k < run.length; k += 1) {
        diff.placed.push(ids[run.stored + k] as string);
        order.push(run.stored + k);
      }
    },
  );
  return diff;
}

/**
 * The places of the stored paragraphs whose keys `diffFromRuns` reads for these runs: around a
 * gap that creates paragraphs, the stored one placed just before the creates and the first of the
 * run after the gap. Found without building the diff. When the one placed before the creates
 * has no key, the diff also reads the keys of the paragraphs placed before it, back to a keyed one.
 */
export function keyedPlaces(storedCount: number, texts: readonly string[], runs: readonly UnchangedRun[]): Set<number> {
  const read = new Set<number>();
  // The stored paragraph placed last, -1 before the first.
  let previous = -1;
  walkGaps(
    storedCount,
    texts.length,
    runs,
    (storedFrom, storedTo, textFrom, textTo, next) => {
      const paired = Math.min(storedTo - storedFrom, textTo - textFrom);
      if (paired > 0) previous = storedFrom + paired - 1;
      if (textFrom + paired >= textTo) return;
      if (next !== null) read.add(next.stored);
      if (previous >= 0) read.add(previous);
    },
    (run) => {
      previous = run.stored + run.length - 1;
    },
  );
  return read;
}

/** The writes that make `stored` (in order) read as `texts`. */
export function diffParagraphs(stored: readonly StoredParagraph[], texts: readonly string[]): ParagraphDiff {
  const runs = unchangedRuns(
    stored.map((paragraph) => paragraph.text),
    texts,
  );
  return diffFromRuns(
    stored.map((paragraph) => paragraph.id),
    (index) => (stored[index] as StoredParagraph).orderKey,
    texts,
    runs,
  );
}
