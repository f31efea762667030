import { describe, expect, it, vi } from 'vitest';
import type { DatabaseAdapter, SqlParam } from '../../data/adapter';
import { newUuidV7 } from '../../data/uuid';
import { HostRejection } from '../../host';
import { createProject, updateProject } from '../../projects/projectRepository';
import { createWorkspace, setWorkspaceArchived } from '../../workspaces/workspaceStore';
import { failingNthWrite } from '../../test-support/failingWrites';
import { seededDatabasePerFile } from '../../test-support/seededDatabase';
import {
  BOARD_TASK_COLUMNS,
  TASK_LIST_COLUMNS,
  toBoardTask,
  toTask,
  toTaskForEdit,
  type TaskCreateFields,
  type TaskStatus,
} from './taskModel';
import {
  applyPlacements,
  createTask,
  listBoardChecklistProgress,
  listChecklistProgress,
  getTaskDetail,
  listBacklogTasks,
  listBoardTasks,
  listBriefingTasks,
  listLaneTasks,
  listRecentlyDeletedTasks,
  listTasks,
  listWorkspaceTasks,
  loadTaskForEdit,
  moveTaskToLaneEnd,
  readPlacementAhead,
  readTaskFieldVersions,
  restoreTask,
  setTaskDone,
  setTasksPlanDate,
  softDeleteTask,
  updateTaskFields,
} from './taskRepository';

const seeded = seededDatabasePerFile();
const adapter = (): DatabaseAdapter => seeded().adapter;

interface QueuedOp {
  id: string;
  entity_id: string;
  opType: string;
  workspaceId: string | null;
  fields: Record<string, string | null>;
  baseVersion: Record<string, string | null> | null;
  hlc: string;
}

async function outbox(): Promise<QueuedOp[]> {
  const rows = await adapter().select("SELECT id, entity_id, payload FROM outbox WHERE entity_type = 'task' ORDER BY rowid");
  return rows.map((row) => ({ id: String(row.id), entity_id: String(row.entity_id), ...JSON.parse(String(row.payload)) }));
}

async function taskRow(id: string): Promise<Record<string, string | number | null>> {
  return (await adapter().select('SELECT * FROM task WHERE id = ?', [id]))[0] ?? {};
}

async function count(sql: string, params: SqlParam[] = []): Promise<number> {
  return Number(Object.values((await adapter().select(sql, params))[0] ?? {})[0]);
}

/** Makes a task through the write path, as the editor does: created in the backlog, then placed. */
async function newTask(
  fields: Partial<TaskCreateFields> & { status?: TaskStatus; board_order?: string | null; created_at?: string },
  workspaceId = seeded().work,
): Promise<string> {
  const { status, board_order, created_at, ...rest } = fields;
  const taskId = newUuidV7();
  await createTask(adapter(), { taskId, opId: newUuidV7(), workspaceId, fields: { title: 'Task', ...rest } });
  // Fixture columns outside the change log: status and key as the board left them, a fixed creation time.
  const fixture: [string, string | null][] = [];
  if (status !== undefined) fixture.push(['status', status]);
  if (board_order !== undefined) fixture.push(['board_order', board_order]);
  if (created_at !== undefined) fixture.push(['created_at', created_at]);
  for (const [column, value] of fixture) await adapter().execute(`UPDATE task SET ${column} = ? WHERE id = ?`, [value, taskId]);
  return taskId;
}

const titles = (tasks: readonly { title: string }[]): string[] => tasks.map((task) => task.title);

describe('the scope of the lists', () => {
  async function fixture() {
    const { work, home } = seeded();
    const archivedWs = await createWorkspace(adapter(), 'Old', '#000000');
    await setWorkspaceArchived(adapter(), archivedWs, true);
    const project = async (name: string, status?: 'archived') => {
      const id = newUuidV7();
      await createProject(adapter(), { id, workspaceId: work, name, color: '#7C5CD6', createdAt: new Date().toISOString() });
      if (status) await updateProject(adapter(), { id, workspaceId: work }, { status });
      return id;
    };
    const active = await project('Active');
    const archivedA = await project('A', 'archived');
    const archivedB = await project('B', 'archived');
    await newTask({ title: 'plain' });
    await newTask({ title: 'home' }, home);
    await newTask({ title: 'in active', project_id: active });
    await newTask({ title: 'in A', project_id: archivedA });
    await newTask({ title: 'in B', project_id: archivedB });
    await newTask({ title: 'archived workspace' }, archivedWs);
    await softDeleteTask(adapter(), { id: await newTask({ title: 'deleted' }), workspaceId: work });
    await adapter().execute("INSERT INTO task (id, title, created_at) VALUES ('no-ws', 'no workspace', '2020-01-01T00:00:00.000Z')");
    return { work, home, archivedWs, archivedA };
  }

  it('hides archived projects and workspaces unless asked for them', async () => {
    const { work, home, archivedWs, archivedA } = await fixture();
    const sorted = async (tasks: Promise<{ title: string }[]>) => titles(await tasks).sort();
    expect(await sorted(listTasks(adapter()))).toEqual(['home', 'in active', 'no workspace', 'plain']);
    expect(await sorted(listTasks(adapter(), { projectId: archivedA }))).toEqual(['in A']);
    expect(await sorted(listTasks(adapter(), { includeArchivedProjectIds: [archivedA] }))).toEqual([
      'home',
      'in A',
      'in active',
      'no workspace',
      'plain',
    ]);
    expect(await sorted(listTasks(adapter(), { projectId: null, includeArchivedProjectIds: [] }))).toHaveLength(4);
    expect(await sorted(listWorkspaceTasks(adapter(), work))).toEqual(['in active', 'plain']);
    expect(await sorted(listWorkspaceTasks(adapter(), home))).toEqual(['home']);
    expect(await sorted(listWorkspaceTasks(adapter(), archivedWs))).toEqual(['archived workspace']);
  });

  it('keeps a task of an archived workspace off the board, the backlog and the lanes', async () => {
    const { archivedWs } = await fixture();
    await adapter().execute("UPDATE task SET status = 'todo'");
    expect(titles(await listBoardTasks(adapter(), 'all')).sort()).toEqual(['home', 'in active', 'no workspace', 'plain']);
    expect(titles(await listBoardTasks(adapter(), archivedWs))).toEqual(['archived workspace']);
    expect(titles(await listLaneTasks(adapter(), { status: 'todo' }, 'none')).sort()).toEqual([
      'home',
      'in A',
      'in B',
      'in active',
      'no workspace',
      'plain',
    ]);
    expect(await listBacklogTasks(adapter(), 'all')).toEqual([]);
  });

  it('treats ids as values, never as SQL', async () => {
    await newTask({ title: 'plain' });
    const hostile = "x') OR 1=1 --";
    expect(await listWorkspaceTasks(adapter(), hostile)).toEqual([]);
    expect(await listTasks(adapter(), { projectId: hostile })).toEqual([]);
    expect(titles(await listTasks(adapter(), { includeArchivedProjectIds: [hostile, 'b'] }))).toEqual(['plain']);
  });
});

describe('the orders of the lists', () => {
  it('lists newest first, and board rows by key with keyless ones last, ties by id', async () => {
    const a = await newTask({ title: 'old', created_at: '2025-01-01T00:00:00.000Z', status: 'todo', board_order: 'D' });
    const b = await newTask({ title: 'new', created_at: '2025-02-01T00:00:00.000Z', status: 'todo', board_order: null });
    const c = await newTask({ title: 'mid', created_at: '2025-01-15T00:00:00.000Z', status: 'blocked', board_order: 'D' });
    await newTask({ title: 'backlog', status: 'backlog', board_order: 'A' });
    expect(titles(await listTasks(adapter()))).toEqual(['backlog', 'new', 'mid', 'old']);
    expect((await listBoardTasks(adapter(), 'all')).map((t) => t.id)).toEqual([...[a, c].sort(), b]);
    // The board's rows, then the backlog's, read at once.
    const board = await listBoardTasks(adapter(), 'all');
    expect(await listBriefingTasks(adapter())).toEqual([...board, ...(await listBacklogTasks(adapter(), 'all'))]);
    expect(titles(await listBriefingTasks(adapter())).slice(-1)).toEqual(['backlog']);
  });

  it('limits a lane to one priority when the query names one, null included', async () => {
    const keep = await newTask({ title: 'none', priority: null });
    await newTask({ title: 'P1', priority: 'P1' });
    await newTask({ title: 'other none', priority: null });
    expect(titles(await listLaneTasks(adapter(), { status: 'backlog', priority: null }, keep))).toEqual(['other none']);
    expect(titles(await listLaneTasks(adapter(), { status: 'backlog', priority: 'P1' }, keep))).toEqual(['P1']);
    expect(titles(await listLaneTasks(adapter(), { status: 'backlog' }, keep)).sort()).toEqual(['P1', 'other none']);
  });
});

describe('creating a task', () => {
  it('stores the editor’s fields under its ids and queues them without workspace or creation time', async () => {
    const taskId = newUuidV7();
    const opId = newUuidV7();
    await createTask(adapter(), {
      taskId,
      opId,
      workspaceId: seeded().work,
      fields: { title: 'كتاب ي', description: undefined, priority: 'P2', planned_date: '2025-03-10' },
    });
    const row = await taskRow(taskId);
    expect(row).toMatchObject({ title: 'کتاب ی', status: 'backlog', priority: 'P2', planned_date: '2025-03-10', description: null });
    expect(row.workspace_id).toBe(seeded().work);
    expect(await outbox()).toEqual([
      {
        id: opId,
        entity_id: taskId,
        opType: 'create',
        workspaceId: seeded().work,
        fields: { title: 'کتاب ی', priority: 'P2', planned_date: '2025-03-10' },
        hlc: expect.any(String),
        baseVersion: null,
      },
    ]);
  });

  it('saved twice with the same ids keeps one row, one operation and the first creation time', async () => {
    const request = { taskId: newUuidV7(), opId: newUuidV7(), workspaceId: seeded().work, fields: { title: 'First' } };
    await createTask(adapter(), request);
    const first = await taskRow(request.taskId);
    const stamps = await readTaskFieldVersions(adapter(), request.taskId);
    await new Promise((resolve) => setTimeout(resolve, 5));
    await createTask(adapter(), { ...request, fields: { title: 'Second' } });
    expect(await taskRow(request.taskId)).toEqual(first);
    expect(await readTaskFieldVersions(adapter(), request.taskId)).toEqual(stamps);
    expect((await outbox()).map((op) => op.fields)).toEqual([{ title: 'First' }]);
  });

  it.each(['board_order', 'workspace_id', 'created_at', 'completed_at', 'toString'])('refuses the field %s', async (key) => {
    const request = { taskId: newUuidV7(), opId: newUuidV7(), workspaceId: seeded().work, fields: { title: 'T', [key]: 'x' } };
    await expect(createTask(adapter(), request)).rejects.toThrow(`createTask: "${key}" is not a task field a create may set`);
    expect(await count('SELECT COUNT(*) FROM task')).toBe(0);
  });
});

describe('updating plain fields', () => {
  it.each(['status', 'board_order', 'completed_at', 'resurface_date', 'review_interval', 'workspace_id', 'toString', '__proto__', 'nope'])(
    'refuses %s before writing anything',
    async (key) => {
      const id = await newTask({});
      const before = await outbox();
      const changedFields = JSON.parse(`{"title":"ok","${key}":"x"}`) as Record<string, string>;
      await expect(updateTaskFields(adapter(), { taskId: id, workspaceId: seeded().work, changedFields })).rejects.toThrow(
        `updateTaskFields: "${key}" is not a plain task field`,
      );
      expect(await outbox()).toEqual(before);
      expect((await taskRow(id)).title).toBe('Task');
    },
  );

  it('says so when the task does not exist, and writes nothing', async () => {
    await expect(updateTaskFields(adapter(), { taskId: 'gone', workspaceId: null, changedFields: { title: 'x' } })).rejects.toThrow(
      'task gone does not exist',
    );
    expect(await outbox()).toEqual([]);
  });

  const snoozeCases: [string, Record<string, string | null>, boolean, Record<string, string | null>][] = [
    [
      'a new offset on a snoozed task clears the snooze',
      { reminder_offset_min: '15' },
      true,
      { reminder_offset_min: '15', snoozed_until: null, snooze_kind: null },
    ],
    ['a new offset on a task not snoozed writes only the offset', { reminder_offset_min: '15' }, false, { reminder_offset_min: '15' }],
    ['a title change keeps the snooze', { title: 'Renamed' }, true, { title: 'Renamed' }],
  ];
  it.each(snoozeCases)('%s', async (_, changedFields, snoozed, written) => {
    const id = await newTask({});
    if (snoozed) {
      await updateTaskFields(adapter(), {
        taskId: id,
        workspaceId: seeded().work,
        changedFields: { snoozed_until: '2025-03-10T10:00:00.000Z', snooze_kind: 'later' },
      });
    }
    await updateTaskFields(adapter(), { taskId: id, workspaceId: seeded().work, changedFields });
    expect((await outbox()).at(-1)!.fields).toEqual(written);
    const row = await taskRow(id);
    expect(row.snoozed_until !== null).toBe(snoozed && !('snoozed_until' in written));
  });

  it('without base versions sends the stored stamps, never a null base for a stamped field', async () => {
    const id = await newTask({ title: 'A', description: 'd' });
    const stored = await readTaskFieldVersions(adapter(), id);
    // An editor opened from a list row has no stamps to send.
    const fromRow = toTaskForEdit((await listTasks(adapter()))[0]!);
    expect(fromRow).not.toHaveProperty('fieldVersions');
    expect(fromRow).not.toHaveProperty('reminderOffsetMin');
    expect(fromRow).toHaveProperty('plannedDate', null);
    await updateTaskFields(adapter(), { taskId: id, workspaceId: seeded().work, changedFields: { title: 'B', priority: 'P1' } });
    expect((await outbox()).at(-1)!.baseVersion).toEqual({ title: stored.title, priority: null });
  });

  it('with base versions sends them, and the stored stamps for the snooze it clears', async () => {
    const id = await newTask({ title: 'A' });
    await updateTaskFields(adapter(), {
      taskId: id,
      workspaceId: seeded().work,
      changedFields: { snoozed_until: '2025-03-10T10:00:00.000Z', snooze_kind: 'later' },
    });
    const edit = await loadTaskForEdit(adapter(), id);
    expect(edit?.fieldVersions).toEqual(await readTaskFieldVersions(adapter(), id));
    const seen = '1700000000000:000000:other';
    await updateTaskFields(adapter(), {
      taskId: id,
      workspaceId: seeded().work,
      changedFields: { reminder_offset_min: '0' },
      baseVersions: { reminder_offset_min: seen },
    });
    expect((await outbox()).at(-1)!.baseVersion).toEqual({
      reminder_offset_min: seen,
      snoozed_until: edit!.fieldVersions!.snoozed_until,
      snooze_kind: edit!.fieldVersions!.snooze_kind,
    });
  });
});

describe('placements', () => {
  const kNow = '2025-03-10T09:15:00.123Z';

  it('stamps the exact move time into done, keeps it on a move within done, clears it out of done', async () => {
    const id = await newTask({ status: 'todo', board_order: 'C' });
    const ref = { taskId: id, workspaceId: seeded().work };
    await applyPlacements(adapter(), [{ ...ref, target: { kind: 'status', from: 'todo', to: 'done', boardOrder: 'D' } }], kNow);
    expect(await taskRow(id)).toMatchObject({ status: 'done', board_order: 'D', completed_at: kNow });
    await applyPlacements(
      adapter(),
      [{ ...ref, target: { kind: 'status', from: 'done', to: 'done', boardOrder: 'E' } }],
      '2030-01-01T00:00:00.000Z',
    );
    expect(await taskRow(id)).toMatchObject({ board_order: 'E', completed_at: kNow });
    await applyPlacements(adapter(), [{ ...ref, target: { kind: 'status', from: 'done', to: 'todo', boardOrder: 'F' } }], kNow);
    expect(await taskRow(id)).toMatchObject({ status: 'todo', completed_at: null });
    expect((await outbox()).slice(1).map((op) => [op.opType, Object.keys(op.fields)])).toEqual([
      ['update', ['status', 'board_order', 'completed_at']],
      ['update', ['status', 'board_order']],
      ['update', ['status', 'board_order', 'completed_at']],
    ]);
  });

  it('refuses a follow-up move without a day and writes nothing (BOARD-05)', async () => {
    const id = await newTask({ status: 'todo' });
    const before = await outbox();
    await expect(
      applyPlacements(adapter(), [
        { taskId: id, workspaceId: null, target: { kind: 'status', from: 'todo', to: 'follow_up', boardOrder: 'C' } },
      ]),
    ).rejects.toThrow('(BOARD-05)');
    expect(await outbox()).toEqual(before);
    expect((await taskRow(id)).status).toBe('todo');
  });

  it('normalises what a blocked task waits on', async () => {
    const id = await newTask({ status: 'todo' });
    await applyPlacements(adapter(), [
      { taskId: id, workspaceId: null, target: { kind: 'status', from: 'todo', to: 'blocked', boardOrder: 'C', waitingOn: 'پاسخ علي' } },
    ]);
    expect((await taskRow(id)).waiting_on).toBe('پاسخ علی');
  });

  it('says so when the task does not exist', async () => {
    await expect(
      applyPlacements(adapter(), [{ taskId: 'gone', workspaceId: null, target: { kind: 'reorder', boardOrder: 'C' } }]),
    ).rejects.toThrow('task gone does not exist');
  });

  it('a drop of several placements: each sends the stamps it replaces; a missing task stops the rest, earlier ones stay', async () => {
    const first = await newTask({ title: 'first', status: 'todo', board_order: 'C' });
    const second = await newTask({ title: 'second', status: 'todo', board_order: 'D' });
    const reorder = (taskId: string, boardOrder: string) =>
      ({ taskId, workspaceId: seeded().work, target: { kind: 'reorder', boardOrder } }) as const;
    await applyPlacements(adapter(), [reorder(first, 'E'), reorder(second, 'F')], kNow);
    const [firstKey] = (await outbox()).slice(-2);
    await applyPlacements(adapter(), [reorder(first, 'G'), reorder('gone', 'H'), reorder(second, 'J')], kNow).then(
      () => expect.unreachable(),
      (error: unknown) => expect(String(error)).toContain('task gone does not exist'),
    );
    const last = (await outbox()).at(-1)!;
    expect([last.entity_id, last.fields, last.baseVersion]).toEqual([first, { board_order: 'G' }, { board_order: firstKey?.hlc }]);
    expect([(await taskRow(first)).board_order, (await taskRow(second)).board_order]).toEqual(['G', 'F']);
  });

  it('a move read ahead sends its write before it returns, with the stamps the read found', async () => {
    const id = await newTask({ title: 'moving', status: 'todo', board_order: 'C' });
    const move = { taskId: id, workspaceId: seeded().work, target: { kind: 'status', from: 'todo', to: 'done', boardOrder: 'D' } } as const;
    await applyPlacements(adapter(), [{ ...move, target: { kind: 'reorder', boardOrder: 'B' } }], kNow);
    const stamp = (await outbox()).at(-1)!.hlc;
    // Counted on the way to the host: after the reading nothing is read, and the write is on its way at once.
    const calls: string[] = [];
    const counting: DatabaseAdapter = {
      ...adapter(),
      select: (sql, params) => {
        calls.push('select');
        return adapter().select(sql, params);
      },
      writeAtomic: (statements) => {
        calls.push('write');
        return adapter().writeAtomic(statements);
      },
    };
    const ahead = await readPlacementAhead(counting, id);
    expect(ahead?.stamps).toMatchObject({ board_order: stamp, completed_at: null });
    expect(await readPlacementAhead(counting, 'gone')).toBeNull();
    calls.length = 0;
    let sentBeforeReturn = false;
    const done = applyPlacements(counting, [move], kNow, () => (sentBeforeReturn = true), ahead);
    expect([sentBeforeReturn, calls]).toEqual([true, ['write']]);
    await done;
    const last = (await outbox()).at(-1)!;
    expect([last.fields, last.baseVersion]).toEqual([
      { status: 'done', board_order: 'D', completed_at: kNow },
      { status: ahead!.stamps.status, board_order: stamp, completed_at: null },
    ]);
    // A reading of another task, or a move of several tasks, reads as usual.
    calls.length = 0;
    await applyPlacements(counting, [{ ...move, target: { kind: 'reorder', boardOrder: 'E' } }], kNow, undefined, {
      taskId: 'other',
      stamps: {},
    });
    expect(calls).toEqual(['select', 'select', 'write']);
  });

  it('appends behind three keyless rows: their keys first, then the task, one write each', async () => {
    const keyed = await newTask({ title: 'keyed', status: 'todo', board_order: 'C' });
    const keyless = [];
    for (const title of ['k1', 'k2', 'k3']) keyless.push(await newTask({ title, status: 'todo', board_order: null }));
    const moving = await newTask({ title: 'moving' });
    await moveTaskToLaneEnd(adapter(), { id: moving, workspaceId: seeded().work, status: 'backlog' }, { to: 'todo' }, kNow);

    const lane = await listBoardTasks(adapter(), 'all');
    expect(titles(lane)).toEqual(['keyed', 'k1', 'k2', 'k3', 'moving']);
    const keys = lane.map((t) => t.board_order!);
    expect([...keys].sort()).toEqual(keys);
    expect(new Set(keys).size).toBe(5);
    expect((await outbox()).slice(-4).map((op) => [op.entity_id, Object.keys(op.fields)])).toEqual([
      ...keyless.map((id) => [id, ['board_order']]),
      [moving, ['status', 'board_order']],
    ]);
    expect(lane[0]!.id).toBe(keyed);
  });

  it('checking a done task writes nothing; unchecking sends it to the end of to-do and clears its time', async () => {
    await newTask({ title: 'other', status: 'todo', board_order: 'V' });
    const id = await newTask({ status: 'todo', board_order: 'C' });
    await setTaskDone(adapter(), { id, workspaceId: seeded().work, status: 'todo' }, true, kNow);
    expect(await taskRow(id)).toMatchObject({ status: 'done', completed_at: kNow });
    const before = await outbox();
    await setTaskDone(adapter(), { id, workspaceId: seeded().work, status: 'done' }, true, kNow);
    expect(await outbox()).toEqual(before);
    await setTaskDone(adapter(), { id, workspaceId: seeded().work, status: 'done' }, false, kNow);
    expect(await taskRow(id)).toMatchObject({ status: 'todo', completed_at: null });
    expect(titles(await listLaneTasks(adapter(), { status: 'todo' }, 'none'))).toEqual(['other', 'Task']);
  });
});

describe('a write that fails', () => {
  it('rejects with the host’s text and leaves row, stamps and queue as they were', async () => {
    const id = await newTask({ status: 'todo', board_order: 'C' });
    const failing = failingNthWrite(adapter(), 1, 'disk I/O error');
    const before = { row: await taskRow(id), stamps: await readTaskFieldVersions(adapter(), id), outbox: await outbox() };
    await expect(
      applyPlacements(failing, [{ taskId: id, workspaceId: null, target: { kind: 'status', from: 'todo', to: 'done', boardOrder: 'D' } }]),
    ).rejects.toBe('disk I/O error');
    expect({ row: await taskRow(id), stamps: await readTaskFieldVersions(adapter(), id), outbox: await outbox() }).toEqual(before);
  });

  it('stops a lane append at the failing write; the next try ends at the lane end', async () => {
    await newTask({ title: 'k1', status: 'todo', board_order: null });
    await newTask({ title: 'k2', status: 'todo', board_order: null });
    const moving = await newTask({ title: 'moving' });
    const ref = { id: moving, workspaceId: seeded().work, status: 'backlog' } as const;
    const failing = failingNthWrite(adapter(), 2);
    await expect(moveTaskToLaneEnd(failing, ref, { to: 'todo' })).rejects.toBe('database is locked');
    expect((await listBoardTasks(adapter(), 'all')).map((t) => [t.title, t.board_order !== null])).toEqual([
      ['k1', true],
      ['k2', false],
    ]);
    await moveTaskToLaneEnd(failing, ref, { to: 'todo' });
    const lane = await listBoardTasks(adapter(), 'all');
    expect(titles(lane)).toEqual(['k1', 'k2', 'moving']);
    // The second try re-keys only k2: k1 kept the key the first one wrote.
    expect(failing.writeCount).toBe(4);
  });

  it('a save repeated after a failed placement completes only what is missing', async () => {
    const request = { taskId: newUuidV7(), opId: newUuidV7(), workspaceId: seeded().work, fields: { title: 'New' } };
    const failing = failingNthWrite(adapter(), 2);
    const save = async () => {
      await createTask(failing, request);
      await moveTaskToLaneEnd(failing, { id: request.taskId, workspaceId: request.workspaceId, status: 'backlog' }, { to: 'in_progress' });
    };
    await expect(save()).rejects.toBe('database is locked');
    expect((await taskRow(request.taskId)).status).toBe('backlog');
    await save();
    expect(await count('SELECT COUNT(*) FROM task')).toBe(1);
    expect((await outbox()).map((op) => [op.id === request.opId, op.opType])).toEqual([
      [true, 'create'],
      [false, 'update'],
    ]);
    expect((await taskRow(request.taskId)).status).toBe('in_progress');
  });
});

describe('plan dates', () => {
  it('writes the day on each task in order and undoes to the old days, null included', async () => {
    const a = await newTask({ title: 'a' });
    const b = await newTask({ title: 'b' });
    await updateTaskFields(adapter(), { taskId: a, workspaceId: seeded().work, changedFields: { plan_date: '2025-03-01' } });
    const tasks = await listBacklogTasks(adapter(), 'all');
    const ordered = [tasks.find((t) => t.id === b)!, tasks.find((t) => t.id === a)!];
    const undo = await setTasksPlanDate(adapter(), ordered, '2025-03-10');
    expect([(await taskRow(a)).plan_date, (await taskRow(b)).plan_date]).toEqual(['2025-03-10', '2025-03-10']);
    await undo();
    expect([(await taskRow(a)).plan_date, (await taskRow(b)).plan_date]).toEqual(['2025-03-01', null]);
    expect((await outbox()).slice(-4).map((op) => [op.entity_id, op.fields.plan_date])).toEqual([
      [b, '2025-03-10'],
      [a, '2025-03-10'],
      [b, null],
      [a, '2025-03-01'],
    ]);
  });

  it('writes the old days back when a write fails part-way, so the plan can be committed again', async () => {
    const a = await newTask({ title: 'a' });
    const b = await newTask({ title: 'b' });
    const c = await newTask({ title: 'c' });
    await updateTaskFields(adapter(), { taskId: a, workspaceId: seeded().work, changedFields: { plan_date: '2025-03-01' } });
    const tasks = (await listBacklogTasks(adapter(), 'all')).filter((t) => [a, b, c].includes(t.id));
    const days = async () => Promise.all([a, b, c].map(async (id) => (await taskRow(id)).plan_date));
    const failing = failingNthWrite(adapter());
    failing.failWrite(3);
    await expect(setTasksPlanDate(failing, tasks, '2025-03-10')).rejects.toBe('database is locked');
    expect(await days()).toEqual(['2025-03-01', null, null]);
    await setTasksPlanDate(adapter(), tasks, '2025-03-10');
    expect(await days()).toEqual(['2025-03-10', '2025-03-10', '2025-03-10']);
  });
});

describe('delete and restore', () => {
  it('hides a deleted task everywhere but the trash and brings it back whole', async () => {
    const id = await newTask({ title: 'gone soon', status: 'todo', board_order: 'C' });
    const before = await taskRow(id);
    const ref = { id, workspaceId: seeded().work };
    await softDeleteTask(adapter(), ref, '2025-03-10T10:00:00.000Z');
    expect(await listTasks(adapter())).toEqual([]);
    expect(await listBoardTasks(adapter(), 'all')).toEqual([]);
    expect(await getTaskDetail(adapter(), id)).toBeNull();
    expect(await loadTaskForEdit(adapter(), id)).toBeNull();
    expect(titles(await listRecentlyDeletedTasks(adapter(), 'all', new Date('2025-03-11T00:00:00Z')))).toEqual(['gone soon']);
    await restoreTask(adapter(), ref);
    expect(await taskRow(id)).toEqual(before);
    expect((await outbox()).slice(-2).map((op) => [op.opType, op.fields])).toEqual([
      ['update', { deleted_at: '2025-03-10T10:00:00.000Z' }],
      ['update', { deleted_at: null }],
    ]);
  });

  it('says so for a task that does not exist', async () => {
    await expect(softDeleteTask(adapter(), { id: 'gone', workspaceId: null })).rejects.toThrow('task gone does not exist');
    await expect(restoreTask(adapter(), { id: 'gone', workspaceId: null })).rejects.toThrow('task gone does not exist');
  });

  it('opens no editor on a failed read: the failure reaches the caller, unlike a missing task', async () => {
    const broken: DatabaseAdapter = { ...adapter(), select: () => Promise.reject(new HostRejection('disk I/O error', 'io')) };
    await expect(loadTaskForEdit(broken, 'any')).rejects.toThrow('disk I/O error');
    expect(await loadTaskForEdit(adapter(), 'missing')).toBeNull();
  });
});

describe('the trash window', () => {
  const now = new Date('2025-03-31T12:00:00.000Z');
  const ago = (ms: number) => new Date(now.getTime() - ms).toISOString();
  const day = 86_400_000;

  it('keeps 30 days less a moment, drops 30 days and bad times, orders equal times by id', async () => {
    const deleted = async (title: string, at: string, workspace = seeded().work) => {
      const id = await newTask({ title }, workspace);
      await adapter().execute('UPDATE task SET deleted_at = ? WHERE id = ?', [at, id]);
      return id;
    };
    await deleted('29d23h', ago(30 * day - 3_600_000));
    await deleted('30d', ago(30 * day));
    await deleted('bad', 'not a time');
    const x = await deleted('tie x', ago(day));
    const y = await deleted('tie y', ago(day));
    await deleted('newest', ago(1000), seeded().home);
    const archived = await createWorkspace(adapter(), 'Old', '#000000');
    await setWorkspaceArchived(adapter(), archived, true);
    await deleted('archived', ago(1000), archived);

    const ties = [x, y].sort().map((id) => (id === x ? 'tie x' : 'tie y'));
    expect(titles(await listRecentlyDeletedTasks(adapter(), 'all', now))).toEqual(['newest', ...ties, '29d23h']);
    expect(titles(await listRecentlyDeletedTasks(adapter(), seeded().home, now))).toEqual(['newest']);
    expect(titles(await listRecentlyDeletedTasks(adapter(), archived, now))).toEqual(['archived']);
  });
});

describe('checklist progress', () => {
  const step = (n: number, taskId: string, done: string, deleted: string | null) =>
    adapter().execute('INSERT INTO checklist_item (id, workspace_id, task_id, text, done, deleted_at) VALUES (?, NULL, ?, ?, ?, ?)', [
      `s${n}`,
      taskId,
      `step ${n}`,
      done,
      deleted,
    ]);

  it('counts live steps and the done ones', async () => {
    const id = await newTask({});
    const progress = async () => Object.fromEntries(await listChecklistProgress(adapter(), [id]));
    expect(await progress()).toEqual({});
    await step(1, id, '1', null);
    await step(2, id, '0', null);
    await step(3, id, '1', '2025-01-01T00:00:00.000Z');
    expect(await progress()).toEqual({ [id]: { done: 1, total: 2 } });
  });

  it('reads many tasks in one query and leaves out those without steps', async () => {
    const [first, second, bare] = [await newTask({}), await newTask({}), await newTask({})];
    await step(11, first, '1', null);
    await step(12, second, '0', null);
    await step(13, second, '0', null);
    await step(14, bare, '1', '2025-01-01T00:00:00.000Z');
    // An id that reads like SQL is only a value.
    const ids = [first, second, bare, "x') OR 1=1 --", ...Array.from({ length: 5_000 }, (_, n) => `absent-${n}`)];
    const spy = vi.spyOn(adapter(), 'select');
    const progress = await listChecklistProgress(adapter(), ids);
    expect(spy).toHaveBeenCalledTimes(1);
    spy.mockRestore();
    expect(Object.fromEntries(progress)).toEqual({ [first]: { done: 1, total: 1 }, [second]: { done: 0, total: 2 } });
    expect((await listChecklistProgress(adapter(), [])).size).toBe(0);
  });

  it('reads the board’s progress by the board’s own scope, as the progress of its rows', async () => {
    const { work, home } = seeded();
    const archivedWs = await createWorkspace(adapter(), 'Shelved', '#000000');
    await setWorkspaceArchived(adapter(), archivedWs, true);
    const projectId = newUuidV7();
    await createProject(adapter(), { id: projectId, workspaceId: work, name: 'P', color: '#7C5CD6', createdAt: new Date().toISOString() });
    const todo = await newTask({ status: 'todo' });
    const inProject = await newTask({ status: 'done', project_id: projectId });
    const atHome = await newTask({ status: 'blocked' }, home);
    const backlog = await newTask({ status: 'backlog' });
    const shelved = await newTask({ status: 'todo' }, archivedWs);
    const gone = await newTask({ status: 'todo' });
    const onlyDeletedSteps = await newTask({ status: 'todo' });
    let n = 100;
    for (const id of [todo, inProject, atHome, backlog, shelved, gone]) {
      await step((n += 1), id, '1', null);
      await step((n += 1), id, '0', null);
    }
    await step(n + 1, todo, '1', null);
    await step(n + 2, onlyDeletedSteps, '1', '2025-01-01T00:00:00.000Z');
    await adapter().execute("UPDATE task SET deleted_at = '2025-01-01T00:00:00.000Z' WHERE id = ?", [gone]);

    const all = await listBoardChecklistProgress(adapter(), 'all');
    expect(all.get(todo)).toEqual({ done: 2, total: 3 });
    expect(all.get(inProject)).toEqual({ done: 1, total: 2 });
    expect(all.get(atHome)).toEqual({ done: 1, total: 2 });
    for (const left of [backlog, shelved, gone, onlyDeletedSteps]) expect(all.has(left)).toBe(false);
    // Whatever the scope, the same as the progress of the board's own rows.
    const scopes = [['all'], [home], [archivedWs], ['all', { projectId }]] as const;
    for (const [filter, options] of scopes) {
      const rows = await listBoardTasks(adapter(), filter, options);
      const expected = await listChecklistProgress(
        adapter(),
        rows.map((row) => row.id),
      );
      expect(Object.fromEntries(await listBoardChecklistProgress(adapter(), filter, options))).toEqual(Object.fromEntries(expected));
    }
    expect([...(await listBoardChecklistProgress(adapter(), archivedWs)).keys()]).toEqual([shelved]);
  });
});

describe('row mapping', () => {
  it('reads a missing status as backlog and every value as text or null', () => {
    expect(toTask({ id: 't', title: 'T', created_at: 'c', status: null, priority: 1 })).toMatchObject({
      status: 'backlog',
      priority: '1',
      deadline: null,
    });
  });

  // The list mappers are written out for speed; they must read exactly their column lists, as the detail's does.
  it('reads every column of its list and nothing else, as the detail row reads them', async () => {
    const id = await newTask({ title: 'Mapped', description: 'notes', priority: 'P2', deadline: '2025-05-02' });
    await adapter().execute(
      "UPDATE task SET status = 'follow_up', planned_date = '2025-05-01', start_instant = '2025-05-01T09:00:00.000Z', " +
        "end_instant = '2025-05-01T10:00:00.000Z', start_local_text = '2025-05-01 09:00', end_local_text = '2025-05-01 10:00', " +
        "tz_id = 'UTC', resurface_date = '2025-05-03', review_interval = '1w', waiting_on = 'Sara', plan_date = '2025-05-01' WHERE id = ?",
      [id],
    );
    const [row] = await adapter().select('SELECT * FROM task WHERE id = ?', [id]);
    const detail = (await getTaskDetail(adapter(), id))!;
    const task = toTask(row!);
    const board = toBoardTask(row!);
    expect(Object.keys(task)).toEqual([...TASK_LIST_COLUMNS]);
    expect(Object.keys(board).sort()).toEqual([...BOARD_TASK_COLUMNS].sort());
    for (const column of BOARD_TASK_COLUMNS) expect(board[column], column).toBe(detail[column]);
    for (const column of TASK_LIST_COLUMNS) expect(task[column], column).toBe(detail[column]);
    await adapter().execute('DELETE FROM task WHERE id = ?', [id]);
  });

  // Another writer or a hand-edited file can leave values no screen can format.
  it.each([
    { column: 'planned_date', stored: 'not-a-date', read: null },
    { column: 'planned_date', stored: '2025-05-01T00:00:00', read: '2025-05-01' },
    { column: 'planned_date', stored: '2025-05-01', read: '2025-05-01' },
    { column: 'deadline', stored: 'garbage', read: null },
    { column: 'deadline', stored: '2025-13-45', read: null },
    { column: 'deadline', stored: '2025-02-29', read: null },
    { column: 'resurface_date', stored: 'soon', read: null },
    { column: 'plan_date', stored: '', read: null },
    { column: 'start_local_text', stored: 'xx', read: null },
    { column: 'start_local_text', stored: '2025-05-01 24:00', read: null },
    { column: 'start_local_text', stored: '2025-05-01 09:30', read: '2025-05-01 09:30' },
    { column: 'start_instant', stored: 'later', read: null },
    // The Date parser reads a six-digit year; no day box can show it.
    { column: 'start_instant', stored: '+275760-09-13T00:00:00.000Z', read: null },
    { column: 'completed_at', stored: '2025-05-01T09:30:00', read: null },
    // Bounded by the instant itself, not the year as written: any zone's day of it must be a day of years 1-9999.
    { column: 'start_instant', stored: '9999-12-31T23:00:00-05:00', read: null },
    { column: 'end_instant', stored: '9999-12-31T00:00:00Z', read: null },
    { column: 'end_instant', stored: '9999-12-30T23:59:00Z', read: '9999-12-30T23:59:00Z' },
    { column: 'completed_at', stored: '0001-01-01T23:00:00Z', read: null },
    { column: 'completed_at', stored: '0001-01-02T00:00:00Z', read: '0001-01-02T00:00:00Z' },
    { column: 'start_instant', stored: '0000-06-01T09:00:00Z', read: null },
    { column: 'deadline', stored: '0000-06-01', read: null },
    { column: 'deadline', stored: '9999-12-31', read: '9999-12-31' },
    { column: 'end_instant', stored: '2025-05-01T09:30:00+03:30', read: '2025-05-01T09:30:00+03:30' },
    { column: 'completed_at', stored: '2025-05-01T09:30:00.000Z', read: '2025-05-01T09:30:00.000Z' },
  ])('reads a stored $column of "$stored" as $read', async ({ column, stored, read }) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const id = await newTask({ title: `Stored ${column} ${stored}` });
    await adapter().execute(`UPDATE task SET ${column} = ?, status = 'todo' WHERE id = ?`, [stored, id]);
    const listed = (await listBriefingTasks(adapter())).find((task) => task.id === id);
    expect(listed?.[column as keyof typeof listed]).toBe(read);
    expect((await getTaskDetail(adapter(), id))?.[column as 'deadline']).toBe(read);
    // Logged once per value, however often the row is read.
    await listBriefingTasks(adapter());
    expect(warn.mock.calls.filter((call) => call[1] === stored)).toHaveLength(read === null ? 1 : 0);
    warn.mockRestore();
    await adapter().execute('DELETE FROM task WHERE id = ?', [id]);
  });
});
