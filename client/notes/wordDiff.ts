// The word-by-word comparison of two versions of a paragraph.
import { subsequenceTable } from './commonSubsequence';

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
  const emit = (kind: WordRunKind, token: string): void => {
    const last = runs[runs.length - 1];
    if (last && last.kind === kind) last.text += token;
    else runs.push({ kind, text: token });
  };
  // A common prefix is matched by the walk anyway; leaving it out of the table saves its rows.
  let prefix = 0;
  while (prefix < left.length && prefix < right.length && left[prefix] === right[prefix]) {
    emit('same', left[prefix] as string);
    prefix += 1;
  }
  const restA = left.slice(prefix);
  const restB = right.slice(prefix);
  const table = subsequenceTable(restA, restB);
  let i = 0;
  let j = 0;
  while (i < restA.length || j < restB.length) {
    if (i < restA.length && j < restB.length && (restA[i] as string) === (restB[j] as string)) {
      emit('same', restA[i] as string);
      i += 1;
      j += 1;
    } else if (j >= restB.length || (i < restA.length && table.at(i + 1, j) >= table.at(i, j + 1))) {
      emit('removed', restA[i] as string);
      i += 1;
    } else {
      emit('added', restB[j] as string);
      j += 1;
    }
  }
  return runs;
}
