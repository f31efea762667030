// Make task from the night review over the real host commands: one new-task
// page at a time, and a page closed without a task refuses its promise.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { openTestDatabase, type TestDatabase } from '../test-support/testDatabase';
import type { NewTaskRequest } from './route';
import { taskMaking, type PendingMake } from './makeTasks';

let db: TestDatabase;
beforeEach(async () => {
  db = await openTestDatabase();
});
afterEach(async () => {
  await db.close();
});

function maker() {
  const opened: NewTaskRequest[] = [];
  const pending: PendingMake = { current: null };
  const making = taskMaking(
    db.adapter,
    'w-default',
    (request) => opened.push(request),
    () => undefined,
    pending,
  );
  const item = (id: string) => ({ id, text: `item ${id}`, owner: null, dueDate: null });
  return { opened, pending, making, item };
}

async function until(check: () => boolean) {
  while (!check()) await new Promise((resolve) => setImmediate(resolve));
}

describe('make task from an action item', () => {
  it('refuses the waiting one when a second opens, and the second still waits for its page', async () => {
    const { opened, pending, making, item } = maker();
    const first = making.makeActionItemTask(item('a'), 'n-none');
    await until(() => opened.length === 1);
    const second = making.makeActionItemTask(item('b'), 'n-none');
    await expect(first).rejects.toThrow('another Make task replaced this one');
    await until(() => opened.length === 2);
    expect(opened[1]?.prefill).toMatchObject({ title: 'item b' });
    expect(opened[1]?.workspaceId).toBe('w-default');
    // The shell closes the replaced page after the second opens: the first stays refused as it was.
    opened[0]?.onClosed?.();
    opened[1]?.onClosed?.();
    await expect(second).rejects.toThrow('the new-task page closed without a task');
    expect(pending.current).toBeNull();
  });

  it('fails without a workspace before any page opens', async () => {
    const opened: NewTaskRequest[] = [];
    const making = taskMaking(
      db.adapter,
      null,
      (request) => opened.push(request),
      () => undefined,
      { current: null },
    );
    await expect(making.makeActionItemTask({ id: 'a', text: 'a', owner: null, dueDate: null }, 'n-none')).rejects.toThrow(
      'no workspace to make the task in',
    );
    expect(opened).toHaveLength(0);
  });
});
