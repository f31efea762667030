import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { ORDER_KEY_DIGITS, compareByOrderKey, keyBetween, rekeyForInsert, type OrderKey } from './orderKey';
import { bridgeDatabases } from '../test-support/bridgeDatabases';

interface Row {
  readonly id: string;
  readonly key: OrderKey | null;
}

const keyOf = (row: Row): OrderKey | null => row.key;
const rowsWith = (keys: (OrderKey | null)[]): Row[] => keys.map((key, i) => ({ id: `r${i}`, key }));

const validKey = fc.array(fc.constantFrom(...ORDER_KEY_DIGITS), { minLength: 1, maxLength: 8 }).map((digits) => digits.join(''));
const openOrKey = fc.option(validKey, { nil: null });

describe('keyBetween', () => {
  it.each<[OrderKey | null, OrderKey | null, OrderKey, string]>([
    [null, null, 'V', 'an empty list starts in the middle'],
    ['V', null, 'k', 'append after the middle'],
    ['k', null, 's', 'append again'],
    ['z', null, 'zV', 'append after the last digit grows the key'],
    [null, 'V', 'F', 'prepend before the middle'],
    [null, '1', '0V', 'prepend before the smallest single digit'],
    ['C', 'D', 'CV', 'neighbouring digits'],
    ['C', 'C5', 'C2', 'a prefix of the upper bound'],
    ['C', 'C1', 'C0V', 'a prefix with almost no room'],
    ['C', 'C0', 'CV', 'no room: returns the lower bound extended'],
    [null, '0', '0', 'no room below "0": returns the bound'],
    ['D', 'C', 'DV', 'out of order'],
    ['C', 'C', 'CV', 'equal bounds'],
    ['C-', null, 'C-V', 'a lower bound outside the digits is extended'],
    ['a b', 'c', 'a bV', 'a lower bound with a space is extended'],
    [null, '00', '00', 'no room below "00"'],
  ])('(%s, %s) gives %s: %s', (a, b, expected) => {
    expect(keyBetween(a, b)).toBe(expected);
  });

  it('keeps repeated appends short, one digit more about every six', () => {
    const keys: OrderKey[] = [];
    let last: OrderKey = 'V';
    for (let i = 0; i < 8; i += 1) keys.push((last = keyBetween(last, null)));
    expect(keys).toEqual(['k', 's', 'w', 'y', 'z', 'zV', 'zk', 'zs']);
  });

  it('keeps repeated inserts before the first key short', () => {
    const keys: OrderKey[] = [];
    let first: OrderKey = 'V';
    for (let i = 0; i < 6; i += 1) keys.push((first = keyBetween(null, first)));
    expect(keys).toEqual(['F', '7', '3', '1', '0V', '0F']);
  });

  it('returns a valid key strictly between two ordered valid keys, never ending in "0"', () => {
    fc.assert(
      fc.property(openOrKey, openOrKey, (x, y) => {
        const [a, b] = x !== null && y !== null && y < x ? [y, x] : [x, y];
        fc.pre(a === null || b === null || a < b);
        // No key lies between a and a followed only by zeros.
        fc.pre(!(a !== null && b !== null && /^0*$/.test(b.slice(a.length)) && b.startsWith(a)));
        fc.pre(!(a === null && b !== null && /^0+$/.test(b)));
        const key = keyBetween(a, b);
        expect(key).toMatch(/^[0-9A-Za-z]+$/);
        expect(key.endsWith('0')).toBe(false);
        if (a !== null) expect(key > a).toBe(true);
        if (b !== null) expect(key < b).toBe(true);
      }),
      { numRuns: 2000 },
    );
  });

  it('keeps a list in order when items are inserted at random places', () => {
    fc.assert(
      fc.property(fc.array(fc.nat(), { minLength: 1, maxLength: 60 }), (positions) => {
        const keys: OrderKey[] = [];
        for (const position of positions) {
          const index = position % (keys.length + 1);
          keys.splice(index, 0, keyBetween(keys[index - 1] ?? null, keys[index] ?? null));
        }
        expect([...keys].sort()).toEqual(keys);
        expect(new Set(keys).size).toBe(keys.length);
      }),
    );
  });
});

describe('rekeyForInsert', () => {
  const keysOf = (result: { preceding: { row: Row; key: OrderKey }[]; key: OrderKey }) => ({
    preceding: result.preceding.map(({ row, key }) => [row.id, key]),
    key: result.key,
  });

  it.each<[string, (OrderKey | null)[], number, number, [string, OrderKey][], OrderKey]>([
    ['between two keyed rows', ['C', 'D', 'E'], 1, 0, [], 'CV'],
    [
      'appending after keyless rows keys them first',
      ['C', null, null],
      3,
      0,
      [
        ['r1', 'b'],
        ['r2', 'n'],
      ],
      't',
    ],
    [
      'out-of-order rows above are re-keyed',
      ['C', 'D', 'B'],
      2,
      0,
      [
        ['r0', '5'],
        ['r1', '8'],
      ],
      '9',
    ],
    [
      'a row above with the same key as the row below is re-keyed too',
      ['B', 'C', 'B'],
      2,
      0,
      [
        ['r0', '5'],
        ['r1', '8'],
      ],
      '9',
    ],
    [
      'keyless rows above a low key are keyed, then moved below it',
      [null, null, '8'],
      2,
      0,
      [
        ['r0', 'V'],
        ['r1', 'k'],
        ['r0', '4'],
        ['r1', '6'],
      ],
      '7',
    ],
    ['appending to a keyed list', ['C', 'D'], 2, 0, [], 'b'],
    ['inserting at the top', ['C', 'D'], 0, 0, [], '6'],
    ['an empty list', [], 0, 0, [], 'V'],
    [
      'a list of keyless rows',
      [null, null],
      2,
      0,
      [
        ['r0', 'V'],
        ['r1', 'k'],
      ],
      's',
    ],
    ['rows above start are no bound', ['x', 'C', 'D'], 1, 1, [], '6'],
    [
      'keyless rows below start are keyed from start',
      ['x', null, null],
      3,
      1,
      [
        ['r1', 'V'],
        ['r2', 'k'],
      ],
      's',
    ],
    ['rows above start are never re-keyed when out of order', ['x', 'y', 'B'], 2, 1, [['r1', '5']], '8'],
  ])('%s', (_name, keys, index, start, preceding, key) => {
    const result = rekeyForInsert(rowsWith(keys), index, keyOf, start);
    expect(keysOf(result)).toEqual({ preceding, key });
  });

  // Keys that keyBetween makes never end in "0", so there is always room.
  const storedKey = validKey.filter((key) => !key.endsWith('0'));

  it('gives the repaired rows and the new item ascending keys between their neighbours', () => {
    fc.assert(
      fc.property(
        fc.array(fc.option(storedKey, { nil: null, freq: 3 }), { maxLength: 12 }),
        fc.nat(),
        fc.nat(),
        (keys, position, pinned) => {
          const rows = rowsWith(keys);
          const index = position % (rows.length + 1);
          const start = pinned % (index + 1);
          const result = rekeyForInsert(rows, index, keyOf, start);
          const written = new Map(result.preceding.map(({ row, key }) => [row.id, key]));
          const firstWritten = rows.findIndex((row) => written.has(row.id));
          expect(rows.slice(0, start).some((row) => written.has(row.id))).toBe(false);
          const from = firstWritten === -1 ? index : firstWritten;
          // Every row from the first re-keyed one down to the insertion point was re-keyed.
          for (let p = from; p < index; p += 1) expect(written.has(rows[p]?.id ?? '')).toBe(true);
          const lowerBound = from > start ? rows[from - 1]?.key : null;
          const upper = rows[index]?.key ?? null;
          const run = [
            ...(lowerBound ? [lowerBound] : []),
            ...rows.slice(from, index).map((row) => written.get(row.id) as string),
            result.key,
            ...(upper ? [upper] : []),
          ];
          for (let i = 1; i < run.length; i += 1) expect((run[i - 1] as string) < (run[i] as string)).toBe(true);
        },
      ),
      { numRuns: 2000 },
    );
  });
});

describe('compareByOrderKey', () => {
  const openDatabase = bridgeDatabases();

  it('puts keyed rows first in key order, ties by id, keyless rows last', () => {
    const rows: Row[] = [
      { id: '1', key: null },
      { id: '4', key: 'b' },
      { id: '3', key: 'a' },
      { id: '2', key: 'b' },
    ];
    const sorted = [...rows].sort(compareByOrderKey(keyOf));
    expect(sorted.map((row) => [row.key, row.id])).toEqual([
      ['a', '3'],
      ['b', '2'],
      ['b', '4'],
      [null, '1'],
    ]);
  });

  it('sorts rows exactly as the lists query them', async () => {
    const rows: Row[] = [
      { id: 'b', key: null },
      { id: 'a', key: null },
      { id: 'x', key: 'a' },
      { id: 'Y', key: 'a' },
      { id: 'd', key: 'B' },
      { id: 'e', key: 'a0' },
      { id: 'f', key: 'Z' },
      { id: 'g', key: '9' },
      { id: 'h', key: 'b' },
    ];
    const { adapter } = openDatabase();
    await adapter.execute('CREATE TABLE item (id TEXT PRIMARY KEY, order_key TEXT)');
    for (const row of rows) await adapter.execute('INSERT INTO item (id, order_key) VALUES (?, ?)', [row.id, row.key]);
    const queried = await adapter.select('SELECT id FROM item ORDER BY (order_key IS NULL), order_key, id');
    expect([...rows].sort(compareByOrderKey(keyOf)).map((row) => row.id)).toEqual(queried.map((row) => row.id));
  });

  it('is a consistent total order', () => {
    const row = fc.record({ id: fc.string({ maxLength: 3 }), key: fc.option(fc.constantFrom('a', 'b', 'B', 'a0'), { nil: null }) });
    const compare = compareByOrderKey(keyOf);
    fc.assert(
      fc.property(row, row, row, (x, y, z) => {
        expect(compare(x, y) + compare(y, x)).toBe(0);
        if (compare(x, y) <= 0 && compare(y, z) <= 0) expect(compare(x, z)).toBeLessThanOrEqual(0);
      }),
    );
  });
});
