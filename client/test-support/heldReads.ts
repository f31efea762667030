// Test support: an adapter that holds chosen reads back after the database answered them, so a
// test can hand their answers to the page at the moment it picks (beside a key, say).
import type { DatabaseAdapter } from '../data/adapter';

export interface HeldReadsAdapter extends DatabaseAdapter {
  /** From now on, reads whose text contains one of `fragments` wait for `release`. */
  hold(...fragments: string[]): void;
  /** How many held reads have their answer and wait. */
  readonly waiting: number;
  /** Lets every held read answer; later reads pass through. */
  release(): void;
}

export function heldReads(inner: DatabaseAdapter): HeldReadsAdapter {
  let held: string[] = [];
  let waiting = 0;
  let gate: Promise<void> = Promise.resolve();
  let open = () => {};
  return {
    ...inner,
    open: () => inner.open(),
    execute: (sql, params) => inner.execute(sql, params),
    writeAtomic: (statements) => inner.writeAtomic(statements),
    select: async (sql, params) => {
      const rows = await inner.select(sql, params);
      if (held.some((fragment) => sql.includes(fragment))) {
        waiting += 1;
        await gate;
      }
      return rows;
    },
    hold(...fragments) {
      held = fragments;
      gate = new Promise((resolve) => (open = resolve));
    },
    get waiting() {
      return waiting;
    },
    release() {
      held = [];
      waiting = 0;
      open();
    },
  };
}
