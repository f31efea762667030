import { describe, expect, it } from 'vitest';
import { buildPlacementFields, planLaneAppend, type PlacementFields } from './placement';
import type { BoardTask, PlacementTarget, TaskStatus } from './taskModel';
import { clearSnoozeOnRetime } from './taskModel';

const kNow = '2025-03-10T09:15:00.000Z';

describe('the columns of a placement', () => {
  const status = (from: TaskStatus, to: TaskStatus, extra: Partial<PlacementTarget> = {}): PlacementTarget =>
    ({ kind: 'status', from, to, boardOrder: 'k', ...extra }) as PlacementTarget;
  const cases: [string, PlacementTarget, PlacementFields][] = [
    ['a reorder writes only the key', { kind: 'reorder', boardOrder: 'k' }, { board_order: 'k' }],
    ['a band change writes priority and key', { kind: 'band', priority: 'P2', boardOrder: 'k' }, { priority: 'P2', board_order: 'k' }],
    ['the band without priority writes null', { kind: 'band', priority: null, boardOrder: 'k' }, { priority: null, board_order: 'k' }],
    ['into done stamps the move time', status('todo', 'done'), { status: 'done', board_order: 'k', completed_at: kNow }],
    ['done to done keeps the stamp', status('done', 'done'), { status: 'done', board_order: 'k' }],
    ['out of done clears the stamp', status('done', 'todo'), { status: 'todo', board_order: 'k', completed_at: null }],
    [
      'into follow-up writes day and rhythm',
      status('todo', 'follow_up', { resurfaceDate: '2025-03-17', reviewInterval: '1w' }),
      { status: 'follow_up', board_order: 'k', resurface_date: '2025-03-17', review_interval: '1w' },
    ],
    [
      'into follow-up without a rhythm writes null for it',
      status('in_progress', 'follow_up', { resurfaceDate: '2025-03-17' }),
      { status: 'follow_up', board_order: 'k', resurface_date: '2025-03-17', review_interval: null },
    ],
    [
      'follow-up to follow-up rewrites the day',
      status('follow_up', 'follow_up', { resurfaceDate: '2025-04-01', reviewInterval: null }),
      { status: 'follow_up', board_order: 'k', resurface_date: '2025-04-01', review_interval: null },
    ],
    [
      'out of follow-up clears day and rhythm',
      status('follow_up', 'todo'),
      { status: 'todo', board_order: 'k', resurface_date: null, review_interval: null },
    ],
    [
      'follow-up into done clears the rhythm and stamps',
      status('follow_up', 'done'),
      { status: 'done', board_order: 'k', completed_at: kNow, resurface_date: null, review_interval: null },
    ],
    [
      'into blocked writes what it waits on',
      status('todo', 'blocked', { waitingOn: 'vendor reply' }),
      { status: 'blocked', board_order: 'k', waiting_on: 'vendor reply' },
    ],
    [
      'into blocked with nothing named clears it',
      status('todo', 'blocked', { waitingOn: null }),
      { status: 'blocked', board_order: 'k', waiting_on: null },
    ],
    ['out of blocked keeps what it waited on', status('blocked', 'in_progress'), { status: 'in_progress', board_order: 'k' }],
  ];
  it.each(cases)('%s', (_, target, expected) => {
    expect(buildPlacementFields(target, kNow)).toEqual(expected);
  });

  it.each([undefined, null, ''])('refuses a follow-up move with resurface date %j (BOARD-05)', (resurfaceDate) => {
    expect(() => buildPlacementFields(status('todo', 'follow_up', { resurfaceDate }), kNow)).toThrow(
      'buildPlacementFields: a follow_up move needs a resurface date (BOARD-05)',
    );
  });
});

function laneRow(id: string, board_order: string | null): BoardTask {
  return { id, board_order, workspace_id: `ws-${id}` } as BoardTask;
}

describe('appending to a lane', () => {
  it('keys a keyless tail after the last keyed row, then the task after them', () => {
    const lane = [laneRow('a', 'C'), laneRow('b', null), laneRow('c', null), laneRow('d', null)];
    const placements = planLaneAppend(lane, { id: 't', workspaceId: 'w', status: 'backlog' }, { to: 'todo' });
    const keys = placements.map((p) => p.target.boardOrder);
    expect(placements.map((p) => [p.taskId, p.workspaceId, p.target.kind])).toEqual([
      ['b', 'ws-b', 'reorder'],
      ['c', 'ws-c', 'reorder'],
      ['d', 'ws-d', 'reorder'],
      ['t', 'w', 'status'],
    ]);
    expect([...keys].sort()).toEqual(keys);
    expect(keys[0]! > 'C').toBe(true);
  });

  it('writes only the move into a well-keyed lane, carrying the stored status and the answers', () => {
    const placements = planLaneAppend(
      [laneRow('a', 'C'), laneRow('b', 'D')],
      { id: 't', workspaceId: 'w', status: 'todo' },
      { to: 'follow_up', resurfaceDate: '2025-04-01', reviewInterval: '1m' },
    );
    expect(placements).toEqual([
      {
        taskId: 't',
        workspaceId: 'w',
        target: {
          kind: 'status',
          from: 'todo',
          to: 'follow_up',
          boardOrder: expect.any(String),
          resurfaceDate: '2025-04-01',
          reviewInterval: '1m',
        },
      },
    ]);
    expect(placements[0]!.target.boardOrder > 'D').toBe(true);
  });

  it('keys the first card of an empty lane', () => {
    expect(planLaneAppend([], { id: 't', workspaceId: null, status: 'backlog' }, { to: 'todo' })).toEqual([
      { taskId: 't', workspaceId: null, target: { kind: 'status', from: 'backlog', to: 'todo', boardOrder: 'V' } },
    ]);
  });
});

describe('a new start or reminder clears a snooze', () => {
  const cases: [string, Record<string, string | null>, string | null, Record<string, string | null>][] = [
    [
      'a new offset on a snoozed task',
      { reminder_offset_min: '15' },
      'x',
      { reminder_offset_min: '15', snoozed_until: null, snooze_kind: null },
    ],
    ['a start cleared on a snoozed task', { start_instant: null }, 'x', { start_instant: null, snoozed_until: null, snooze_kind: null }],
    [
      'a picked reminder on a snoozed task',
      { reminder_at_instant: 'y' },
      'x',
      { reminder_at_instant: 'y', snoozed_until: null, snooze_kind: null },
    ],
    ['a new offset on a task not snoozed', { reminder_offset_min: '15' }, null, { reminder_offset_min: '15' }],
    ['a title change on a snoozed task', { title: 'New' }, 'x', { title: 'New' }],
    ['a new end on a snoozed task', { end_instant: 'z' }, 'x', { end_instant: 'z' }],
    [
      'changes that set the snooze themselves',
      { start_instant: 's', snooze_kind: 'later' },
      'x',
      { start_instant: 's', snooze_kind: 'later' },
    ],
  ];
  it.each(cases)('%s', (_, changes, snoozedUntil, expected) => {
    expect(clearSnoozeOnRetime(changes, snoozedUntil)).toEqual(expected);
  });
});
