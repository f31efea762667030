// The briefing's tasks, read as soon as the database is ready at start: the host answers while
// the page still draws the shell, and the Today pane's first load takes the answer.
import type { DatabaseAdapter } from '../data/adapter';
import { heldRead, prefetch, readKind, takeRead } from '../data/readAhead';
import type { BoardTask } from '../tasks/model/taskModel';
import { listBriefingTasks } from '../tasks/model/taskRepository';

const kBriefingTasks = readKind<BoardTask[]>('briefing tasks');

/** Reads the briefing's tasks under the data token `token`, for the load that comes under it. */
export function prefetchBriefingTasks(adapter: DatabaseAdapter, token: number): void {
  prefetch(adapter, kBriefingTasks, 'all', token, () => listBriefingTasks(adapter));
}

/** The reading made ahead under this very token, once; else a read of its own. */
export function readBriefingTasks(adapter: DatabaseAdapter, token: number): Promise<BoardTask[]> {
  return takeRead(adapter, kBriefingTasks, 'all', token)?.answer ?? listBriefingTasks(adapter);
}

/** The reading made ahead under `token`, when its answer has already arrived: the pane's first draw starts with it. */
export function arrivedBriefingTasks(adapter: DatabaseAdapter, token: number): BoardTask[] | null {
  return heldRead(adapter, kBriefingTasks, 'all', token)?.arrived() ?? null;
}
