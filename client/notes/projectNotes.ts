// The live notes of one project, for the project page's notes tab.
import type { DatabaseAdapter } from '../data/adapter';

export interface ProjectNote {
  readonly id: string;
  readonly title: string;
  readonly editedAt: string | null;
}

/** Last edited first, never-edited ones last, ties by id. */
export async function listProjectNotes(adapter: DatabaseAdapter, projectId: string): Promise<ProjectNote[]> {
  const rows = await adapter.select(
    'SELECT id, title, edited_at FROM note WHERE project_id = ? AND deleted_at IS NULL ' +
      'ORDER BY (edited_at IS NULL), edited_at DESC, id ASC',
    [projectId],
  );
  return rows.map((row) => ({
    id: String(row.id),
    title: row.title === null || row.title === undefined ? '' : String(row.title),
    editedAt: row.edited_at === null || row.edited_at === undefined ? null : String(row.edited_at),
  }));
}
