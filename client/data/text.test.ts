import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { isNormalizedText, normalizeChar, normalizeFields, normalizeRecordValues, normalizeText, cutText } from './text';

describe('normalizeText', () => {
  it.each<[string, string, string]>([
    ['the Arabic word for book', '\u0643\u062a\u0627\u0628\u064a', '\u06a9\u062a\u0627\u0628\u06cc'],
    ['alef maksura becomes Farsi yeh', '\u0645\u0648\u0633\u0649', '\u0645\u0648\u0633\u06cc'],
    ['teh marbuta and heh with yeh above become heh', '\u0645\u062f\u0631\u0633\u0629 \u06c0', '\u0645\u062f\u0631\u0633\u0647 \u0647'],
    ['extended Arabic-Indic digits', '\u06f1\u06f4\u06f0\u06f3', '1403'],
    ['Arabic-Indic digits', '\u0661\u0662', '12'],
    ['every digit of both sets', '\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669\u06f0\u06f5\u06f9', '0123456789059'],
    ['Latin, punctuation and emoji pass', 'Plan: 3 tasks, 2 notes! 🗓️👍🏽', 'Plan: 3 tasks, 2 notes! 🗓️👍🏽'],
    [
      'Persian text is already canonical',
      '\u06a9\u062a\u0627\u0628 \u06cc\u06a9 \u0647\u0641\u062a\u0647',
      '\u06a9\u062a\u0627\u0628 \u06cc\u06a9 \u0647\u0641\u062a\u0647',
    ],
    ['neighbours of the mapped letters stay', '\u0642\u0644\u0648\u064b\u066a\u06cd', '\u0642\u0644\u0648\u064b\u066a\u06cd'],
    ['the empty text', '', ''],
  ])('%s', (_name, input, expected) => {
    expect(normalizeText(input)).toBe(expected);
    expect(isNormalizedText(expected)).toBe(true);
    expect(isNormalizedText(input)).toBe(input === expected);
  });

  it('is idempotent and keeps the length in code points', () => {
    const mixed = fc.string({
      unit: fc.oneof(
        fc.constantFrom('\u064a', '\u0649', '\u0643', '\u0629', '\u06c0', '\u0665', '\u06f7', '\u06cc', 'a', ' '),
        fc.integer({ min: 0x0600, max: 0x06ff }).map((code) => String.fromCodePoint(code)),
        fc.string({ unit: 'binary', minLength: 1, maxLength: 1 }),
      ),
    });
    fc.assert(
      fc.property(mixed, (text) => {
        const once = normalizeText(text);
        expect(normalizeText(once)).toBe(once);
        expect(isNormalizedText(once)).toBe(true);
        expect([...once].length).toBe([...text].length);
      }),
    );
  });

  it('maps one character at a time and leaves characters outside the map alone', () => {
    expect(normalizeChar('\u064a')).toBe('\u06cc');
    expect(normalizeChar('\u06f9')).toBe('9');
    expect(normalizeChar('𝟙')).toBe('𝟙');
  });
});

describe('normalizing records', () => {
  it('normalises only the listed fields that hold text', () => {
    const record = { name: '\u0643\u062a\u0627\u0628', description: null, notes: '\u0643', count: 3 };
    const result = normalizeFields(record, ['name', 'description', 'count', 'missing']);
    expect(result).toEqual({ name: '\u06a9\u062a\u0627\u0628', description: null, notes: '\u0643', count: 3 });
    expect(record.name).toBe('\u0643\u062a\u0627\u0628');
    expect(result).not.toBe(record);
  });

  it('normalises every text value and keeps nulls', () => {
    const record = { title: '\u06f2 \u0643', body: null };
    expect(normalizeRecordValues(record)).toEqual({ title: '2 \u06a9', body: null });
    expect(record.title).toBe('\u06f2 \u0643');
  });
});

// A high surrogate not followed by a low one, or a low one not after a high one.
const kLoneSurrogate = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;

describe('cutting text', () => {
  it.each([
    { name: 'a short text stays whole', text: 'abc', length: 5, cut: 'abc' },
    { name: 'a long text is cut to the length', text: 'abcdef', length: 4, cut: 'abcd' },
    { name: 'a pair that the length would split is left out whole', text: `${'x'.repeat(119)}😀`, length: 120, cut: 'x'.repeat(119) },
    { name: 'a pair that ends at the length is kept', text: `${'x'.repeat(118)}😀y`, length: 120, cut: `${'x'.repeat(118)}😀` },
    { name: 'Persian letters are single units', text: 'سلام دنیا', length: 4, cut: 'سلام' },
  ])('$name', ({ text, length, cut }) => {
    expect(cutText(text, length)).toBe(cut);
    expect(cutText(text, length)).not.toMatch(kLoneSurrogate);
  });
});
