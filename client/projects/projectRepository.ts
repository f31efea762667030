// Creates and updates projects through the local write path. The project list
// is the workspace store's; the counts of their tasks are the task repository's.
import type { DatabaseAdapter, SqlStatement } from '../data/adapter';
import { normalizeFields } from '../data/text';
import { newUuidV7 } from '../data/uuid';
import { getClockContext } from '../changelog/clockContext';
import { PROJECT_ENTITY } from '../changelog/entityRegistry';
import { writeLocalChange, type LocalOp } from '../changelog/localWrite';
import { PROJECT_TEXT_FIELDS, ProjectStatus, projectFieldsOf, type NewProject, type ProjectChanges } from './projectModel';

/** The refusal of a project without a workspace; nothing is written. */
export const PROJECT_NEEDS_WORKSPACE = 'createProject: a project needs a workspace';

async function writeProject(
  adapter: DatabaseAdapter,
  statement: SqlStatement,
  opId: string,
  op: Omit<LocalOp, 'entityType'>,
): Promise<void> {
  const context = await getClockContext(adapter);
  await writeLocalChange(adapter, {
    entityStatement: statement,
    opId,
    hlcGenerator: context.hlcGenerator,
    actorId: context.actorId,
    op: { ...op, entityType: PROJECT_ENTITY.entityType },
  });
}

/** Stores a new project; its operation id is the project id, so a repeated save stores it once. */
export async function createProject(adapter: DatabaseAdapter, project: NewProject): Promise<void> {
  if (!project.workspaceId) throw new Error(PROJECT_NEEDS_WORKSPACE);
  const n = normalizeFields(project, PROJECT_TEXT_FIELDS);
  await writeProject(
    adapter,
    {
      sql:
        'INSERT OR IGNORE INTO project (id, workspace_id, name, color, created_at, description, status, target_date) ' +
        'VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
      params: [
        n.id,
        n.workspaceId,
        n.name,
        n.color,
        n.createdAt,
        n.description ?? null,
        n.status ?? ProjectStatus.active,
        n.targetDate ?? null,
      ],
    },
    n.id,
    { entityId: n.id, workspaceId: n.workspaceId, opType: 'create', fields: projectFieldsOf(n) },
  );
}

/** Writes the changed keys; nothing when none maps to a column. */
export async function updateProject(
  adapter: DatabaseAdapter,
  project: { readonly id: string; readonly workspaceId: string },
  changes: ProjectChanges,
): Promise<void> {
  const fields = projectFieldsOf(normalizeFields(changes, PROJECT_TEXT_FIELDS));
  const columns = Object.keys(fields);
  if (columns.length === 0) return;
  if ((await adapter.select('SELECT id FROM project WHERE id = ?', [project.id])).length === 0) {
    throw new Error(`project ${project.id} does not exist`);
  }
  await writeProject(
    adapter,
    {
      sql: `UPDATE project SET ${columns.map((column) => `${column} = ?`).join(', ')} WHERE id = ?`,
      params: [...columns.map((column) => fields[column] ?? null), project.id],
    },
    newUuidV7(),
    { entityId: project.id, workspaceId: project.workspaceId, opType: 'update', fields },
  );
}
