// Creates and updates projects through the local write path and counts each
// project's tasks. The project list itself is the workspace store's.
import type { DatabaseAdapter, SqlStatement } from '../data/adapter';
import type { LocalDate } from '../data/localDate';
import { normalizeFields } from '../data/text';
import { newUuidV7 } from '../data/uuid';
import { getClockContext } from '../changelog/clockContext';
import { PROJECT_ENTITY } from '../changelog/entityRegistry';
import { writeLocalChange, type LocalOp } from '../changelog/localWrite';
import { listProjects } from '../workspaces/workspaceStore';
import { isOverdue } from '../tasks/taskDates';
import { TaskStatus } from '../tasks/taskModel';
import {
  PROJECT_STATUS_ORDER,
  PROJECT_TEXT_FIELDS,
  ProjectStatus,
  projectFieldsOf,
  type NewProject,
  type ProjectChanges,
  type ProjectSummary,
} from './projectModel';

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

function statusRank(status: string): number {
  return PROJECT_STATUS_ORDER[status as ProjectStatus] ?? PROJECT_STATUS_ORDER.active;
}

/** Each project with the counts of its live tasks; active first, then on hold, then archived. */
export async function listProjectSummaries(adapter: DatabaseAdapter, today: LocalDate): Promise<ProjectSummary[]> {
  const projects = await listProjects(adapter);
  const rows = await adapter.select(
    'SELECT project_id, status, deadline FROM task WHERE deleted_at IS NULL AND project_id IS NOT NULL',
  );
  const counts = new Map<string, { open: number; overdue: number; done: number; total: number }>();
  for (const row of rows) {
    const projectId = String(row.project_id);
    const status = row.status === null || row.status === undefined ? TaskStatus.backlog : String(row.status);
    const deadline = row.deadline === null || row.deadline === undefined ? null : String(row.deadline);
    const count = counts.get(projectId) ?? { open: 0, overdue: 0, done: 0, total: 0 };
    count.total += 1;
    if (status === TaskStatus.done) count.done += 1;
    else count.open += 1;
    if (isOverdue({ status, deadline }, today)) count.overdue += 1;
    counts.set(projectId, count);
  }
  const summaries = projects.map((project): ProjectSummary => {
    const count = counts.get(project.id) ?? { open: 0, overdue: 0, done: 0, total: 0 };
    return { project, ...count, progress: count.total === 0 ? null : Math.round((count.done / count.total) * 100) };
  });
  // Array.prototype.sort is stable: creation order holds within a status.
  return summaries.sort((a, b) => statusRank(a.project.status) - statusRank(b.project.status));
}
