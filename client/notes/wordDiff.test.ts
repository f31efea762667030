import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { wordDiff, wordDiffWithin, wordTokens, type WordRun } from './wordDiff';

const runs = (...pairs: [WordRun['kind'], string][]): WordRun[] => pairs.map(([kind, text]) => ({ kind, text }));

describe('wordDiff', () => {
  it.each<[string, string, string, WordRun[]]>([
    ['the second word changed', 'good morning', 'good evening', runs(['same', 'good '], ['removed', 'morning'], ['added', 'evening'])],
    ['equal texts', 'a b', 'a b', runs(['same', 'a b'])],
    ['both empty', '', '', []],
    ['everything new', '', 'new text', runs(['added', 'new text'])],
    ['everything gone', 'old text', '', runs(['removed', 'old text'])],
    ['a changed run of spaces', 'a b', 'a  b', runs(['same', 'a'], ['removed', ' '], ['added', '  '], ['same', 'b'])],
    // Both ways are as long: the old token goes first.
    ['a tie', 'x', 'y', runs(['removed', 'x'], ['added', 'y'])],
    ['a word put in', 'one three', 'one two three', runs(['same', 'one '], ['added', 'two '], ['same', 'three'])],
    ['right-to-left words', 'سلام دنیا', 'سلام جهان', runs(['same', 'سلام '], ['removed', 'دنیا'], ['added', 'جهان'])],
    ['line breaks count as white space', 'a\nb', 'a b', runs(['same', 'a'], ['removed', '\n'], ['added', ' '], ['same', 'b'])],
  ])('%s', (_name, a, b, expected) => {
    expect(wordDiff(a, b)).toEqual(expected);
  });

  it('splits into alternating runs that cover the text', () => {
    expect(wordTokens('  two words\t')).toEqual(['  ', 'two', ' ', 'words', '\t']);
  });

  it('rebuilds each side exactly and never puts two runs of one kind side by side', () => {
    const text = fc.stringMatching(/^[ ab\ncd]{0,30}$/);
    fc.assert(
      fc.property(text, text, (a, b) => {
        const result = wordDiff(a, b);
        const side = (kind: WordRun['kind']): string =>
          result
            .filter((run) => run.kind === 'same' || run.kind === kind)
            .map((run) => run.text)
            .join('');
        expect(side('removed')).toBe(a);
        expect(side('added')).toBe(b);
        for (let k = 1; k < result.length; k += 1) expect(result[k]?.kind).not.toBe(result[k - 1]?.kind);
      }),
    );
  });
});

describe('wordDiffWithin', () => {
  const words = (count: number, word: (k: number) => string): string => Array.from({ length: count }, (_, k) => word(k)).join(' ');
  const long = words(4_000, (k) => `w${k % 97}`);

  it.each<[string, string, string, number]>([
    ['a long paragraph with a few changes', long, long.replace('w5 ', 'five ').replace('w90 ', 'ninety '), 200_000],
    ['equal texts need no work at all', long, long, 0],
    ['a short rewrite', 'good morning to you', 'fine evening for all', 100],
  ])('%s: the same runs as the full comparison', (_name, a, b, maxCells) => {
    expect(wordDiffWithin(a, b, maxCells)).toEqual(wordDiff(a, b));
  });

  it('gives up on a rewrite of a long paragraph, at the default budget too', () => {
    const rewritten = words(4_000, (k) => `v${(k * 7) % 89}`);
    expect(wordDiffWithin(long, rewritten)).toBeNull();
    expect(wordDiffWithin('good morning to you', 'fine evening for all', 10)).toBeNull();
  });
});
