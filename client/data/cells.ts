// Reading the cells of a query's rows.
import type { SqlCell } from './adapter';

/** A text cell, or null for NULL (and for a column the row does not have). */
export function textOrNull(cell: SqlCell | undefined): string | null {
  return cell === null || cell === undefined ? null : String(cell);
}

/**
 * A text cell, or the empty text for NULL, a column the row does not have, or a BLOB (the host
 * sends its bytes as no value, the phone's plugin as an object): never the word "null".
 */
export function textOrEmpty(cell: SqlCell | undefined): string {
  return typeof cell === 'string' ? cell : typeof cell === 'number' ? String(cell) : '';
}
