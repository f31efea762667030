import { describe, expect, it } from 'vitest';
import type { Project } from '../../workspaces/workspaceStore';
import { boardTask } from '../../test-support/taskFixtures';
import { applyTaskFilter, EMPTY_TASK_FILTER, groupTasks, isFilterActive, type TaskFilter } from './taskFilter';

const project = (id: string, name: string, status = 'active'): Project => ({
  id,
  workspaceId: 'w',
  name,
  color: '#000000',
  createdAt: '2025-01-01T00:00:00.000Z',
  description: null,
  status,
  targetDate: null,
});

const filter = (parts: Partial<TaskFilter>): TaskFilter => ({ ...EMPTY_TASK_FILTER, ...parts });

describe('the task filter', () => {
  const tasks = [
    boardTask({ id: 'a', project_id: 'p1', priority: 'P1', status: 'todo', planned_date: '2025-05-02' }),
    boardTask({ id: 'b', project_id: null, priority: null, status: 'follow_up', resurface_date: '2025-01-01' }),
    // No planned day: the day of the local text counts, whatever the instant says.
    boardTask({ id: 'c', priority: 'P3', status: 'done', start_local_text: '2025-05-01 23:30', start_instant: '2025-05-02T03:00:00.000Z' }),
    boardTask({ id: 'd', project_id: 'p2', status: 'blocked', start_instant: '2025-05-03T12:00:00.000Z' }),
  ];

  it.each([
    { name: 'nothing set keeps every task', parts: {}, ids: ['a', 'b', 'c', 'd'] },
    { name: 'projects need a project of the list', parts: { projectIds: ['p1', 'p2'] }, ids: ['a', 'd'] },
    { name: 'priorities need a priority of the list', parts: { priorities: ['P1', 'P3'] }, ids: ['a', 'c'] },
    { name: 'statuses read the stored status, not the due follow-up', parts: { statuses: ['todo' as const] }, ids: ['a'] },
    { name: 'a day range takes the local text before the instant', parts: { whenFrom: '2025-05-01', whenTo: '2025-05-01' }, ids: ['c'] },
    { name: 'a task without a day fails any day bound', parts: { whenTo: '2025-12-31' }, ids: ['a', 'c', 'd'] },
    { name: 'every set part must hold', parts: { priorities: ['P1'], statuses: ['done' as const] }, ids: [] },
  ])('$name', ({ parts, ids }) => {
    const result = applyTaskFilter(tasks, filter(parts));
    expect(result.map((task) => task.id)).toEqual(ids);
    expect(isFilterActive(filter(parts))).toBe(Object.keys(parts).length > 0);
  });
});

describe('grouping', () => {
  const projects = [project('A', 'Alpha'), project('B', 'Beta')];
  const tasks = [
    boardTask({ id: '1', project_id: 'B', priority: 'P2' }),
    boardTask({ id: '2', project_id: null, priority: 'P5' }),
    boardTask({ id: '3', project_id: 'A', priority: null }),
    boardTask({ id: '4', project_id: 'X', priority: 'P1' }),
    boardTask({ id: '5', project_id: 'B', priority: 'P2' }),
  ];

  it('by project follows the project list, then unknown projects, then no project', () => {
    expect(groupTasks(tasks, 'project', projects).map((group) => [group.key, group.label, group.tasks.map((task) => task.id)])).toEqual([
      ['A', 'Alpha', ['3']],
      ['B', 'Beta', ['1', '5']],
      ['X', '', ['4']],
      ['none', '', ['2']],
    ]);
  });

  it('by priority runs P1 to P4, every other value in the last band', () => {
    expect(groupTasks(tasks, 'priority', projects).map((group) => [group.key, group.tasks.map((task) => task.id)])).toEqual([
      ['P1', ['4']],
      ['P2', ['1', '5']],
      ['none', ['2', '3']],
    ]);
  });

  it('none is one group without a heading, in list order', () => {
    expect(groupTasks(tasks, 'none', projects)).toEqual([{ key: 'all', label: '', tasks }]);
  });
});
