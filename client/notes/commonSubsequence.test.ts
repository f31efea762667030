import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { walkCommonSubsequence, type WalkStep } from './commonSubsequence';

// The full suffix table and the walk over it, as the comparison was first made: the
// banded, row-by-row walk must take exactly the same steps.
function tableWalk(a: readonly string[], b: readonly string[]): [WalkStep, number, number][] {
  const m = a.length;
  const n = b.length;
  const table = Array.from({ length: m + 2 }, () => new Array<number>(n + 2).fill(0));
  const at = (i: number, j: number): number => table[i]?.[j] ?? 0;
  for (let i = m - 1; i >= 0; i -= 1) {
    for (let j = n - 1; j >= 0; j -= 1) {
      (table[i] as number[])[j] = a[i] === b[j] ? at(i + 1, j + 1) + 1 : Math.max(at(i + 1, j), at(i, j + 1));
    }
  }
  const steps: [WalkStep, number, number][] = [];
  let i = 0;
  let j = 0;
  while (i < m || j < n) {
    if (i < m && j < n && a[i] === b[j]) {
      steps.push(['same', i, j]);
      i += 1;
      j += 1;
    } else if (j >= n || (i < m && at(i + 1, j) >= at(i, j + 1))) {
      steps.push(['removed', i, j]);
      i += 1;
    } else {
      steps.push(['added', i, j]);
      j += 1;
    }
  }
  return steps;
}

// Blocks of a few dozen cells, so that long inputs are halved many times over.
function bandedWalk(a: readonly string[], b: readonly string[], blockCells = 48): [WalkStep, number, number][] {
  const steps: [WalkStep, number, number][] = [];
  walkCommonSubsequence(a, b, (step, i, j) => steps.push([step, i, j]), { blockCells });
  return steps;
}

describe('walkCommonSubsequence', () => {
  it.each<[string, string[], string[]]>([
    ['both empty', [], []],
    ['one side empty', ['x', 'y'], []],
    ['the other side empty', [], ['x']],
    ['equal', ['a', 'b'], ['a', 'b']],
    ['a tie takes the first side first', ['x'], ['y']],
    ['a common suffix is not taken early', ['y', 'x', 'y'], ['y']],
    ['a match is taken even when passing it is as long', ['x', 'x'], ['x']],
  ])('%s: the same steps as the full table', (_name, a, b) => {
    expect(bandedWalk(a, b)).toEqual(tableWalk(a, b));
    expect(bandedWalk(a, b, 1 << 20)).toEqual(tableWalk(a, b));
  });

  // Few distinct items make many ties; lengths past one block make the halving run.
  it('takes the same steps as the full table on random sequences', () => {
    const items = (max: number) => fc.array(fc.constantFrom('a', 'b', 'c', ' '), { maxLength: max });
    fc.assert(
      fc.property(items(12), items(12), (a, b) => {
        expect(bandedWalk(a, b)).toEqual(tableWalk(a, b));
      }),
      { numRuns: 400 },
    );
    fc.assert(
      fc.property(items(150), items(150), (a, b) => {
        expect(bandedWalk(a, b)).toEqual(tableWalk(a, b));
      }),
      { numRuns: 150 },
    );
  });

  it('takes the same steps on two versions of a long text with a few edits', () => {
    const words = fc.array(fc.constantFrom<string>('one', 'two', 'three', ' ', '\n'), { minLength: 100, maxLength: 300 });
    const edits = fc.array(fc.tuple(fc.nat(), fc.constantFrom<string>('one', 'four', '')), { maxLength: 8 });
    fc.assert(
      fc.property(words, edits, (a, changes) => {
        const b = [...a];
        for (const [at, word] of changes) b.splice(at % (b.length + 1), word === '' ? 1 : 0, ...(word ? [word] : []));
        expect(bandedWalk(a, b)).toEqual(tableWalk(a, b));
      }),
      { numRuns: 100 },
    );
  });

  // After the common prefix "p": 2 rows to walk and an edit distance of 3, so a band of 3 x 4 cells.
  it.each<[string, number, boolean]>([
    ['a band that fits', 12, true],
    ['a band one cell too large', 11, false],
  ])('%s: walked whole, or refused before any step', (_name, maxCells, walked) => {
    const a = ['p', 'x', 'y'];
    const b = ['p', 'z'];
    const steps: [WalkStep, number, number][] = [];
    expect(walkCommonSubsequence(a, b, (step, i, j) => steps.push([step, i, j]), { maxCells })).toBe(walked);
    expect(steps).toEqual(walked ? tableWalk(a, b) : []);
  });
});
