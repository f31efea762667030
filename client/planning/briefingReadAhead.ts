// The briefing's tasks, read as soon as the database is ready at start: the host answers while
// the page still draws the shell, and the Today pane's first load takes the answer.
import { startRead } from '../data/readAhead';
import type { BoardTask } from '../tasks/model/taskModel';
import { listBriefingTasks } from '../tasks/model/taskRepository';

const briefingTasks = startRead<BoardTask[]>('briefing tasks', (adapter) => listBriefingTasks(adapter));

export const { prefetch: prefetchBriefingTasks, read: readBriefingTasks, arrived: arrivedBriefingTasks } = briefingTasks;
