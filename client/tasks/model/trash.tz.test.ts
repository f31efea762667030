// The trash window is 30 days of elapsed time, the shown day the device's local one.
import { describe, expect, it } from 'vitest';
import { newUuidV7 } from '../../data/uuid';
import { seededDatabasePerFile } from '../../test-support/seededDatabase';
import { formatDeletedDay } from '../screens/TrashPage';
import { createTask, listRecentlyDeletedTasks, softDeleteTask } from './taskRepository';
import { TASK_TRASH_WINDOW_MS } from './taskModel';

const seeded = seededDatabasePerFile();
const minute = 60_000;
// Local noon ten days after the change to summer time where the zone has one.
const now = new Date(2025, 2, 19, 12, 0);

async function deletedAt(title: string, at: Date): Promise<void> {
  const taskId = newUuidV7();
  const ref = { id: taskId, workspaceId: seeded().work };
  await createTask(seeded().adapter, { taskId, opId: newUuidV7(), workspaceId: ref.workspaceId, fields: { title } });
  await softDeleteTask(seeded().adapter, ref, at.toISOString());
}

describe('the trash in this zone', () => {
  it('offers what was deleted less than 30 days of elapsed time ago, across a clock change', async () => {
    await deletedAt('exactly 30 days', new Date(now.getTime() - TASK_TRASH_WINDOW_MS));
    await deletedAt('a minute less', new Date(now.getTime() - TASK_TRASH_WINDOW_MS + minute));
    await deletedAt('an hour ago', new Date(now.getTime() - 60 * minute));
    const titles = (await listRecentlyDeletedTasks(seeded().adapter, 'all', now)).map((task) => task.title);
    expect(titles).toEqual(['an hour ago', 'a minute less']);
  });

  it.each([
    { name: 'late in the evening', at: new Date(2025, 2, 20, 23, 45), en: 'Mar 20, 2025', fa: '30 اسفند 1403' },
    { name: 'just after midnight', at: new Date(2025, 2, 21, 0, 10), en: 'Mar 21, 2025', fa: '1 فروردین 1404' },
  ])('shows the local day of a deletion $name', ({ at, en, fa }) => {
    expect(formatDeletedDay(at.toISOString(), 'en')).toBe(en);
    expect(formatDeletedDay(at.toISOString(), 'fa')).toBe(fa);
  });
});
