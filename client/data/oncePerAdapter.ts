// Work a database needs done once, however many callers ask for it: the schema,
// the seeds, the clock. The run is kept for the life of the page; a failed one
// is let go so the next call starts afresh.
import type { DatabaseAdapter } from './adapter';

/**
 * `work` run at most once per adapter: later callers share the first run until it fails. Extra
 * arguments (an injected clock) are the first caller's.
 */
export function oncePerAdapter<T, A extends unknown[] = []>(
  work: (adapter: DatabaseAdapter, ...args: A) => Promise<T>,
): (adapter: DatabaseAdapter, ...args: A) => Promise<T> {
  const runs = new WeakMap<DatabaseAdapter, Promise<T>>();
  return (adapter, ...args) => {
    const held = runs.get(adapter);
    if (held) return held;
    const run = work(adapter, ...args);
    runs.set(adapter, run);
    run.catch(() => {
      if (runs.get(adapter) === run) runs.delete(adapter);
    });
    return run;
  };
}
