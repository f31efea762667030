// A task's comments in `comment`, listed in posting order while the task is live.
import type { DatabaseAdapter, SqlRow } from '../../data/adapter';
import type { FieldValues } from '../../changelog/localWrite';
import { textOrEmpty, textOrNull } from '../../data/cells';
import { cleanChildText, insertChild, taskWorkspaceFor, updateChild } from './taskChildWrite';

export interface Comment {
  readonly id: string;
  readonly task_id: string;
  readonly workspace_id: string | null;
  readonly body: string;
  readonly edited_at: string | null;
  readonly posted_at: Date | null;
}

export const UUID_V7_PATTERN = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

const kUpdatable: ReadonlySet<string> = new Set(['body', 'edited_at', 'deleted_at']);

export function cleanCommentBody(body: string): string {
  return cleanChildText(body, 'comment body must not be blank');
}

/** A comment stores no creation time: a version-7 id starts with its milliseconds. */
export function commentPostedAt(id: string): Date | null {
  if (!UUID_V7_PATTERN.test(id)) return null;
  return new Date(parseInt(id.slice(0, 8) + id.slice(9, 13), 16));
}

function toComment(row: SqlRow): Comment {
  const id = String(row.id);
  return {
    id,
    task_id: String(row.task_id),
    workspace_id: textOrNull(row.workspace_id),
    body: textOrEmpty(row.body),
    edited_at: textOrNull(row.edited_at),
    posted_at: commentPostedAt(id),
  };
}

export async function listComments(adapter: DatabaseAdapter, taskId: string): Promise<Comment[]> {
  const rows = await adapter.select(
    'SELECT c.id, c.task_id, c.workspace_id, c.body, c.edited_at FROM comment c ' +
      'JOIN task t ON t.id = c.task_id AND t.deleted_at IS NULL ' +
      'WHERE c.task_id = ? AND c.deleted_at IS NULL ORDER BY c.id ASC',
    [taskId],
  );
  return rows.map(toComment);
}

export async function createComment(adapter: DatabaseAdapter, taskId: string, body: string): Promise<{ commentId: string }> {
  const clean = cleanCommentBody(body);
  const workspaceId = await taskWorkspaceFor(adapter, taskId, 'createComment');
  const commentId = await insertChild(adapter, 'comment', workspaceId, { task_id: taskId, body: clean });
  return { commentId };
}

export function updateComment(adapter: DatabaseAdapter, comment: Pick<Comment, 'id'>, fields: FieldValues): Promise<void> {
  return updateChild(adapter, 'comment', kUpdatable, comment.id, fields);
}

export function editComment(
  adapter: DatabaseAdapter,
  comment: Comment,
  body: string,
  at: string = new Date().toISOString(),
): Promise<void> {
  return updateComment(adapter, comment, { body: cleanCommentBody(body), edited_at: at });
}

export function deleteComment(
  adapter: DatabaseAdapter,
  comment: Comment,
  at: string = new Date().toISOString(),
): Promise<void> {
  return updateComment(adapter, comment, { deleted_at: at });
}

export function restoreComment(adapter: DatabaseAdapter, comment: Comment): Promise<void> {
  return updateComment(adapter, comment, { deleted_at: null });
}
