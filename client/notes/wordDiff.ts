// The word-by-word comparison of two versions of a paragraph.
import { walkCommonSubsequence } from './commonSubsequence';

export type WordRunKind = 'same' | 'removed' | 'added';

export interface WordRun {
  readonly kind: WordRunKind;
  readonly text: string;
}

/** Alternating runs of white space and of other characters, covering the text. */
export function wordTokens(text: string): string[] {
  return text.match(/\s+|\S+/gu) ?? [];
}

/**
 * The most work the comparison shown on the page may take: band cells of the walk
 * (about 50 ms on a busy machine here). Long paragraphs with a few changes stay well inside it; two
 * rewrites of a long paragraph do not.
 */
export const kWordDiffCells = 600_000;

function runsOf(a: string, b: string, maxCells: number): WordRun[] | null {
  const left = wordTokens(a);
  const right = wordTokens(b);
  const runs: { kind: WordRunKind; text: string }[] = [];
  const done = walkCommonSubsequence(
    left,
    right,
    (kind, i, j) => {
      const token = (kind === 'added' ? right[j] : left[i]) as string;
      const last = runs[runs.length - 1];
      if (last && last.kind === kind) last.text += token;
      else runs.push({ kind, text: token });
    },
    { maxCells },
  );
  return done ? runs : null;
}

/**
 * Runs that turn `a` into `b` along a longest common subsequence of tokens;
 * where both ways are as long, the removal comes first.
 */
export function wordDiff(a: string, b: string): WordRun[] {
  return runsOf(a, b, Infinity) as WordRun[];
}

/** `wordDiff`, or null when it would take more than `maxCells` of work. */
export function wordDiffWithin(a: string, b: string, maxCells = kWordDiffCells): WordRun[] | null {
  return runsOf(a, b, maxCells);
}
