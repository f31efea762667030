import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import {
  arrangeBands,
  arrangeLanes,
  bandOfPriority,
  BOARD_LANES,
  findCard,
  findInBands,
  isGuardedLane,
  priorityOfBand,
  withPlacement,
  type BoardLane,
  type BoardLanes,
  type GuardAnswer,
} from './boardLanes';
import { planBandDrop, planDrop, type DropPlan } from './planDrop';
import type { BoardTask, TaskStatus } from './taskModel';
import { boardTask } from '../../test-support/taskFixtures';

const kToday = '2025-03-10';
const kNow = '2025-03-10T12:00:00.000Z';

function card(id: string, status: TaskStatus, board_order: string | null, extra: Partial<BoardTask> = {}): BoardTask {
  return boardTask({ id, title: id, workspace_id: 'w', status, board_order, completed_at: status === 'done' ? kNow : null, ...extra });
}

const resurfaced = (id: string, key: string | null): BoardTask =>
  card(id, 'follow_up', key, { resurface_date: '2025-03-09', review_interval: '1w' });

function ids(plan: DropPlan | null, lane: BoardLane): string[] {
  return (plan?.lanes[lane] ?? []).map((task) => task.id);
}

function writes(plan: DropPlan | null): [string, string, string | null][] {
  return (plan?.writes ?? []).map((w) => [w.task.id, w.target.kind, w.target.kind === 'status' ? w.target.to : null]);
}

describe('the board lanes', () => {
  it('pins due follow-ups above the plain to-do cards, each part in key order', () => {
    const lanes = arrangeLanes(
      [
        card('p2', 'todo', 'D'),
        resurfaced('r2', 'A'),
        card('p1', 'todo', 'C'),
        resurfaced('r1', null),
        card('later', 'follow_up', 'B', { resurface_date: '2025-03-11' }),
        card('x', 'backlog', 'A'),
        card('k', 'in_progress', null),
        card('j', 'in_progress', 'Z'),
      ],
      kToday,
    );
    expect(lanes.todo.map((t) => t.id)).toEqual(['r2', 'r1', 'p1', 'p2']);
    expect(lanes.follow_up.map((t) => t.id)).toEqual(['later']);
    expect(lanes.in_progress.map((t) => t.id)).toEqual(['j', 'k']);
    expect(findCard(lanes, 'r1')).toEqual({ lane: 'todo', index: 1 });
    expect(findCard(lanes, 'x')).toBeNull();
  });

  it('knows its guarded lanes and the bands of priorities', () => {
    expect(BOARD_LANES.filter(isGuardedLane)).toEqual(['blocked', 'follow_up']);
    expect(['P1', 'P4', 'P5', null, '', 'p1'].map(bandOfPriority)).toEqual(['P1', 'P4', 'none', 'none', 'none', 'none']);
    expect(priorityOfBand('none')).toBeNull();
    expect(priorityOfBand('P3')).toBe('P3');
  });
});

describe('a drop on the board', () => {
  const pinnedTodo = (): BoardLanes =>
    arrangeLanes(
      [resurfaced('r1', 'M'), resurfaced('r2', 'N'), card('p1', 'todo', 'C'), card('p2', 'todo', 'D'), card('x', 'in_progress', 'V')],
      kToday,
    );

  it('above the resurfaced cards lands just below them, leaving their keys alone', () => {
    const plan = planDrop(pinnedTodo(), { fromLane: 'in_progress', fromIndex: 0, toLane: 'todo', toIndex: 0 }, kToday, undefined, kNow);
    expect(ids(plan, 'todo')).toEqual(['r1', 'r2', 'x', 'p1', 'p2']);
    expect(writes(plan)).toEqual([['x', 'status', 'todo']]);
    expect(plan!.writes[0]!.target.boardOrder < 'C').toBe(true);
    expect(ids(plan, 'in_progress')).toEqual([]);
  });

  it('of a resurfaced card within To do makes it a plain to-do below the others', () => {
    const plan = planDrop(pinnedTodo(), { fromLane: 'todo', fromIndex: 0, toLane: 'todo', toIndex: 0 }, kToday, undefined, kNow);
    expect(ids(plan, 'todo')).toEqual(['r2', 'r1', 'p1', 'p2']);
    expect(plan!.writes).toHaveLength(1);
    const moved = plan!.lanes.todo[1]!;
    expect([moved.status, moved.resurface_date, moved.review_interval]).toEqual(['todo', null, null]);
    expect(plan!.writes[0]!.target).toMatchObject({ kind: 'status', from: 'follow_up', to: 'todo' });
  });

  it('at the same place writes nothing, also when clamped back below the pinned cards', () => {
    const lanes = pinnedTodo();
    expect(planDrop(lanes, { fromLane: 'todo', fromIndex: 3, toLane: 'todo', toIndex: 3 }, kToday)).toBeNull();
    expect(planDrop(lanes, { fromLane: 'todo', fromIndex: 2, toLane: 'todo', toIndex: 0 }, kToday)).toBeNull();
    expect(planDrop(lanes, { fromLane: 'todo', fromIndex: 9, toLane: 'done', toIndex: 0 }, kToday)).toBeNull();
    expect(planDrop(lanes, { fromLane: 'in_progress', fromIndex: -1, toLane: 'todo', toIndex: 0 }, kToday)).toBeNull();
  });

  it('re-keys keyless cards first, in order, when it lands after them', () => {
    const lanes = arrangeLanes(
      [card('a', 'in_progress', 'C'), card('b', 'in_progress', null), card('c', 'in_progress', null), card('x', 'todo', 'V')],
      kToday,
    );
    const plan = planDrop(lanes, { fromLane: 'todo', fromIndex: 0, toLane: 'in_progress', toIndex: 3 }, kToday, undefined, kNow);
    expect(writes(plan)).toEqual([
      ['b', 'reorder', null],
      ['c', 'reorder', null],
      ['x', 'status', 'in_progress'],
    ]);
    const keys = plan!.lanes.in_progress.map((t) => t.board_order);
    expect(keys.every((key) => key !== null)).toBe(true);
    expect([...keys].sort()).toEqual(keys);
    expect(plan!.writes[0]!.task.board_order).toBeNull();
  });

  it('in front of keyless cards writes only the moved card', () => {
    const lanes = arrangeLanes([card('a', 'in_progress', 'C'), card('b', 'in_progress', null), card('x', 'todo', 'V')], kToday);
    const plan = planDrop(lanes, { fromLane: 'todo', fromIndex: 0, toLane: 'in_progress', toIndex: 1 }, kToday, undefined, kNow);
    expect(writes(plan)).toEqual([['x', 'status', 'in_progress']]);
    expect(ids(plan, 'in_progress')).toEqual(['a', 'x', 'b']);
  });

  it('into and out of Done stamps and clears the completion time', () => {
    const lanes = arrangeLanes([card('t', 'todo', 'C'), card('d', 'done', 'C')], kToday);
    const into = planDrop(lanes, { fromLane: 'todo', fromIndex: 0, toLane: 'done', toIndex: 1 }, kToday, undefined, kNow);
    expect(into!.lanes.done.map((t) => [t.id, t.completed_at])).toEqual([
      ['d', kNow],
      ['t', kNow],
    ]);
    const out = planDrop(lanes, { fromLane: 'done', fromIndex: 0, toLane: 'in_progress', toIndex: 0 }, kToday, undefined, kNow);
    expect(out!.lanes.in_progress[0]).toMatchObject({ id: 'd', status: 'in_progress', completed_at: null });
  });

  describe('into a guarded lane', () => {
    const lanes = arrangeLanes(
      [card('t', 'todo', 'C'), card('b1', 'blocked', 'C', { waiting_on: 'legal' }), card('b2', 'blocked', 'D')],
      kToday,
    );
    const toBlocked = { fromLane: 'todo', fromIndex: 0, toLane: 'blocked', toIndex: 2 } as const;

    it.each<[string, GuardAnswer | undefined]>([
      ['without an answer', undefined],
      ['with the other sheet’s answer', { to: 'follow_up', resurfaceDate: '2025-03-20', reviewInterval: null }],
    ])('refuses a status move %s', (_, answer) => {
      expect(() => planDrop(lanes, toBlocked, kToday, answer)).toThrow("planDrop: a move into blocked needs its sheet's answer");
    });

    it('carries the answer into the move', () => {
      const plan = planDrop(lanes, toBlocked, kToday, { to: 'blocked', waitingOn: 'vendor reply' }, kNow);
      expect(plan!.writes.map((w) => w.target)).toEqual([
        { kind: 'status', from: 'todo', to: 'blocked', boardOrder: expect.any(String), waitingOn: 'vendor reply' },
      ]);
      expect(plan!.lanes.blocked.map((t) => [t.id, t.waiting_on])).toEqual([
        ['b1', 'legal'],
        ['b2', null],
        ['t', 'vendor reply'],
      ]);
    });

    it('needs no answer for a reorder within it', () => {
      const plan = planDrop(lanes, { fromLane: 'blocked', fromIndex: 1, toLane: 'blocked', toIndex: 0 }, kToday);
      expect(writes(plan)).toEqual([['b2', 'reorder', null]]);
      expect(ids(plan, 'blocked')).toEqual(['b2', 'b1']);
    });

    it('treats a resurfaced card dragged back into Needs follow-up as a status move', () => {
      const withDue = arrangeLanes([resurfaced('r', 'C')], kToday);
      const drop = { fromLane: 'todo', fromIndex: 0, toLane: 'follow_up', toIndex: 0 } as const;
      expect(() => planDrop(withDue, drop, kToday)).toThrow("planDrop: a move into follow_up needs its sheet's answer");
      const plan = planDrop(withDue, drop, kToday, { to: 'follow_up', resurfaceDate: '2025-03-24', reviewInterval: '2w' }, kNow);
      expect(plan!.lanes.follow_up[0]).toMatchObject({ id: 'r', resurface_date: '2025-03-24', review_interval: '2w' });
    });
  });
});

describe('a drop in the backlog', () => {
  const bands = arrangeBands([
    card('a', 'backlog', 'C', { priority: 'P1' }),
    card('b', 'backlog', 'D', { priority: 'P1' }),
    card('c', 'backlog', 'C', { priority: null }),
    card('d', 'backlog', 'B', { priority: 'P9' }),
  ]);

  it('sorts rows into bands by priority, unknown priorities without one', () => {
    expect(bands.none.map((t) => t.id)).toEqual(['d', 'c']);
    expect(findInBands(bands, 'b')).toEqual({ band: 'P1', index: 1 });
    expect(findInBands(bands, 'zz')).toBeNull();
  });

  it('into another band writes its priority and key; the band without one writes null', () => {
    const plan = planBandDrop(bands, { fromBand: 'P1', fromIndex: 0, toBand: 'none', toIndex: 2 }, kNow);
    expect(plan!.writes.map((w) => w.target)).toEqual([{ kind: 'band', priority: null, boardOrder: expect.any(String) }]);
    expect(plan!.bands.none.map((t) => [t.id, t.priority])).toEqual([
      ['d', 'P9'],
      ['c', null],
      ['a', null],
    ]);
    expect(plan!.bands.P1.map((t) => t.id)).toEqual(['b']);
    const into = planBandDrop(bands, { fromBand: 'none', fromIndex: 1, toBand: 'P2', toIndex: 0 }, kNow);
    expect(into!.writes.map((w) => w.target)).toEqual([{ kind: 'band', priority: 'P2', boardOrder: 'V' }]);
  });

  it('within a band reorders, and at the same place writes nothing', () => {
    const plan = planBandDrop(bands, { fromBand: 'P1', fromIndex: 1, toBand: 'P1', toIndex: 0 }, kNow);
    expect(plan!.writes.map((w) => [w.task.id, w.target.kind])).toEqual([['b', 'reorder']]);
    expect(plan!.writes[0]!.target.boardOrder < 'C').toBe(true);
    expect(planBandDrop(bands, { fromBand: 'P1', fromIndex: 1, toBand: 'P1', toIndex: 1 }, kNow)).toBeNull();
    expect(planBandDrop(bands, { fromBand: 'P2', fromIndex: 0, toBand: 'P1', toIndex: 0 }, kNow)).toBeNull();
  });
});

describe('what a drop shows is what a reload shows', () => {
  const keyArb = fc.option(fc.constantFrom('A', 'C', 'C', 'D', 'V', 'Va', 'z', 'zz'), { nil: null });
  const taskArb = fc.record({
    status: fc.constantFrom<TaskStatus>('todo', 'in_progress', 'done', 'blocked', 'follow_up'),
    key: keyArb,
    due: fc.boolean(),
  });

  it('holds for any drop into any lane', () => {
    let planned = 0;
    fc.assert(
      fc.property(
        fc.array(taskArb, { minLength: 1, maxLength: 12 }),
        fc.nat(),
        fc.constantFrom(...BOARD_LANES),
        fc.nat(20),
        (shapes, pick, toLane, toIndex) => {
          const tasks = shapes.map((shape, i) =>
            card(`t${String(i).padStart(2, '0')}`, shape.status, shape.key, {
              resurface_date: shape.status === 'follow_up' ? (shape.due ? '2025-03-10' : '2025-04-01') : null,
            }),
          );
          const lanes = arrangeLanes(tasks, kToday);
          const occupied = BOARD_LANES.filter((lane) => lanes[lane].length > 0);
          const fromLane = occupied[pick % occupied.length]!;
          const fromIndex = Math.floor(pick / occupied.length) % lanes[fromLane].length;
          const answer: GuardAnswer | undefined =
            toLane === 'follow_up'
              ? { to: 'follow_up', resurfaceDate: '2025-05-01', reviewInterval: null }
              : toLane === 'blocked'
                ? { to: 'blocked', waitingOn: 'x' }
                : undefined;
          const plan = planDrop(
            lanes,
            { fromLane, fromIndex, toLane, toIndex: Math.min(toIndex, lanes[toLane].length) },
            kToday,
            answer,
            kNow,
          );
          if (plan === null) return;
          planned += 1;

          const stored = new Map(tasks.map((task) => [task.id, task]));
          for (const write of plan.writes) stored.set(write.task.id, withPlacement(stored.get(write.task.id)!, write.target, kNow));
          const reloaded = arrangeLanes([...stored.values()], kToday);
          for (const lane of BOARD_LANES) {
            expect(reloaded[lane].map((t) => t.id)).toEqual(plan.lanes[lane].map((t) => t.id));
          }
          // Only the moved card and re-keyed rows above it are written.
          const moved = lanes[fromLane][fromIndex]!;
          expect(plan.writes.at(-1)!.task.id).toBe(moved.id);
        },
      ),
      { numRuns: 400 },
    );
    expect(planned).toBeGreaterThan(200);
  });
});
