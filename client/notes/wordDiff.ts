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
 * Runs that turn `a` into `b` along a longest common subsequence of tokens;
 * where both ways are as long, the removal comes first.
 */
export function wordDiff(a: string, b: string): WordRun[] {
  const left = wordTokens(a);
  const right = wordTokens(b);
  const runs: { kind: WordRunKind; text: string }[] = [];
  walkCommonSubsequence(left, right, (kind, i, j) => {
    const token = (kind === 'added' ? right[j] : left[i]) as string;
    const last = runs[runs.length - 1];
    if (last && last.kind === kind) last.text += token;
    else runs.push({ kind, text: token });
  });
  return runs;
}
