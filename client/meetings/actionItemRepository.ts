// A meeting's action items: short to-dos with an owner and a due day that
// are either made a task or dismissed.
import type { DatabaseAdapter, SqlRow } from '../data/adapter';
import type { LocalDate } from '../data/localDate';
import { compareByOrderKey, keyBetween } from '../data/orderKey';
import { normalizeFields, normalizeText } from '../data/text';
import { newUuidV7 } from '../data/uuid';
import { ACTION_ITEM_ENTITY } from '../changelog/entityRegistry';
import type { FieldValues } from '../changelog/localWrite';
import { updateStatement, writeRowChange } from '../changelog/rowChange';
import { zoneLocalPosition } from '../i18n/locale';
import { linkNoteAndTask } from '../notes/noteTaskLinkRepository';
import { textOrNull } from '../data/cells';
import { readStoredDay } from '../data/storedDates';

export interface ActionItem {
  readonly id: string;
  readonly text: string;
  /** Null stands for the user. */
  readonly owner: string | null;
  readonly dueDate: LocalDate | null;
  readonly taskId: string | null;
  readonly dismissed: boolean;
}

export interface OpenActionItem extends ActionItem {
  readonly noteId: string;
  readonly meetingTitle: string;
  /** The meeting's day in the review's time zone; null without a start time. */
  readonly meetingDay: LocalDate | null;
}

export interface ActionItemDraft {
  readonly text: string;
  readonly owner: string | null;
  readonly dueDate: LocalDate | null;
}

export interface ActionItemEdit {
  readonly text?: string;
  readonly owner?: string | null;
  readonly dueDate?: LocalDate | null;
}

const kItemColumns = 'id, note_id, text, owner, due_date, order_key, task_id, dismissed_at';

interface ItemRow extends ActionItem {
  readonly orderKey: string | null;
}

function toItem(row: SqlRow): ItemRow {
  return {
    id: String(row.id),
    text: textOrNull(row.text) ?? '',
    owner: textOrNull(row.owner),
    // A due day that is no day (another writer's, '2025-02-30') reads as none rather than failing the list.
    dueDate: readStoredDay(textOrNull(row.due_date), 'due_date'),
    taskId: textOrNull(row.task_id),
    dismissed: row.dismissed_at !== null && row.dismissed_at !== undefined,
    orderKey: textOrNull(row.order_key),
  };
}

const byItemKey = compareByOrderKey<ItemRow>((item) => item.orderKey);

function withoutKey({ orderKey: _orderKey, ...item }: ItemRow): ActionItem {
  return item;
}

/** The meeting's live items in their order, dismissed ones included. */
export async function listActionItems(adapter: DatabaseAdapter, noteId: string): Promise<ActionItem[]> {
  const rows = await adapter.select(`SELECT ${kItemColumns} FROM action_item WHERE note_id = ? AND deleted_at IS NULL`, [
    noteId,
  ]);
  return rows.map(toItem).sort(byItemKey).map(withoutKey);
}

/** A new item at the end of the meeting's list; answers its id. */
export async function addActionItem(adapter: DatabaseAdapter, noteId: string, draft: ActionItemDraft): Promise<string> {
  const note = (await adapter.select('SELECT workspace_id FROM note WHERE id = ?', [noteId]))[0];
  if (!note) throw new Error(`note ${noteId} does not exist`);
  const workspaceId = String(note.workspace_id);
  const last = (
    await adapter.select(
      'SELECT MAX(order_key) AS k FROM action_item WHERE note_id = ? AND deleted_at IS NULL AND order_key IS NOT NULL',
      [noteId],
    )
  )[0];
  const orderKey = keyBetween(textOrNull(last?.k), null);
  const id = newUuidV7();
  const text = normalizeText(draft.text);
  const owner = draft.owner === null ? null : normalizeText(draft.owner);
  await writeRowChange(
    adapter,
    {
      sql:
        'INSERT OR IGNORE INTO action_item (id, workspace_id, note_id, text, owner, due_date, order_key) ' +
        'VALUES (?, ?, ?, ?, ?, ?, ?)',
      params: [id, workspaceId, noteId, text, owner, draft.dueDate, orderKey],
    },
    {
      entityType: 'action_item',
      entityId: id,
      workspaceId,
      opType: 'create',
      fields: { note_id: noteId, text, owner, due_date: draft.dueDate, order_key: orderKey },
    },
  );
  return id;
}

/** One update of the item's given columns. */
export async function updateActionItem(adapter: DatabaseAdapter, itemId: string, values: FieldValues): Promise<void> {
  const row = (await adapter.select('SELECT workspace_id FROM action_item WHERE id = ?', [itemId]))[0];
  if (!row) throw new Error(`action item ${itemId} does not exist`);
  const fields = normalizeFields({ ...values }, ['text', 'owner']);
  await writeRowChange(adapter, updateStatement(ACTION_ITEM_ENTITY, itemId, fields), {
    entityType: 'action_item',
    entityId: itemId,
    workspaceId: String(row.workspace_id),
    opType: 'update',
    fields,
  });
}

/** Writes the fields the edit names; nothing when it names none. */
export async function editActionItem(adapter: DatabaseAdapter, itemId: string, edit: ActionItemEdit): Promise<void> {
  const values: Record<string, string | null> = {};
  if (edit.text !== undefined) values.text = edit.text;
  if (edit.owner !== undefined) values.owner = edit.owner;
  if (edit.dueDate !== undefined) values.due_date = edit.dueDate;
  if (Object.keys(values).length > 0) await updateActionItem(adapter, itemId, values);
}

export function dismissActionItem(adapter: DatabaseAdapter, itemId: string, now: Date = new Date()): Promise<void> {
  return updateActionItem(adapter, itemId, { dismissed_at: now.toISOString() });
}

export function undismissActionItem(adapter: DatabaseAdapter, itemId: string): Promise<void> {
  return updateActionItem(adapter, itemId, { dismissed_at: null });
}

/** Marks the item with the task made from it; the task then lists the meeting among its notes. */
export async function attachTaskToActionItem(
  adapter: DatabaseAdapter,
  itemId: string,
  noteId: string,
  taskId: string,
): Promise<void> {
  await updateActionItem(adapter, itemId, { task_id: taskId });
  await linkNoteAndTask(adapter, noteId, taskId);
}

/**
 * The items still to sort on a review day: no task, not dismissed, of a live
 * meeting held on or before that day (or with no start time), oldest first.
 */
export async function listOpenActionItems(
  adapter: DatabaseAdapter,
  reviewDay: LocalDate,
  timeZone: string,
): Promise<OpenActionItem[]> {
  const rows = await adapter.select(
    'SELECT a.id, a.note_id, a.text, a.owner, a.due_date, a.order_key, a.task_id, a.dismissed_at, n.title AS meeting_title, m.start_instant ' +
      'FROM action_item a JOIN note n ON n.id = a.note_id ' +
      'JOIN meeting_note m ON m.note_id = a.note_id AND m.deleted_at IS NULL ' +
      'WHERE a.deleted_at IS NULL AND a.task_id IS NULL AND a.dismissed_at IS NULL AND n.deleted_at IS NULL',
  );
  const items = rows.map((row) => {
    const start = textOrNull(row.start_instant);
    return {
      ...toItem(row),
      noteId: String(row.note_id),
      meetingTitle: textOrNull(row.meeting_title) ?? '',
      meetingDay: start === null ? null : (zoneLocalPosition(start, timeZone)?.day ?? null),
    };
  });
  return items
    .filter((item) => item.meetingDay === null || item.meetingDay <= reviewDay)
    .sort((x, y) => {
      if (x.meetingDay !== y.meetingDay) {
        if (x.meetingDay === null) return 1;
        if (y.meetingDay === null) return -1;
        return x.meetingDay < y.meetingDay ? -1 : 1;
      }
      if (x.noteId !== y.noteId) return x.noteId < y.noteId ? -1 : 1;
      return byItemKey(x, y);
    })
    .map(({ orderKey: _orderKey, ...item }) => item);
}
