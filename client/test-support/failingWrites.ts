// Test support: an adapter that lets the n-th batch write fail before it
// reaches the database, to break a sequence of writes in the middle (and a chosen read).
import type { DatabaseAdapter, SqlStatement } from '../data/adapter';

export interface FailingWritesAdapter extends DatabaseAdapter {
  /** Batches that reached the wrapper so far, the failed ones included. */
  readonly writeCount: number;
  /** Fails the n-th batch from now (1 = the next one); 0 disarms. */
  failWrite(n: number, error?: unknown): void;
  /** Fails the next batch holding a statement whose text contains `fragment`. */
  failWriteHolding(fragment: string, error?: unknown): void;
  /** Fails the next read whose text contains `fragment`. */
  failReadHolding(fragment: string, error?: unknown): void;
}

/**
 * Wraps an adapter so that its `failAt`-th `writeAtomic` (counting from 1)
 * rejects with `error` (a plain text unless a test gives the host's rejection).
 * Reads and the other batches pass through unchanged.
 */
export function failingNthWrite(
  inner: DatabaseAdapter,
  failAt = 0,
  error: unknown = 'database is locked',
): FailingWritesAdapter {
  let count = 0;
  let target = failAt;
  let text = error;
  let fragment: string | null = null;
  let readFragment: string | null = null;
  let readError: unknown = error;
  return {
    get writeCount() {
      return count;
    },
    failWrite(n: number, nextError = error) {
      target = n > 0 ? count + n : 0;
      text = nextError;
    },
    failWriteHolding(nextFragment: string, nextError = error) {
      fragment = nextFragment;
      text = nextError;
    },
    failReadHolding(nextFragment: string, nextError = error) {
      readFragment = nextFragment;
      readError = nextError;
    },
    open: () => inner.open(),
    execute: (sql, params) => inner.execute(sql, params),
    select: async (sql, params) => {
      if (readFragment !== null && sql.includes(readFragment)) {
        readFragment = null;
        throw readError;
      }
      return inner.select(sql, params);
    },
    writeAtomic: async (statements: readonly SqlStatement[]) => {
      count += 1;
      if (count === target) throw text;
      if (fragment !== null && statements.some((statement) => statement.sql.includes(fragment as string))) {
        fragment = null;
        throw text;
      }
      await inner.writeAtomic(statements);
    },
  };
}
