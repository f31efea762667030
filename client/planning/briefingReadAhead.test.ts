// The briefing's tasks read at start serve the Today pane's first load only: under the data token
// it was read with, once.
import { expect, it } from 'vitest';
import type { DatabaseAdapter, SqlRow } from '../data/adapter';
import { arrivedBriefingTasks, prefetchBriefingTasks, readBriefingTasks } from './briefingReadAhead';

function countingDatabase(): { adapter: DatabaseAdapter; reads: () => number } {
  let reads = 0;
  const adapter: DatabaseAdapter = {
    open: async () => undefined,
    execute: async () => undefined,
    writeAtomic: async () => undefined,
    select: async (): Promise<SqlRow[]> => {
      reads += 1;
      return [];
    },
  };
  return { adapter, reads: () => reads };
}

it.each([
  { load: 'under the same token, then again', tokens: [0, 0], reads: 2 },
  { load: 'under a newer token', tokens: [1], reads: 2 },
])('a load $load reads for itself after the first', async ({ tokens, reads }) => {
  const { adapter, reads: count } = countingDatabase();
  prefetchBriefingTasks(adapter, 0);
  for (const token of tokens) await readBriefingTasks(adapter, token);
  expect(count()).toBe(reads);
});

it('hands the first draw an answer only once it arrived, and only under its token', async () => {
  const { adapter, reads } = countingDatabase();
  prefetchBriefingTasks(adapter, 0);
  expect(arrivedBriefingTasks(adapter, 0)).toBeNull();
  await new Promise((settled) => setTimeout(settled, 0));
  expect(arrivedBriefingTasks(adapter, 0)).toEqual([]);
  expect(arrivedBriefingTasks(adapter, 1)).toBeNull();
  // Looking does not take it: the pane's draws under that token see the same answer.
  expect(arrivedBriefingTasks(adapter, 0)).toEqual([]);
  expect(reads()).toBe(1);
});
