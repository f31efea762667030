// @vitest-environment jsdom
// A drag's reading against the real host commands: taken once, for its own task, and thrown away
// when another drag started or the data changed (a new reload token).
import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import { createTask } from '../tasks/model/taskRepository';
import { usePlacementReadAhead } from './usePlacementReadAhead';

const seeded = seededDatabasePerFile();

describe('a drag read ahead', () => {
  it('is taken once, for its task, while no other drag started and the reload token stands', async () => {
    const { adapter: base, work } = seeded();
    const ids: string[] = [];
    for (const title of ['one', 'two']) {
      const taskId = newUuidV7();
      await createTask(base, { taskId, opId: newUuidV7(), workspaceId: work, fields: { title } });
      ids.push(taskId);
    }
    const [one, two] = ids as [string, string];
    let answered = 0;
    const adapter: DatabaseAdapter = {
      ...base,
      select: async (sql, params) => {
        const rows = await base.select(sql, params);
        answered += 1;
        return rows;
      },
    };
    const view = renderHook(({ token }) => usePlacementReadAhead(adapter, token), { initialProps: { token: 1 } });
    const hook = () => view.result.current;
    // A drag starts; its reading is done once its reads are answered.
    const drag = async (...taskIds: string[]) => {
      const before = answered;
      for (const taskId of taskIds) hook().start(taskId);
      await waitFor(() => expect(answered - before).toBeGreaterThanOrEqual(2 * taskIds.length));
      await act(async () => {});
    };

    await drag(one);
    expect(hook().take(two)).toBeNull();
    await drag(one);
    expect(hook().take(one)?.taskId).toBe(one);
    expect(hook().take(one)).toBeNull();

    await drag(one, two);
    expect(hook().take(one)).toBeNull();
    await drag(two);
    view.rerender({ token: 2 });
    expect(hook().take(two)).toBeNull();
  });
});
