// Each project with the counts of its live tasks, for the project screens. It
// sits with the tasks because the counts follow the task rules (status, overdue).
import type { DatabaseAdapter } from '../../data/adapter';
import { textOrNull } from '../../data/cells';
import type { LocalDate } from '../../data/localDate';
import { PROJECT_STATUS_ORDER, type ProjectStatus, type ProjectSummary } from '../../projects/projectModel';
import { listProjects } from '../../workspaces/workspaceStore';
import { isOverdue } from './taskDates';
import { TaskStatus } from './taskModel';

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
    const deadline = textOrNull(row.deadline);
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
