// A task's checklist: ordered steps in `checklist_item`, listed while the task is live.
import type { DatabaseAdapter, SqlRow } from '../../data/adapter';
import { keyBetween, rekeyForInsert } from '../../data/orderKey';
import type { FieldValues } from '../../changelog/localWrite';
import { textOrEmpty, textOrNull } from '../../data/cells';
import { cleanChildText, insertChild, insertChildren, taskWorkspaceFor, updateChild } from './taskChildWrite';

export interface ChecklistItem {
  readonly id: string;
  readonly task_id: string;
  readonly workspace_id: string | null;
  readonly text: string;
  readonly done: boolean;
  readonly order_key: string | null;
}

/** A step as the editor shows it: what its writes need, without the key and workspace they read afresh. */
export type ChecklistStep = Pick<ChecklistItem, 'id' | 'task_id' | 'text' | 'done'>;

/** A step typed on the new-task page before the task exists. */
export interface DraftStep {
  readonly id: string;
  readonly text: string;
}

const kUpdatable: ReadonlySet<string> = new Set(['text', 'done', 'order_key', 'deleted_at']);

export function cleanChecklistText(text: string): string {
  return cleanChildText(text, 'checklist item text must not be blank');
}

function toChecklistItem(row: SqlRow): ChecklistItem {
  return {
    id: String(row.id),
    task_id: String(row.task_id),
    workspace_id: textOrNull(row.workspace_id),
    text: textOrEmpty(row.text),
    done: row.done === '1',
    order_key: textOrNull(row.order_key),
  };
}

/** A draft step as the section shows it. */
export function draftAsItem(step: DraftStep): ChecklistStep {
  return { id: step.id, task_id: '', text: step.text, done: false };
}

const kListedSteps =
  'FROM checklist_item c JOIN task t ON t.id = c.task_id AND t.deleted_at IS NULL ' +
  'WHERE c.task_id = ? AND c.deleted_at IS NULL ORDER BY (c.order_key IS NULL), c.order_key, c.id';

export async function listChecklistItems(adapter: DatabaseAdapter, taskId: string): Promise<ChecklistItem[]> {
  const rows = await adapter.select(`SELECT c.id, c.task_id, c.workspace_id, c.text, c.done, c.order_key ${kListedSteps}`, [
    taskId,
  ]);
  return rows.map(toChecklistItem);
}

/**
 * The steps in the same order, for the editor: a long checklist's keys grow with every append,
 * and carrying them made most of what a long list's read sends and parses.
 */
export async function listChecklistSteps(adapter: DatabaseAdapter, taskId: string): Promise<ChecklistStep[]> {
  const rows = await adapter.select(`SELECT c.id, c.text, c.done ${kListedSteps}`, [taskId]);
  return rows.map((row) => ({ id: String(row.id), task_id: taskId, text: textOrEmpty(row.text), done: row.done === '1' }));
}

export function updateChecklistItem(
  adapter: DatabaseAdapter,
  item: Pick<ChecklistItem, 'id'>,
  fields: FieldValues,
): Promise<void> {
  return updateChild(adapter, 'checklist_item', kUpdatable, item.id, fields);
}

async function writeRekeys(
  adapter: DatabaseAdapter,
  rekeys: readonly { readonly row: ChecklistItem; readonly key: string }[],
): Promise<void> {
  for (const { row, key } of rekeys) await updateChecklistItem(adapter, row, { order_key: key });
}

/** Where a new step goes: after the stored step with this key (null: the checklist is empty). */
export interface KnownTail {
  readonly lastKey: string | null;
}

/**
 * Appends a step: keys the unkeyed tail first, then inserts after it. Each call adds a new item.
 * A caller that wrote the checklist itself passes its `tail`, so the checklist is not listed again.
 */
export async function createChecklistItem(
  adapter: DatabaseAdapter,
  taskId: string,
  text: string,
  tail?: KnownTail,
): Promise<{ itemId: string; orderKey: string }> {
  const clean = cleanChecklistText(text);
  const workspaceId = await taskWorkspaceFor(adapter, taskId, 'createChecklistItem');
  let orderKey: string;
  if (tail) {
    orderKey = keyBetween(tail.lastKey, null);
  } else {
    const items = await listChecklistItems(adapter, taskId);
    const plan = rekeyForInsert(items, items.length, (item) => item.order_key);
    await writeRekeys(adapter, plan.preceding);
    orderKey = plan.key;
  }
  const itemId = await insertChild(adapter, 'checklist_item', workspaceId, {
    task_id: taskId,
    text: clean,
    done: '0',
    order_key: orderKey,
  });
  return { itemId, orderKey };
}

/**
 * Appends steps after `tail`, in order, as one batch: all are stored or none. Each step is the same
 * create, with its own operation, that `createChecklistItem` writes; every text is checked first.
 */
export async function appendChecklistItems(
  adapter: DatabaseAdapter,
  taskId: string,
  texts: readonly string[],
  tail: KnownTail,
): Promise<{ itemId: string; orderKey: string }[]> {
  const clean = texts.map(cleanChecklistText);
  if (clean.length === 0) return [];
  const workspaceId = await taskWorkspaceFor(adapter, taskId, 'createChecklistItem');
  const keys: string[] = [];
  let last = tail.lastKey;
  for (let i = 0; i < clean.length; i++) {
    last = keyBetween(last, null);
    keys.push(last);
  }
  const ids = await insertChildren(
    adapter,
    'checklist_item',
    workspaceId,
    clean.map((text, i) => ({ task_id: taskId, text, done: '0', order_key: keys[i] ?? null })),
  );
  return ids.map((itemId, i) => ({ itemId, orderKey: keys[i] as string }));
}

export function toggleChecklistItem(
  adapter: DatabaseAdapter,
  item: Pick<ChecklistItem, 'id'>,
  done: boolean,
): Promise<void> {
  return updateChecklistItem(adapter, item, { done: done ? '1' : '0' });
}

/** Re-keys the item to `toIndex` among the task's other items, as stored now. */
export async function moveChecklistItem(
  adapter: DatabaseAdapter,
  item: Pick<ChecklistItem, 'id' | 'task_id'>,
  toIndex: number,
): Promise<void> {
  const others = (await listChecklistItems(adapter, item.task_id)).filter((other) => other.id !== item.id);
  const index = Math.min(Math.max(0, Math.trunc(toIndex)), others.length);
  const plan = rekeyForInsert(others, index, (other) => other.order_key);
  await writeRekeys(adapter, plan.preceding);
  await updateChecklistItem(adapter, item, { order_key: plan.key });
}

export function editChecklistItemText(
  adapter: DatabaseAdapter,
  item: Pick<ChecklistItem, 'id'>,
  text: string,
): Promise<void> {
  return updateChecklistItem(adapter, item, { text: cleanChecklistText(text) });
}

export function deleteChecklistItem(
  adapter: DatabaseAdapter,
  item: Pick<ChecklistItem, 'id'>,
  at: string = new Date().toISOString(),
): Promise<void> {
  return updateChecklistItem(adapter, item, { deleted_at: at });
}

export function restoreChecklistItem(adapter: DatabaseAdapter, item: Pick<ChecklistItem, 'id'>): Promise<void> {
  return updateChecklistItem(adapter, item, { deleted_at: null });
}
