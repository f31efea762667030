// Fractional ordering keys for hand-ordered lists. A key is read as a base-62
// fraction 0.d1d2d3...; the digits are in ASCII order, so keys compare as text
// and a move gives only the moved row a new key.

export type OrderKey = string;

export const ORDER_KEY_DIGITS = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
export const ORDER_KEY_MIDDLE = 'V';

const kBase = ORDER_KEY_DIGITS.length;
const kValidKey = /^[0-9A-Za-z]+$/;

function digitValue(char: string | undefined): number {
  return char === undefined ? 0 : ORDER_KEY_DIGITS.indexOf(char);
}

function digit(value: number): string {
  return ORDER_KEY_DIGITS.charAt(value);
}

function isAcceptable(key: string | null): boolean {
  return key === null || kValidKey.test(key);
}

/** The digit-wise midpoint of a (possibly empty) and b (null = open end), or
 *  null when there is no room between them. */
export function midpointKey(a: string, b: string | null): string | null {
  if (b !== null) {
    // Past the end of a, a reads as "0".
    let n = 0;
    while (n < b.length && (a.charAt(n) || '0') === b.charAt(n)) n += 1;
    if (n > 0) {
      const rest = midpointKey(a.slice(n), b.slice(n));
      return rest === null ? null : b.slice(0, n) + rest;
    }
    if (b.length === 0) return null;
  }
  const lo = a.length > 0 ? digitValue(a.charAt(0)) : 0;
  const hi = b === null ? kBase : digitValue(b.charAt(0));
  if (hi - lo > 1) return digit(Math.floor((lo + hi) / 2));
  if (b !== null && b.length > 1) return b.charAt(0);
  const rest = midpointKey(a.slice(1), null);
  return rest === null ? null : digit(lo) + rest;
}

/** A key strictly between a and b (null = open end) when one exists; for
 *  out-of-order or invalid bounds a key that sorts just after a. */
export function keyBetween(a: OrderKey | null, b: OrderKey | null): OrderKey {
  if (isAcceptable(a) && isAcceptable(b) && (a === null || b === null || a < b)) {
    const mid = midpointKey(a ?? '', b);
    if (mid !== null) return mid;
  }
  if (a === null) return b === null || b === '' || b > ORDER_KEY_MIDDLE ? ORDER_KEY_MIDDLE : b;
  return a + ORDER_KEY_MIDDLE;
}

export interface RekeyedRow<Row> {
  readonly row: Row;
  readonly key: OrderKey;
}

export interface RekeyResult<Row> {
  /** Keys to write first, in this order; a row listed twice takes its later key. */
  readonly preceding: RekeyedRow<Row>[];
  /** The key of the inserted or moved item. */
  readonly key: OrderKey;
}

/**
 * The key for an item inserted before rows[index], repairing the rows above it
 * that lack a key or are out of order. Rows before `start` are neither
 * re-keyed nor used as a bound (pinned rows at the top of a list).
 */
export function rekeyForInsert<Row>(
  rows: readonly Row[],
  index: number,
  keyOf: (row: Row) => OrderKey | null,
  start = 0,
): RekeyResult<Row> {
  const at = (position: number): Row => rows[position] as Row;
  const preceding: RekeyedRow<Row>[] = [];
  // Rows keyed by the first repair are read with their new keys by the
  // second; read as given, they would stop its walk and be left above it
  // out of order.
  const assigned = new Map<number, OrderKey>();
  const keyAt = (position: number): OrderKey | null => assigned.get(position) ?? keyOf(at(position));
  const assign = (position: number, key: OrderKey): void => {
    assigned.set(position, key);
    preceding.push({ row: at(position), key });
  };
  let lower = index > start ? keyAt(index - 1) : null;

  if (index > start && lower === null) {
    let top = index - 1;
    while (top > start && keyAt(top - 1) === null) top -= 1;
    lower = top > start ? keyAt(top - 1) : null;
    for (let p = top; p < index; p += 1) {
      lower = keyBetween(lower, null);
      assign(p, lower);
    }
  }

  const upper = index < rows.length ? keyAt(index) : null;

  if (lower !== null && upper !== null && lower >= upper) {
    let s = index - 1;
    while (s > start) {
      const above = keyAt(s - 1);
      if (above === null || above < upper) break;
      s -= 1;
    }
    lower = s > start ? keyAt(s - 1) : null;
    for (let p = s; p < index; p += 1) {
      lower = keyBetween(lower, upper);
      assign(p, lower);
    }
  }

  return { preceding, key: keyBetween(lower, upper) };
}

/** In-memory order equal to the SQL rule ORDER BY (key IS NULL), key, id. */
export function compareByOrderKey<Row extends { readonly id: string }>(
  keyOf: (row: Row) => OrderKey | null,
): (x: Row, y: Row) => number {
  return (x, y) => {
    const kx = keyOf(x);
    const ky = keyOf(y);
    if (kx === ky) {
      if (x.id === y.id) return 0;
      return x.id < y.id ? -1 : 1;
    }
    if (kx === null) return 1;
    if (ky === null || kx < ky) return -1;
    return 1;
  };
}
