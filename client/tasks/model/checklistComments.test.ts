import { describe, expect, it } from 'vitest';
import { seededDatabasePerFile } from '../../test-support/seededDatabase';
import { failingNthWrite } from '../../test-support/failingWrites';
import { newUuidV7 } from '../../data/uuid';
import { createTask, restoreTask, softDeleteTask } from './taskRepository';
import {
  appendChecklistItems,
  createChecklistItem,
  deleteChecklistItem,
  editChecklistItemText,
  listChecklistItems,
  listChecklistSteps,
  moveChecklistItem,
  restoreChecklistItem,
  toggleChecklistItem,
  updateChecklistItem,
} from './checklistRepository';
import {
  commentPostedAt,
  createComment,
  deleteComment,
  editComment,
  listComments,
  restoreComment,
  updateComment,
} from './commentRepository';

const seeded = seededDatabasePerFile();
const adapter = () => seeded().adapter;

async function newTask(title = 'Trip'): Promise<string> {
  const taskId = newUuidV7();
  await createTask(adapter(), { taskId, opId: newUuidV7(), workspaceId: seeded().work, fields: { title } });
  return taskId;
}

/** The steps' texts in order; the editor's lighter listing must show the same steps. */
async function texts(taskId: string): Promise<string[]> {
  const items = await listChecklistItems(adapter(), taskId);
  expect(await listChecklistSteps(adapter(), taskId)).toEqual(items.map(({ id, task_id, text, done }) => ({ id, task_id, text, done })));
  return items.map((item) => item.text);
}

async function ops(entity: string) {
  const rows = await adapter().select('SELECT entity_id, payload FROM outbox WHERE entity_type = ? ORDER BY rowid', [entity]);
  return rows.map((row) => ({ entityId: String(row.entity_id), ...JSON.parse(String(row.payload)) }));
}

describe('a checklist', () => {
  it('appends steps in order with the task workspace and queues each create', async () => {
    const taskId = await newTask();
    const { itemId } = await createChecklistItem(adapter(), taskId, '  Book ﻙ flights ');
    await createChecklistItem(adapter(), taskId, 'Pack');
    const items = await listChecklistItems(adapter(), taskId);
    expect(items.map((item) => [item.text, item.done, item.workspace_id])).toEqual([
      ['Book ﻙ flights', false, seeded().work],
      ['Pack', false, seeded().work],
    ]);
    expect(items[0]?.id).toBe(itemId);
    const [first] = await ops('checklist_item');
    expect(first).toMatchObject({
      entityId: itemId,
      opType: 'create',
      workspaceId: seeded().work,
      fields: { task_id: taskId, text: 'Book ﻙ flights', done: '0', order_key: items[0]?.order_key },
    });
  });

  it('keys an unkeyed tail before appending after it', async () => {
    const taskId = await newTask();
    await createChecklistItem(adapter(), taskId, 'A');
    await createChecklistItem(adapter(), taskId, 'B');
    await createChecklistItem(adapter(), taskId, 'C');
    await adapter().execute("UPDATE checklist_item SET order_key = NULL WHERE text IN ('B', 'C')");
    await createChecklistItem(adapter(), taskId, 'D');
    const items = await listChecklistItems(adapter(), taskId);
    expect(items.map((item) => item.text)).toEqual(['A', 'B', 'C', 'D']);
    expect(items.every((item) => item.order_key !== null)).toBe(true);
    expect((await ops('checklist_item')).slice(3).map((op) => [op.opType, Object.keys(op.fields)])).toEqual([
      ['update', ['order_key']],
      ['update', ['order_key']],
      ['create', ['task_id', 'text', 'done', 'order_key']],
    ]);
  });

  it.each([
    { name: 'the first to the end', from: 0, to: 2, order: ['B', 'C', 'A'] },
    { name: 'an index past the end is clamped', from: 0, to: 5, order: ['B', 'C', 'A'] },
    { name: 'the last to the top', from: 2, to: 0, order: ['C', 'A', 'B'] },
    { name: 'a negative index is the top', from: 1, to: -3, order: ['B', 'A', 'C'] },
    { name: 'into the middle', from: 0, to: 1, order: ['B', 'A', 'C'] },
  ])('moves $name', async ({ from, to, order }) => {
    const taskId = await newTask();
    for (const text of ['A', 'B', 'C']) await createChecklistItem(adapter(), taskId, text);
    const items = await listChecklistItems(adapter(), taskId);
    await moveChecklistItem(adapter(), items[from]!, to);
    expect(await texts(taskId)).toEqual(order);
  });

  it('keeps its stored order through reorders and a failed write, and a retry lands', async () => {
    const taskId = await newTask();
    for (const text of ['A', 'B', 'C', 'D']) await createChecklistItem(adapter(), taskId, text);
    await adapter().execute('UPDATE checklist_item SET order_key = NULL');
    const failing = failingNthWrite(adapter());
    const item = (await listChecklistItems(failing, taskId))[0]!;
    // Four unkeyed rows: a move to the end keys the three others first, then the item.
    failing.failWrite(2);
    await expect(moveChecklistItem(failing, item, 3)).rejects.toBe('database is locked');
    // The re-key that landed stays; the keyed row sorts before the unkeyed ones.
    expect(await texts(taskId)).toEqual(['B', 'A', 'C', 'D']);
    await moveChecklistItem(failing, item, 3);
    expect(await texts(taskId)).toEqual(['B', 'C', 'D', 'A']);
    await moveChecklistItem(failing, (await listChecklistItems(failing, taskId))[1]!, 2);
    expect(await texts(taskId)).toEqual(['B', 'D', 'C', 'A']);
  });

  it('checks, edits, deletes and restores a step', async () => {
    const taskId = await newTask();
    await createChecklistItem(adapter(), taskId, 'Pack');
    let [item] = await listChecklistItems(adapter(), taskId);
    await toggleChecklistItem(adapter(), item!, true);
    await editChecklistItemText(adapter(), item!, '  Pack bags  ');
    [item] = await listChecklistItems(adapter(), taskId);
    expect([item?.text, item?.done]).toEqual(['Pack bags', true]);
    await deleteChecklistItem(adapter(), item!, '2025-03-01T10:00:00.000Z');
    expect(await texts(taskId)).toEqual([]);
    await restoreChecklistItem(adapter(), item!);
    expect(await texts(taskId)).toEqual(['Pack bags']);
    expect((await ops('checklist_item')).slice(1).map((op) => op.fields)).toEqual([
      { done: '1' },
      { text: 'Pack bags' },
      { deleted_at: '2025-03-01T10:00:00.000Z' },
      { deleted_at: null },
    ]);
  });
});

describe('comments', () => {
  it('are listed in posting order, edited with a time, deleted and restored', async () => {
    const taskId = await newTask();
    const { commentId } = await createComment(adapter(), taskId, ' first\nline ');
    await createComment(adapter(), taskId, 'second');
    let comments = await listComments(adapter(), taskId);
    expect(comments.map((c) => [c.body, c.edited_at, c.workspace_id])).toEqual([
      ['first\nline', null, seeded().work],
      ['second', null, seeded().work],
    ]);
    expect(comments[0]?.id).toBe(commentId);
    expect(comments[0]?.posted_at?.getTime()).toBeCloseTo(Date.now(), -5);
    await editComment(adapter(), comments[0]!, 'first, again', '2025-03-01T10:00:00.000Z');
    await deleteComment(adapter(), comments[1]!);
    comments = await listComments(adapter(), taskId);
    expect(comments.map((c) => [c.body, c.edited_at])).toEqual([['first, again', '2025-03-01T10:00:00.000Z']]);
    await restoreComment(adapter(), { ...comments[0]!, id: (await ops('comment'))[1]!.entityId });
    expect((await listComments(adapter(), taskId)).map((c) => c.body)).toEqual(['first, again', 'second']);
    expect((await ops('comment')).map((op) => [op.opType, op.fields])).toEqual([
      ['create', { task_id: taskId, body: 'first\nline' }],
      ['create', { task_id: taskId, body: 'second' }],
      ['update', { body: 'first, again', edited_at: '2025-03-01T10:00:00.000Z' }],
      ['update', { deleted_at: expect.any(String) }],
      ['update', { deleted_at: null }],
    ]);
  });

  it.each([
    { name: 'a version-7 id gives its millisecond', id: '018f3a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b', at: 0x018f3a2b4c5d },
    { name: 'in capitals too', id: '018F3A2B-4C5D-7E6F-BA9B-0C1D2E3F4A5B', at: 0x018f3a2b4c5d },
    { name: 'a version-4 id shows no time', id: '018f3a2b-4c5d-4e6f-8a9b-0c1d2e3f4a5b', at: null },
    { name: 'a wrong variant shows no time', id: '018f3a2b-4c5d-7e6f-ca9b-0c1d2e3f4a5b', at: null },
  ])('posting time: $name', ({ id, at }) => {
    expect(commentPostedAt(id)?.getTime() ?? null).toBe(at);
  });
});

describe('a task deleted and restored', () => {
  it('hides its checklist and comments, then shows them unchanged', async () => {
    const taskId = await newTask();
    await createChecklistItem(adapter(), taskId, 'Pack');
    await createComment(adapter(), taskId, 'note');
    const ref = { id: taskId, workspaceId: seeded().work };
    await softDeleteTask(adapter(), ref);
    expect([await texts(taskId), await listComments(adapter(), taskId)]).toEqual([[], []]);
    await restoreTask(adapter(), ref);
    expect(await texts(taskId)).toEqual(['Pack']);
    expect((await listComments(adapter(), taskId)).map((c) => c.body)).toEqual(['note']);
  });
});

describe('refused input writes nothing', () => {
  it.each([
    {
      name: 'a blank step',
      run: (taskId: string) => createChecklistItem(adapter(), taskId, '  '),
      error: 'checklist item text must not be blank',
    },
    {
      name: 'a blank step among appended ones',
      run: (taskId: string) => appendChecklistItems(adapter(), taskId, ['Book', ' ', 'Go'], { lastKey: null }),
      error: 'checklist item text must not be blank',
    },
    {
      name: 'steps appended to a missing task',
      run: () => appendChecklistItems(adapter(), 'nope', ['x'], { lastKey: null }),
      error: 'createChecklistItem: task nope does not exist',
    },
    { name: 'a blank comment', run: (taskId: string) => createComment(adapter(), taskId, '\n'), error: 'comment body must not be blank' },
    {
      name: 'a step of a missing task',
      run: () => createChecklistItem(adapter(), 'nope', 'x'),
      error: 'createChecklistItem: task nope does not exist',
    },
    {
      name: 'a comment of a missing task',
      run: () => createComment(adapter(), 'nope', 'x'),
      error: 'createComment: task nope does not exist',
    },
    {
      name: 'a step field outside the list',
      run: () => updateChecklistItem(adapter(), { id: 'x' }, { task_id: 'y' }),
      error: 'checklist_item field task_id cannot be updated',
    },
    {
      name: 'an inherited name as a field',
      run: () => updateChecklistItem(adapter(), { id: 'x' }, { toString: 'y' }),
      error: 'checklist_item field toString cannot be updated',
    },
    {
      name: 'a comment field outside the list',
      run: () => updateComment(adapter(), { id: 'x' }, { workspace_id: 'y' }),
      error: 'comment field workspace_id cannot be updated',
    },
    {
      name: 'a missing step',
      run: () => updateChecklistItem(adapter(), { id: 'x' }, { done: '1' }),
      error: 'checklist_item x does not exist',
    },
    { name: 'a missing comment', run: () => updateComment(adapter(), { id: 'x' }, { body: 'b' }), error: 'comment x does not exist' },
  ])('$name', async ({ run, error }) => {
    const taskId = await newTask();
    const before = (await ops('task')).length;
    await expect(run(taskId)).rejects.toThrow(error);
    expect((await adapter().select('SELECT COUNT(*) AS n FROM outbox'))[0]?.n).toBe(before);
  });
});
