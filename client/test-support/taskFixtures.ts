// Test support: task records for the pure rules, every column given.
import type { BoardTask } from '../tasks/model/taskModel';

/** A to-do card without day, key or project, changed by `overrides`. */
export function boardTask(overrides: Partial<BoardTask> = {}): BoardTask {
  return {
    id: 'a',
    title: 'Task',
    description: null,
    created_at: '2025-01-01T00:00:00.000Z',
    workspace_id: null,
    project_id: null,
    priority: null,
    start_instant: null,
    end_instant: null,
    tz_id: null,
    start_local_text: null,
    end_local_text: null,
    status: 'todo',
    deadline: null,
    planned_date: null,
    board_order: null,
    waiting_on: null,
    resurface_date: null,
    review_interval: null,
    completed_at: null,
    plan_date: null,
    ...overrides,
  };
}
