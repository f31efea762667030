// The checklist read that opening a task starts and waits a moment for: taken once by the section
// of that task under the same reload token and database, never by another.
import { describe, expect, it, vi } from 'vitest';
import { seededDatabasePerFile } from '../../test-support/seededDatabase';
import { newUuidV7 } from '../../data/uuid';
import type { DatabaseAdapter } from '../../data/adapter';
import { createTask } from './taskRepository';
import { createChecklistItem } from './checklistRepository';
import { checklistReadAhead, readChecklistAhead, releaseChecklistReadAhead } from './checklistReadAhead';

const seeded = seededDatabasePerFile();
const adapter = () => seeded().adapter;

async function taskWithSteps(...steps: string[]): Promise<string> {
  const taskId = newUuidV7();
  await createTask(adapter(), { taskId, opId: newUuidV7(), workspaceId: seeded().work, fields: { title: 'Trip' } });
  for (const step of steps) await createChecklistItem(adapter(), taskId, step);
  return taskId;
}

describe('the checklist read ahead of the editor', () => {
  it('holds the steps for that task, token and database until a section takes it', async () => {
    const taskId = await taskWithSteps('Pack', 'Go');
    void readChecklistAhead(adapter(), taskId, 3);
    const other: DatabaseAdapter = { ...adapter(), select: vi.fn() };
    expect(checklistReadAhead(adapter(), taskId, 4)).toBeNull();
    expect(checklistReadAhead(adapter(), newUuidV7(), 3)).toBeNull();
    expect(checklistReadAhead(other, taskId, 3)).toBeNull();
    const held = checklistReadAhead(adapter(), taskId, 3)!;
    expect(held.arrived()).toBeNull();
    expect((await held.answer).map((item) => item.text)).toEqual(['Pack', 'Go']);
    expect(held.arrived()).toBe(await held.answer);
    releaseChecklistReadAhead(held);
    expect(checklistReadAhead(adapter(), taskId, 3)).toBeNull();
  });

  it('keeps only the latest opening, and drops a read that failed', async () => {
    const [first, second] = [await taskWithSteps('A'), await taskWithSteps('B')];
    void readChecklistAhead(adapter(), first, 1);
    void readChecklistAhead(adapter(), second, 1);
    expect(checklistReadAhead(adapter(), first, 1)).toBeNull();
    expect(checklistReadAhead(adapter(), second, 1)).not.toBeNull();
    const failing = { ...adapter(), select: () => Promise.reject(new Error('disk')) } as unknown as DatabaseAdapter;
    void readChecklistAhead(failing, first, 1);
    const held = checklistReadAhead(failing, first, 1)!;
    await expect(held.answer).rejects.toThrow('disk');
    expect(checklistReadAhead(failing, first, 1)).toBeNull();
  });

  it('lets the opening go on once the steps are in, or after a moment without them', async () => {
    const taskId = await taskWithSteps('Pack');
    await readChecklistAhead(adapter(), taskId, 1);
    expect(
      checklistReadAhead(adapter(), taskId, 1)!
        .arrived()
        ?.map((item) => item.text),
    ).toEqual(['Pack']);
    vi.useFakeTimers();
    try {
      const stuck = { ...adapter(), select: () => new Promise<never>(() => {}) } as unknown as DatabaseAdapter;
      let waited = false;
      void readChecklistAhead(stuck, taskId, 1).then(() => (waited = true));
      await vi.advanceTimersByTimeAsync(100);
      expect(waited).toBe(false);
      await vi.advanceTimersByTimeAsync(100);
      expect(waited).toBe(true);
      expect(checklistReadAhead(stuck, taskId, 1)!.arrived()).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});
