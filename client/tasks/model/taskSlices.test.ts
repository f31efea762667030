// The reads in slices behind a reload after a write, over the real host commands: they answer what
// one statement answers, a superseded one stops asking, and rows that did not change stay the same
// objects, down to the lanes and bands drawn from them.
import { describe, expect, it } from 'vitest';
import type { DatabaseAdapter, SqlParam } from '../../data/adapter';
import { readReply } from '../../host';
import { newUuidV7 } from '../../data/uuid';
import { keepingUnchanged, readInSlices, sameListOr, SupersededRead, type RunSignal, type SlicedQuery } from '../../data/slicedRead';
import { createProject, updateProject } from '../../projects/projectRepository';
import { seededDatabasePerFile } from '../../test-support/seededDatabase';
import { keptBands, keptLanes } from '../../planning/keptArrangement';
import { arrangeBands, arrangeLanes, BACKLOG_BANDS, BOARD_LANES } from './boardLanes';
import { planLaneAppend } from './placement';
import { createChecklistItem } from './checklistRepository';
import type { BoardTask, TaskStatus } from './taskModel';
import {
  backlogTaskSlices,
  boardProgressSlices,
  boardTaskSlices,
  createTask,
  listBacklogTasks,
  listBoardChecklistProgress,
  listBoardTasks,
  listLaneTail,
  listLaneTasks,
  listTasks,
  listWorkspaceTasks,
  moveTaskToLaneEnd,
  softDeleteTask,
  taskListSlices,
  updateTaskFields,
} from './taskRepository';

const seeded = seededDatabasePerFile();
const adapter = (): DatabaseAdapter => seeded().adapter;
const kToday = new Date().toISOString().slice(0, 10);
const kLive: RunSignal = { superseded: () => false };
// Small fixed slices, so that a few dozen rows take many of them; no frame to wait for.
const kSmall = { firstSpan: 5, minSpan: 5, maxSpan: 5, betweenSlices: async () => {} };
const kStatuses: readonly TaskStatus[] = ['backlog', 'todo', 'in_progress', 'done', 'blocked', 'follow_up'];

/** Tasks in both workspaces and all statuses; creation times out of rowid order; one deleted, one in an archived project. */
async function seedTasks(count: number): Promise<string[]> {
  const archived = newUuidV7();
  await createProject(adapter(), { id: archived, workspaceId: seeded().work, name: 'Old', color: '#4F46A5', createdAt: kToday });
  await updateProject(adapter(), { id: archived, workspaceId: seeded().work }, { status: 'archived' });
  const ids: string[] = [];
  for (let i = 0; i < count; i++) {
    const taskId = newUuidV7();
    const workspaceId = i % 3 === 0 ? seeded().home : seeded().work;
    const fields = { title: `Task ${i}`, priority: i % 5 === 4 ? null : `P${(i % 4) + 1}`, ...(i === 7 ? { project_id: archived } : {}) };
    await createTask(adapter(), { taskId, opId: newUuidV7(), workspaceId, fields });
    // Fixture columns as the board and another device left them: a lane, a key, a creation time.
    const fixture: [string, SqlParam][] = [
      ['status', kStatuses[i % kStatuses.length]!],
      ['board_order', i % 11 === 0 ? null : `a${String((i * 7) % count).padStart(3, '0')}`],
      ['created_at', `2025-0${1 + (i % 9)}-1${i % 10}T10:00:00.000Z`],
      ['completed_at', new Date().toISOString()],
      ['resurface_date', i % 4 === 1 ? kToday : '2999-01-01'],
    ];
    for (const [column, value] of fixture) await adapter().execute(`UPDATE task SET ${column} = ? WHERE id = ?`, [value, taskId]);
    ids.push(taskId);
  }
  await softDeleteTask(adapter(), { id: ids[3]!, workspaceId: seeded().work });
  return ids;
}

const ids = (rows: readonly { id: string }[]) => rows.map((row) => row.id);
const laneIds = (lanes: Readonly<Record<string, readonly BoardTask[]>>) =>
  Object.fromEntries(Object.entries(lanes).map(([lane, tasks]) => [lane, ids(tasks)]));

/** Counts the host calls a read makes. */
function counted(): { adapter: DatabaseAdapter; calls: () => number } {
  let calls = 0;
  const inner = adapter();
  return {
    adapter: { ...inner, select: (sql, params) => ((calls += 1), inner.select(sql, params)) },
    calls: () => calls,
  };
}

describe('a read in slices', () => {
  it('answers the rows and order of one statement', async () => {
    await seedTasks(40);
    const cases: [string, () => Promise<{ id: string }[]>, SlicedQuery<{ id: string }>][] = [
      ['every task', () => listTasks(adapter()), taskListSlices('all')],
      ['one workspace', () => listWorkspaceTasks(adapter(), seeded().work), taskListSlices(seeded().work)],
    ];
    for (const [what, whole, sliced] of cases) {
      expect(ids(await readInSlices(adapter(), sliced, kLive, kSmall)), what).toEqual(ids(await whole()));
    }
    // The board and the backlog come in rowid order; their lanes and bands are those of one statement.
    const board = await readInSlices(adapter(), boardTaskSlices('all'), kLive, kSmall);
    expect(laneIds(keptLanes(null, board, kToday))).toEqual(laneIds(arrangeLanes(await listBoardTasks(adapter(), 'all'), kToday)));
    const backlog = await readInSlices(adapter(), backlogTaskSlices('all'), kLive, kSmall);
    expect(laneIds(keptBands(null, backlog))).toEqual(laneIds(arrangeBands(await listBacklogTasks(adapter(), 'all'))));
  });

  // A damaged file or another writer can leave a creation time no screen wrote (the column is NOT
  // NULL and keeps a number as text, but the host sends a BLOB as null). SQLite puts a BLOB before
  // any text, newest first, and compares text by its UTF-8 bytes.
  it('answers the order of one statement over creation times of every storage class', async () => {
    await seedTasks(6);
    const damaged: [string, string][] = [
      ['a BLOB', "x'323032362d30312d3031'"],
      ['another BLOB', "x'ff'"],
      ['an integer', '20260101'],
      ['a real', '7.5'],
      ['a character beyond U+FFFF', "'2025-05-1' || char(128512)"],
      ['a private-use character', "'2025-05-1' || char(57344)"],
      ['a replacement character', "'2025-05-1' || char(65533)"],
      ['a Persian digit', "'2025-05-1' || char(1777)"],
      ['an empty text', "''"],
      ['a time from the same millisecond', "'2025-05-15T10:00:00.000Z'"],
    ];
    for (const [title, value] of damaged) {
      const taskId = newUuidV7();
      await createTask(adapter(), { taskId, opId: newUuidV7(), workspaceId: seeded().work, fields: { title } });
      await adapter().execute(`UPDATE task SET created_at = ${value} WHERE id = ?`, [taskId]);
    }
    const whole = (await listTasks(adapter())).map((task) => task.title);
    // The classes and characters in SQLite's order, whatever the slices' bounds.
    expect(whole.indexOf('a BLOB')).toBeLessThan(whole.indexOf('a character beyond U+FFFF'));
    expect(whole.indexOf('a character beyond U+FFFF')).toBeLessThan(whole.indexOf('a replacement character'));
    for (const span of [1, 2, 3, 7, 1000]) {
      const sliced = await readInSlices(adapter(), taskListSlices('all'), kLive, {
        firstSpan: span,
        minSpan: span,
        maxSpan: span,
        betweenSlices: async () => {},
      });
      expect(
        sliced.map((task) => task.title),
        `slices of ${span}`,
      ).toEqual(whole);
    }
  });

  it('counts the board cards’ steps as one statement does', async () => {
    const seededIds = await seedTasks(24);
    for (const [index, steps] of [
      [1, 3],
      [2, 1],
      [4, 2],
      [19, 4],
      [20, 2],
    ] as const) {
      for (let step = 0; step < steps; step++) await createChecklistItem(adapter(), seededIds[index]!, `Step ${step}`);
    }
    const counted = await readInSlices(adapter(), boardProgressSlices('all'), kLive, kSmall);
    const whole = await listBoardChecklistProgress(adapter(), 'all');
    expect(whole.size).toBeGreaterThan(2);
    expect(new Map(counted.map((entry) => [entry.id, entry.progress]))).toEqual(whole);
  });

  it('stops asking the host once a newer run took its place', async () => {
    await seedTasks(30);
    const host = counted();
    let superseded = false;
    const read = readInSlices(
      host.adapter,
      taskListSlices('all'),
      { superseded: () => superseded },
      {
        ...kSmall,
        betweenSlices: async () => {
          superseded = true;
        },
      },
    );
    await expect(read).rejects.toBeInstanceOf(SupersededRead);
    // The highest rowid, then one slice; the other slices are never asked for.
    expect(host.calls()).toBe(2);
  });
});

describe('the end of a lane', () => {
  it('plans the same append as the whole lane', async () => {
    const seededIds = await seedTasks(60);
    // Two keys alike at the end of To do, beside rows without a key.
    const todo = await listLaneTasks(adapter(), { status: 'todo' }, '');
    const top = todo.filter((task) => task.board_order !== null).at(-1)!;
    await adapter().execute('UPDATE task SET board_order = ? WHERE id = ?', [top.board_order, seededIds[0]!]);
    const queries = [
      ...kStatuses.map((status) => ({ status })),
      { status: 'backlog' as const, priority: 'P1' },
      { status: 'backlog' as const, priority: null },
      { status: 'done' as const, priority: 'P4' },
    ];
    const task = { id: seededIds[1]!, workspaceId: seeded().work, status: 'backlog' as const };
    for (const query of queries) {
      const whole = planLaneAppend(await listLaneTasks(adapter(), query, task.id), task, { to: query.status });
      const tail = planLaneAppend(await listLaneTail(adapter(), query, task.id), task, { to: query.status });
      expect(tail, JSON.stringify(query)).toEqual(whole);
    }
  });
});

describe('the span of a slice', () => {
  // Each slice answers only after a wait behind other calls (a pull, the reminder scan), as the
  // host's reply says it took 1 ms itself; the page read between slices is all there is besides.
  async function spansBehindAWait(hostTells: boolean): Promise<number[]> {
    const inner = adapter();
    const busy: DatabaseAdapter = {
      ...inner,
      select: async (sql, params) => {
        const rows = await inner.select(sql, params);
        await new Promise((resolve) => setTimeout(resolve, 120));
        return readReply(JSON.stringify(hostTells ? { ok: rows, ms: 1 } : { ok: rows })) as typeof rows;
      },
    };
    const spans: number[] = [];
    const query = taskListSlices('all');
    await readInSlices(busy, { ...query, slice: (after, upTo) => (spans.push(upTo - after), query.slice(after, upTo)) }, kLive, {
      firstSpan: 4,
      minSpan: 4,
      maxSpan: 16,
      betweenSlices: async () => {},
    });
    return spans;
  }

  it('follows the host’s own time, not the wait behind other calls', async () => {
    await seedTasks(40);
    // Sized by the host's time the spans grow to the largest; by the wait they stay the smallest.
    expect((await spansBehindAWait(true)).slice(1, 3)).toEqual([16, 16]);
    expect(new Set(await spansBehindAWait(false))).toEqual(new Set([4]));
  });
});

describe('a reload after a write', () => {
  it('keeps the rows that did not change as they were', async () => {
    const seededIds = await seedTasks(30);
    const first = await readInSlices(adapter(), taskListSlices('all'), kLive, kSmall);
    const again = await readInSlices(adapter(), keepingUnchanged(taskListSlices('all'), first), kLive, kSmall);
    expect(sameListOr(first, again)).toBe(first);

    const edited = seededIds[5]!;
    await updateTaskFields(adapter(), { taskId: edited, workspaceId: seeded().work, changedFields: { title: 'Renamed' } });
    const after = await readInSlices(adapter(), keepingUnchanged(taskListSlices('all'), first), kLive, kSmall);
    expect(sameListOr(first, after)).toBe(after);
    const changed = after.filter((task, index) => task !== first[index]);
    expect(changed.map((task) => [task.id, task.title])).toEqual([[edited, 'Renamed']]);
  });

  it('moves a card among lanes it leaves as they were', async () => {
    const seededIds = await seedTasks(48);
    const read = (shown: readonly BoardTask[]) => readInSlices(adapter(), keepingUnchanged(boardTaskSlices('all'), shown), kLive, kSmall);
    const shown = keptLanes(null, await read([]), kToday);
    const flat = BOARD_LANES.flatMap((lane) => shown[lane]);
    expect(shown.todo[0]?.status).toBe('follow_up');
    expect(keptLanes(shown, await read(flat), kToday)).toBe(shown);

    // A card of In progress to the end of Done, one to the backlog, one deleted: the other lanes stay the same lists.
    const moving = shown.in_progress[1]!;
    await moveTaskToLaneEnd(adapter(), { id: moving.id, workspaceId: moving.workspace_id, status: moving.status }, { to: 'done' });
    const leaving = shown.blocked[0]!;
    await moveTaskToLaneEnd(adapter(), { id: leaving.id, workspaceId: leaving.workspace_id, status: leaving.status }, { to: 'backlog' });
    const gone = shown.follow_up[0]!;
    await softDeleteTask(adapter(), { id: gone.id, workspaceId: gone.workspace_id });
    // A plain To do card renamed is placed again, below the follow-ups pinned at the top.
    const renamed = shown.todo.find((task) => task.status === 'todo')!;
    await updateTaskFields(adapter(), { taskId: renamed.id, workspaceId: renamed.workspace_id, changedFields: { title: 'Renamed' } });
    const lanes = keptLanes(shown, await read(flat), kToday);
    expect(laneIds(lanes)).toEqual(laneIds(arrangeLanes(await listBoardTasks(adapter(), 'all'), kToday)));
    expect(lanes.todo.find((task) => task.id === renamed.id)?.title).toBe('Renamed');
    expect(lanes.done.at(-1)?.id).toBe(moving.id);
    expect(lanes.in_progress).not.toBe(shown.in_progress);

    // The backlog gains the card, placed by its key among rows that stay the same objects.
    const bands = keptBands(null, await readInSlices(adapter(), backlogTaskSlices('all'), kLive, kSmall));
    const rows = await readInSlices(
      adapter(),
      keepingUnchanged(
        backlogTaskSlices('all'),
        BACKLOG_BANDS.flatMap((band) => bands[band]),
      ),
      kLive,
      kSmall,
    );
    expect(laneIds(keptBands(bands, rows))).toEqual(laneIds(arrangeBands(await listBacklogTasks(adapter(), 'all'))));
    expect(seededIds).toContain(leaving.id);
  });
});
