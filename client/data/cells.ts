// Reading the cells of a query's rows.
import type { SqlCell } from './adapter';

/** A text cell, or null for NULL (and for a column the row does not have). */
export function textOrNull(cell: SqlCell | undefined): string | null {
  return cell === null || cell === undefined ? null : String(cell);
}

/**
 * A NOT NULL text cell. A cell that arrives without a value (a BLOB: the host sends its bytes as
 * no value, and the phone's plugin as an object) reads as the empty text, never as "null".
 */
export function textOf(cell: SqlCell | undefined): string {
  return typeof cell === 'string' ? cell : typeof cell === 'number' ? String(cell) : '';
}
