// Work a database needs done once, however many callers ask for it: the schema,
// the seeds, the clock. The run is kept for the life of the page; a failed one
// is let go so the next call starts afresh.
import type { DatabaseAdapter } from './adapter';

/** `work` run at most once per adapter: later callers share the first run until it fails. */
export function oncePerAdapter<T>(work: (adapter: DatabaseAdapter) => Promise<T>): (adapter: DatabaseAdapter) => Promise<T> {
  const runs = new WeakMap<DatabaseAdapter, Promise<T>>();
  return (adapter) => {
    const held = runs.get(adapter);
    if (held) return held;
    const run = work(adapter);
    runs.set(adapter, run);
    run.catch(() => {
      if (runs.get(adapter) === run) runs.delete(adapter);
    });
    return run;
  };
}
