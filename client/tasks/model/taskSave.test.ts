// The editor's saves through the real host commands, with writes made to fail in the middle.
import { describe, expect, it } from 'vitest';
import type { DatabaseAdapter } from '../../data/adapter';
import { failingNthWrite } from '../../test-support/failingWrites';
import { seededDatabasePerFile } from '../../test-support/seededDatabase';
import { formColumns, taskFormDefaults, type TaskFormValues } from './taskFormModel';
import { TaskStatus, toTask, toTaskForEdit, type TaskStatus as Status } from './taskModel';
import { loadTaskForEdit, listLaneTasks } from './taskRepository';
import { newTaskProgress, saveEditedTask, saveNewTask } from './taskSave';
import { createChecklistItem, listChecklistItems } from './checklistRepository';

const seeded = seededDatabasePerFile();

interface QueuedOp {
  entity_id: string;
  opType: string;
  fields: Record<string, string | null>;
  baseVersion: Record<string, string | null> | null;
}

async function outbox(adapter: DatabaseAdapter): Promise<QueuedOp[]> {
  const rows = await adapter.select("SELECT entity_id, payload FROM outbox WHERE entity_type = 'task' ORDER BY rowid");
  return rows.map((row) => ({ entity_id: String(row.entity_id), ...JSON.parse(String(row.payload)) }));
}

function values(patch: Partial<TaskFormValues>): TaskFormValues {
  return { ...taskFormDefaults(null), title: 'Call the plumber', ...patch };
}

async function laneIds(adapter: DatabaseAdapter, status: Status): Promise<string[]> {
  return (await listLaneTasks(adapter, { status }, '')).map((task) => task.id);
}

/** A task already at the end of a lane, so that a move has something to land after. */
async function placedTask(adapter: DatabaseAdapter, status: Status, title: string): Promise<string> {
  const progress = newTaskProgress();
  await saveNewTask(adapter, progress, {
    workspaceId: seeded().work,
    columns: formColumns(values({ title })),
    status,
    confirmedMove: null,
  });
  return progress.taskId;
}

describe('saving a new task', () => {
  it('creates it in the backlog, then moves it to the end of its lane', async () => {
    const adapter = seeded().adapter;
    const earlier = await placedTask(adapter, TaskStatus.inProgress, 'Earlier');
    const progress = newTaskProgress();
    await saveNewTask(adapter, progress, {
      workspaceId: seeded().work,
      columns: formColumns(values({ priority: 'P2' })),
      status: TaskStatus.inProgress,
      confirmedMove: null,
    });
    expect(await laneIds(adapter, TaskStatus.inProgress)).toEqual([earlier, progress.taskId]);
    const ops = (await outbox(adapter)).filter((op) => op.entity_id === progress.taskId);
    expect(ops.map((op) => [op.opType, op.fields.status ?? null])).toEqual([
      ['create', 'backlog'],
      ['update', 'in_progress'],
    ]);
  });

  // The create is write 1 and the move write 2 (the lane is empty, so no re-keys come first).
  it.each([
    { failing: 1, step: 'the create' },
    { failing: 2, step: 'the move' },
  ])('after $step failed, Save again completes only what is missing', async ({ failing }) => {
    const adapter = failingNthWrite(seeded().adapter);
    const progress = newTaskProgress();
    const save = { workspaceId: seeded().work, columns: formColumns(values({})), status: TaskStatus.todo, confirmedMove: null };
    adapter.failWrite(failing);
    await expect(saveNewTask(adapter, progress, save)).rejects.toBe('database is locked');
    // A title edited between the two presses is written as a change, once.
    const retitled = { ...save, columns: formColumns(values({ title: 'Call the plumber today' })) };
    await saveNewTask(adapter, progress, retitled);
    await saveNewTask(adapter, progress, retitled);

    const rows = await adapter.select('SELECT title, status, created_at FROM task');
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ title: 'Call the plumber today', status: 'todo' });
    const ops = await outbox(adapter);
    expect(ops.filter((op) => op.opType === 'create')).toHaveLength(1);
    expect(ops.filter((op) => op.fields.status === 'todo')).toHaveLength(1);
    expect(ops.filter((op) => Object.hasOwn(op.fields, 'title') && op.opType === 'update')).toHaveLength(failing === 1 ? 0 : 1);
  });

  it("refuses a move into a guarded lane without its sheet, and takes the sheet's answer", async () => {
    const adapter = seeded().adapter;
    const progress = newTaskProgress();
    const save = { workspaceId: seeded().work, columns: formColumns(values({})), status: TaskStatus.blocked, confirmedMove: null };
    await expect(saveNewTask(adapter, progress, save)).rejects.toThrow('a move to blocked needs its sheet first (D-12)');
    await saveNewTask(adapter, progress, { ...save, confirmedMove: { to: 'blocked', waitingOn: 'Sara' } });
    expect(await adapter.select('SELECT status, waiting_on FROM task')).toEqual([{ status: 'blocked', waiting_on: 'Sara' }]);
  });
});

describe('saving an edited task', () => {
  async function stored(status: Status, priority: string | null) {
    const adapter = seeded().adapter;
    const id = await placedTask(adapter, status, 'Pay rent');
    if (priority !== null) {
      const task = (await loadTaskForEdit(adapter, id))!;
      await saveEditedTask(adapter, {
        task,
        workspaceId: null,
        columns: formColumns({ ...taskFormDefaults(task), priority }),
        status,
        confirmedMove: null,
      });
    }
    return (await loadTaskForEdit(adapter, id))!;
  }

  it('writes nothing when nothing changed', async () => {
    const adapter = seeded().adapter;
    const task = await stored(TaskStatus.todo, 'P2');
    const before = (await outbox(adapter)).length;
    await saveEditedTask(adapter, {
      task,
      workspaceId: null,
      columns: formColumns(taskFormDefaults(task)),
      status: task.status,
      confirmedMove: null,
    });
    expect((await outbox(adapter)).length).toBe(before);
  });

  it("moves a backlog task to the end of its new priority's band instead of writing the priority", async () => {
    const adapter = seeded().adapter;
    const other = await stored(TaskStatus.backlog, 'P1');
    const task = await stored(TaskStatus.backlog, 'P3');
    const before = (await outbox(adapter)).length;
    await saveEditedTask(adapter, {
      task,
      workspaceId: null,
      columns: formColumns({ ...taskFormDefaults(task), priority: 'P1' }),
      status: task.status,
      confirmedMove: null,
    });
    const ops = (await outbox(adapter)).slice(before);
    expect(ops.map((op) => Object.keys(op.fields).sort())).toEqual([['board_order', 'priority']]);
    expect((await listLaneTasks(adapter, { status: 'backlog', priority: 'P1' }, '')).map((row) => row.id)).toEqual([other.id, task.id]);
  });

  it('writes a status change with a priority change as a plain change, then the move', async () => {
    const adapter = seeded().adapter;
    const task = await stored(TaskStatus.backlog, 'P3');
    const before = (await outbox(adapter)).length;
    await saveEditedTask(adapter, {
      task,
      workspaceId: null,
      columns: formColumns({ ...taskFormDefaults(task), priority: 'P1' }),
      status: TaskStatus.todo,
      confirmedMove: null,
    });
    const ops = (await outbox(adapter)).slice(before);
    expect(ops.map((op) => op.fields)).toMatchObject([{ priority: 'P1' }, { status: 'todo' }]);
  });

  it('sends the stamps it read as base versions, and none when it opened from a list row without them', async () => {
    const adapter = seeded().adapter;
    const task = await stored(TaskStatus.todo, null);
    const fromRow = toTaskForEdit(toTask((await adapter.select('SELECT * FROM task WHERE id = ?', [task.id]))[0]!));
    expect(fromRow.fieldVersions).toBeUndefined();
    for (const [record, title] of [
      [task, 'Pay rent today'],
      [fromRow, 'Pay rent now'],
    ] as const) {
      const storedStamp = (await loadTaskForEdit(adapter, task.id))?.fieldVersions?.title;
      expect(storedStamp).toBeTruthy();
      const before = (await outbox(adapter)).length;
      await saveEditedTask(adapter, {
        task: record,
        workspaceId: null,
        columns: formColumns({ ...taskFormDefaults(record), title }),
        status: record.status,
        confirmedMove: null,
      });
      const ops = (await outbox(adapter)).slice(before);
      // Only the title changed; without stamps of its own the write path takes the stored one, never a null base.
      expect(ops.map((op) => [Object.keys(op.fields), op.baseVersion?.title])).toEqual([[['title'], storedStamp]]);
    }
  });
});

describe('saving a new task with typed steps', () => {
  it('writes the steps in their order after the move, all or none, and a repeat after a failure adds no copies', async () => {
    const failing = failingNthWrite(seeded().adapter);
    const progress = newTaskProgress();
    const steps = [
      { id: 's1', text: 'Book' },
      { id: 's2', text: 'Pack' },
      { id: 's3', text: 'Go' },
    ];
    const save = {
      workspaceId: seeded().work,
      columns: formColumns(values({})),
      status: TaskStatus.todo,
      confirmedMove: null,
      steps,
    };
    // The create, the move, then the steps' write fails.
    failing.failWrite(3);
    await expect(saveNewTask(failing, progress, save)).rejects.toBe('database is locked');
    expect([...progress.writtenSteps]).toEqual([]);
    expect(await listChecklistItems(failing, progress.taskId)).toEqual([]);
    await saveNewTask(failing, progress, save);
    await saveNewTask(failing, progress, save);
    expect((await listChecklistItems(failing, progress.taskId)).map((item) => item.text)).toEqual(['Book', 'Pack', 'Go']);
    expect(await laneIds(failing, TaskStatus.todo)).toEqual([progress.taskId]);
    const queued = await failing.select("SELECT COUNT(*) AS n FROM outbox WHERE entity_type = 'checklist_item'");
    expect(Number(queued[0]?.n)).toBe(3);
  });

  it('stores 300 steps in one write, each with the create, stamps and queued operation of a single append', async () => {
    const failing = failingNthWrite(seeded().adapter);
    let checklistReads = 0;
    const counting: DatabaseAdapter = {
      ...failing,
      select: (sql, params) => {
        if (sql.includes('FROM checklist_item')) checklistReads += 1;
        return failing.select(sql, params);
      },
      writeAtomic: (statements) => failing.writeAtomic(statements),
    };
    // One step stored alone, as the editor's add writes it, shows what each batched step must carry.
    const single = newTaskProgress();
    await saveNewTask(failing, single, {
      workspaceId: seeded().work,
      columns: formColumns(values({ title: 'One step' })),
      status: TaskStatus.backlog,
      confirmedMove: null,
    });
    const { itemId: alone } = await createChecklistItem(failing, single.taskId, 'Alone');

    const progress = newTaskProgress();
    const steps = Array.from({ length: 300 }, (_, n) => ({ id: `s${n}`, text: `Step ${n + 1}` }));
    const before = failing.writeCount;
    await saveNewTask(counting, progress, {
      workspaceId: seeded().work,
      columns: formColumns(values({})),
      status: TaskStatus.backlog,
      confirmedMove: null,
      steps,
    });
    // The create and one write for all the steps.
    expect(failing.writeCount - before).toBe(2);
    expect(checklistReads).toBe(0);
    const stored = await listChecklistItems(failing, progress.taskId);
    expect(stored.map((item) => item.text)).toEqual(steps.map((step) => step.text));
    const keys = stored.map((item) => item.order_key ?? '');
    expect(new Set(keys).size).toBe(300);
    expect(keys.every((key) => /^[0-9A-Za-z]+$/.test(key))).toBe(true);
    expect([...keys].sort()).toEqual(keys);
    expect(progress.lastStepKey).toBe(keys[299]);
    expect([...progress.writtenSteps]).toEqual(steps.map((step) => step.id));

    const entries = async (itemIds: readonly string[]) => {
      const queued = await failing.select(
        `SELECT id, entity_id, payload FROM outbox WHERE entity_type = 'checklist_item' AND entity_id IN (${itemIds.map(() => '?').join(', ')}) ORDER BY rowid`,
        [...itemIds],
      );
      const stamps = await failing.select(
        `SELECT entity_id, field, hlc FROM field_version WHERE entity_type = 'checklist_item' AND entity_id IN (${itemIds.map(() => '?').join(', ')}) ORDER BY field`,
        [...itemIds],
      );
      return queued.map((row) => {
        const payload = JSON.parse(String(row.payload)) as { hlc: string; fields: Record<string, string> };
        const own = stamps.filter((stamp) => stamp.entity_id === row.entity_id);
        return { opId: String(row.id), entityId: String(row.entity_id), payload, stamps: own };
      });
    };
    const [model] = await entries([alone]);
    const batched = await entries(stored.map((item) => item.id));
    // One queued create per step, in step order, with its own operation and a later stamp than the one before.
    expect(batched.map((entry) => entry.entityId)).toEqual(stored.map((item) => item.id));
    expect(new Set(batched.map((entry) => entry.opId)).size).toBe(300);
    batched.forEach((entry, i) => {
      const item = stored[i]!;
      expect(Object.keys(entry.payload)).toEqual(Object.keys(model!.payload));
      expect(entry.payload).toMatchObject({
        opType: 'create',
        workspaceId: seeded().work,
        baseVersion: null,
        fields: { task_id: progress.taskId, text: item.text, done: '0', order_key: item.order_key },
      });
      expect(Object.keys(entry.payload.fields)).toEqual(Object.keys(model!.payload.fields));
      expect(entry.stamps.map((stamp) => [stamp.field, stamp.hlc])).toEqual(model!.stamps.map((stamp) => [stamp.field, entry.payload.hlc]));
      if (i > 0) expect(entry.payload.hlc > batched[i - 1]!.payload.hlc).toBe(true);
    });
  });
});
