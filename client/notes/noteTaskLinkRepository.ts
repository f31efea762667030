// A note's project, and the links between notes and tasks. A link's id is
// derived from the pair, so every device names it alike.
import type { DatabaseAdapter, SqlRow } from '../data/adapter';
import { textOrEmpty, textOrNull } from '../data/cells';
import { NOTE_TASK_LINK_NAMESPACE, uuidV5 } from '../changelog/uuidV5';
import { writeNoteChange } from './noteRepository';
import { readStoredInstant } from '../data/storedDates';

export interface LinkedTask {
  readonly id: string;
  readonly title: string;
  readonly editedAt: null;
}

export interface LinkedNote {
  readonly id: string;
  readonly title: string;
  readonly editedAt: string | null;
}

const kRevive = 'UPDATE note_task_link SET deleted_at = ? WHERE id = ?';
const kNoteOrder = 'ORDER BY (n.edited_at IS NULL), n.edited_at DESC, n.id ASC';

/** The note's workspace, deleted or not. */
export async function noteWorkspaceId(adapter: DatabaseAdapter, noteId: string): Promise<string> {
  const row = (await adapter.select('SELECT workspace_id FROM note WHERE id = ?', [noteId]))[0];
  if (!row) throw new Error(`note ${noteId} does not exist`);
  return String(row.workspace_id);
}

/** Sets or clears the note's project; the note does not count as edited. */
export async function setNoteProject(adapter: DatabaseAdapter, noteId: string, projectId: string | null): Promise<void> {
  const workspaceId = await noteWorkspaceId(adapter, noteId);
  await writeNoteChange(adapter, {
    sql: 'UPDATE note SET project_id = ? WHERE id = ?',
    params: [projectId, noteId],
    entityType: 'note',
    entityId: noteId,
    workspaceId,
    opType: 'update',
    fields: { project_id: projectId },
  });
}

export function noteTaskLinkId(noteId: string, taskId: string): Promise<string> {
  return uuidV5(NOTE_TASK_LINK_NAMESPACE, `${noteId}:${taskId}`);
}

async function linkRow(adapter: DatabaseAdapter, id: string): Promise<SqlRow | undefined> {
  return (await adapter.select('SELECT workspace_id, deleted_at FROM note_task_link WHERE id = ?', [id]))[0];
}

/** Links the pair, reviving an unlinked row; a live link is left as it is. */
export async function linkNoteAndTask(adapter: DatabaseAdapter, noteId: string, taskId: string): Promise<void> {
  const workspaceId = await noteWorkspaceId(adapter, noteId);
  const id = await noteTaskLinkId(noteId, taskId);
  const row = await linkRow(adapter, id);
  if (row) {
    if (row.deleted_at === null || row.deleted_at === undefined) return;
    await writeNoteChange(adapter, {
      sql: kRevive,
      params: [null, id],
      entityType: 'note_task_link',
      entityId: id,
      workspaceId,
      opType: 'update',
      fields: { deleted_at: null },
    });
    return;
  }
  await writeNoteChange(adapter, {
    sql: 'INSERT OR IGNORE INTO note_task_link (id, workspace_id, note_id, task_id) VALUES (?, ?, ?, ?)',
    params: [id, workspaceId, noteId, taskId],
    entityType: 'note_task_link',
    entityId: id,
    workspaceId,
    opType: 'create',
    fields: { note_id: noteId, task_id: taskId },
  });
}

/** Tombstones a live link; a missing or unlinked pair is no error. */
export async function unlinkNoteAndTask(
  adapter: DatabaseAdapter,
  noteId: string,
  taskId: string,
  at: Date = new Date(),
): Promise<void> {
  const id = await noteTaskLinkId(noteId, taskId);
  const row = await linkRow(adapter, id);
  if (!row || (row.deleted_at !== null && row.deleted_at !== undefined)) return;
  const time = at.toISOString();
  await writeNoteChange(adapter, {
    sql: kRevive,
    params: [time, id],
    entityType: 'note_task_link',
    entityId: id,
    workspaceId: String(row.workspace_id),
    opType: 'update',
    fields: { deleted_at: time },
  });
}

/** The live tasks linked to the note, oldest first. */
export async function listNoteTasks(adapter: DatabaseAdapter, noteId: string): Promise<LinkedTask[]> {
  const rows = await adapter.select(
    'SELECT t.id, t.title FROM note_task_link l JOIN task t ON t.id = l.task_id ' +
      'WHERE l.note_id = ? AND l.deleted_at IS NULL AND t.deleted_at IS NULL ORDER BY t.created_at ASC, t.id ASC',
    [noteId],
  );
  return rows.map((row) => ({ id: String(row.id), title: textOrEmpty(row.title), editedAt: null }));
}

const toLinkedNote = (row: SqlRow): LinkedNote => ({
  id: String(row.id),
  title: textOrEmpty(row.title),
  editedAt: readStoredInstant(textOrNull(row.edited_at), 'edited_at'),
});

/** The live notes linked to the task, last edited first. */
export async function listNotesOfTask(adapter: DatabaseAdapter, taskId: string): Promise<LinkedNote[]> {
  const rows = await adapter.select(
    'SELECT n.id, n.title, n.edited_at FROM note_task_link l JOIN note n ON n.id = l.note_id ' +
      `WHERE l.task_id = ? AND l.deleted_at IS NULL AND n.deleted_at IS NULL ${kNoteOrder}`,
    [taskId],
  );
  return rows.map(toLinkedNote);
}

/** The live notes of the project, last edited first. */
export async function listNotesOfProject(adapter: DatabaseAdapter, projectId: string): Promise<LinkedNote[]> {
  const rows = await adapter.select(
    `SELECT n.id, n.title, n.edited_at FROM note n WHERE n.project_id = ? AND n.deleted_at IS NULL ${kNoteOrder}`,
    [projectId],
  );
  return rows.map(toLinkedNote);
}
