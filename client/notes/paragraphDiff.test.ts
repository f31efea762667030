import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { compareByOrderKey, keyBetween } from '../data/orderKey';
import { diffFromRuns, diffParagraphs, keyedPlaces, unchangedRuns, type ParagraphDiff, type StoredParagraph } from './paragraphDiff';
import { walkCommonSubsequence } from './commonSubsequence';

const stored = (...texts: string[]): StoredParagraph[] =>
  texts.map((text, k) => ({ id: `b${k + 1}`, text, orderKey: String.fromCharCode(0x4b + k * 2) }));

describe('diffParagraphs', () => {
  // Stored keys are K, M, O, ... for b1, b2, b3, ...
  it.each<[string, StoredParagraph[], string[], Omit<ParagraphDiff, 'placed' | 'rekeys'>]>([
    ['one paragraph changed', stored('A', 'B', 'C'), ['A', 'X', 'C'], { updates: [{ id: 'b2', text: 'X' }], creates: [], deletes: [] }],
    [
      'one added at the end',
      stored('A', 'B'),
      ['A', 'B', 'C'],
      { updates: [], creates: [{ text: 'C', orderKey: keyBetween('M', null) }], deletes: [] },
    ],
    [
      'one added at the start',
      stored('A', 'B'),
      ['C', 'A', 'B'],
      { updates: [], creates: [{ text: 'C', orderKey: keyBetween(null, 'K') }], deletes: [] },
    ],
    ['one removed', stored('A', 'B', 'C'), ['A', 'C'], { updates: [], creates: [], deletes: ['b2'] }],
    ['paired by position, not by likeness', stored('A', 'B'), ['X'], { updates: [{ id: 'b1', text: 'X' }], creates: [], deletes: ['b2'] }],
    [
      'equal paragraphs pair in order',
      stored('A', 'A'),
      ['A', 'A', 'A'],
      { updates: [], creates: [{ text: 'A', orderKey: keyBetween('M', null) }], deletes: [] },
    ],
    ['nothing changed', stored('A', 'B'), ['A', 'B'], { updates: [], creates: [], deletes: [] }],
    [
      'a first paragraph',
      [],
      ['A', 'B'],
      {
        updates: [],
        creates: [
          { text: 'A', orderKey: keyBetween(null, null) },
          { text: 'B', orderKey: keyBetween(keyBetween(null, null), null) },
        ],
        deletes: [],
      },
    ],
  ])('%s', (_name, before, after, expected) => {
    const { placed: _placed, ...writes } = diffParagraphs(before, after);
    expect(writes).toEqual({ ...expected, rekeys: [] });
  });

  it('keys a paragraph typed among unkeyed ones, and the unkeyed ones before it, so each keeps its place', () => {
    // b2 and b3 have no key: a kept copy whose original is gone, or pulled rows.
    const before: StoredParagraph[] = [
      { id: 'b1', text: 'A', orderKey: 'K' },
      { id: 'b2', text: 'B', orderKey: null },
      { id: 'b3', text: 'C', orderKey: null },
    ];
    const b2 = keyBetween('K', null);
    expect(diffParagraphs(before, ['A', 'B', 'N', 'C'])).toMatchObject({
      rekeys: [{ id: 'b2', orderKey: b2 }],
      creates: [{ text: 'N', orderKey: keyBetween(b2, null) }],
      updates: [],
    });
    // An edited paragraph before the new one takes its key with its text.
    expect(diffParagraphs(before, ['A', 'B2', 'N', 'C'])).toMatchObject({
      rekeys: [{ id: 'b2', orderKey: b2 }],
      updates: [{ id: 'b2', text: 'B2' }],
    });
    // Typed before the unkeyed run, only the new paragraph needs a key.
    expect(diffParagraphs(before, ['A', 'N', 'B', 'C'])).toMatchObject({ rekeys: [], creates: [{ text: 'N', orderKey: b2 }] });
  });

  it('yields writes that, applied, read back as the new texts in order', () => {
    const texts = fc.array(fc.constantFrom('A', 'B', 'C', ''), { maxLength: 8 });
    // Stored paragraphs keyed K, M, O, ... except a run at the end with no key, which sorts last by id.
    fc.assert(
      fc.property(texts, texts, fc.nat({ max: 8 }), (before, after, unkeyed) => {
        const rows = stored(...before).map((row, k) => (k >= before.length - unkeyed ? { ...row, orderKey: null } : row));
        const diff = diffParagraphs(rows, after);
        const updated = new Map(diff.updates.map((update) => [update.id, update.text]));
        const rekeyed = new Map(diff.rekeys.map((rekey) => [rekey.id, rekey.orderKey]));
        // New blocks have the newest ids, as new UUIDs do.
        const result = rows
          .filter((row) => !diff.deletes.includes(row.id))
          .map((row) => ({ key: rekeyed.get(row.id) ?? row.orderKey, id: row.id, text: updated.get(row.id) ?? row.text }))
          .concat(diff.creates.map((create, k) => ({ key: create.orderKey, id: `new${k}`, text: create.text })))
          .sort(compareByOrderKey((row) => row.key));
        expect(result.map((row) => row.text)).toEqual(after);
        // Each new text names the block that holds it, the creates in their order.
        let next = 0;
        expect(result.map((row) => row.id)).toEqual(diff.placed.map((id) => id ?? `new${next++}`));
        expect(diff.updates.every((update) => rows.find((row) => row.id === update.id)?.text !== update.text)).toBe(true);
        // Only blocks without a key are keyed again.
        expect(diff.rekeys.every((rekey) => rows.find((row) => row.id === rekey.id)?.orderKey === null)).toBe(true);
      }),
    );
  });

  // The length of a longest common subsequence, by the whole table.
  const lcsLength = (a: readonly string[], b: readonly string[]) => {
    const rows = Array.from({ length: a.length + 1 }, () => new Array<number>(b.length + 1).fill(0));
    for (let i = a.length - 1; i >= 0; i -= 1) {
      for (let j = b.length - 1; j >= 0; j -= 1) {
        rows[i]![j] = a[i] === b[j] ? rows[i + 1]![j + 1]! + 1 : Math.max(rows[i + 1]![j]!, rows[i]![j + 1]!);
      }
    }
    return rows[0]![0]!;
  };

  it('keeps the pairs the walk over the whole note makes, a longest common subsequence, and reads only the keys it names', () => {
    const texts = fc.array(fc.constantFrom('A', 'B', 'C', ''), { maxLength: 12 });
    fc.assert(
      fc.property(texts, texts, (before, after) => {
        const runs = unchangedRuns(before, after);
        const walked: [number, number][] = [];
        walkCommonSubsequence(before, after, (step, i, j) => {
          if (step === 'same') walked.push([i, j]);
        });
        expect(runs.flatMap((run) => Array.from({ length: run.length }, (_, k) => [run.stored + k, run.text + k]))).toEqual(walked);
        let kept = 0;
        let storedAt = 0;
        let textAt = 0;
        for (const run of runs) {
          expect(run.length).toBeGreaterThan(0);
          expect(run.stored).toBeGreaterThanOrEqual(storedAt);
          expect(run.text).toBeGreaterThanOrEqual(textAt);
          expect(before.slice(run.stored, run.stored + run.length)).toEqual(after.slice(run.text, run.text + run.length));
          storedAt = run.stored + run.length;
          textAt = run.text + run.length;
          kept += run.length;
        }
        expect(kept).toBe(lcsLength(before, after));
        const asked = new Set<number>();
        const ids = before.map((_, k) => `b${k}`);
        diffFromRuns(ids, (index) => (asked.add(index), `k${index}`), after, runs);
        expect(keyedPlaces(before.length, after, runs)).toEqual(asked);
      }),
    );
  });
});
