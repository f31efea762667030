import { describe, expect, it } from 'vitest';
import type { BrainstormBoard, IdeaCard } from './brainstormRepository';
import { brainstormCounts, buildBrainstormLanes, planCardMove, planClusterMove } from './brainstormLanes';

const card = (id: string, orderKey: string, clusterId: string | null = null, taskId: string | null = null): IdeaCard => ({
  id,
  text: id,
  clusterId,
  orderKey,
  taskId,
  rejected: false,
});

// Unsorted: a, b (and c, whose cluster is gone); cluster X: x1, x2; clusters Y and Z: empty.
const board: BrainstormBoard = {
  id: 'b',
  workspaceId: 'w',
  title: '',
  clusters: [
    { id: 'Y', name: 'Later', orderKey: 'k' },
    { id: 'Z', name: 'Last', orderKey: 'p' },
    { id: 'X', name: 'Sooner', orderKey: 'd' },
  ],
  cards: [card('x2', 'm', 'X'), card('b', 'g'), card('c', 'h', 'gone'), card('a', 'c'), card('x1', 'e', 'X', 't')],
};
const lanes = buildBrainstormLanes(board);

describe('brainstorm lanes', () => {
  it('puts Unsorted first, clusters by key, and strays in Unsorted', () => {
    expect(lanes.map((lane) => [lane.clusterId, lane.cards.map((c) => c.id)])).toEqual([
      [null, ['a', 'b', 'c']],
      ['X', ['x1', 'x2']],
      ['Y', []],
      ['Z', []],
    ]);
    expect(brainstormCounts(board)).toEqual({ ideas: 5, becameTask: 1 });
  });

  it.each<[string, [string | null, number], [string | null, number], { clusterId: string | null; key: (k: string) => boolean } | null]>([
    ['the same place', [null, 1], [null, 1], null],
    ['a missing card', [null, 7], ['X', 0], null],
    ['a missing lane', [null, 0], ['Q', 0], null],
    ['down its own lane', [null, 0], [null, 2], { clusterId: null, key: (k) => k > 'h' }],
    ['into a cluster between its cards', [null, 0], ['X', 1], { clusterId: 'X', key: (k) => k > 'e' && k < 'm' }],
    ['past the end of a lane', ['X', 1], [null, 99], { clusterId: null, key: (k) => k > 'h' }],
    ['into an empty cluster', [null, 1], ['Y', 0], { clusterId: 'Y', key: () => true }],
  ])('plans a card move %s', (_case, [fromLane, fromIndex], [toLane, toIndex], expected) => {
    const move = planCardMove(lanes, { clusterId: fromLane, index: fromIndex }, { clusterId: toLane, index: toIndex });
    if (expected === null) {
      expect(move).toBeNull();
      return;
    }
    expect(move?.clusterId).toBe(expected.clusterId);
    expect(expected.key(move?.orderKey ?? '')).toBe(true);
  });

  // The target is the place the lane ends at among all lanes, Unsorted being 0.
  it.each<[string, string, number, ((k: string) => boolean) | null]>([
    ['before Unsorted', 'Y', 0, null],
    ['before Unsorted from the end', 'Z', -1, null],
    ['onto its own place', 'X', 1, null],
    ['onto its own place at the end', 'Z', 3, null],
    ['of Unsorted itself', 'none', 2, null],
    ['to the front of the clusters', 'Z', 1, (k) => k < 'd'],
    ['one place on, between the next two', 'X', 2, (k) => k > 'k' && k < 'p'],
    ['one place back, between the two before it', 'Z', 2, (k) => k > 'd' && k < 'k'],
    ['to the end', 'X', 3, (k) => k > 'p'],
    ['past the end', 'X', 9, (k) => k > 'p'],
  ])('plans a cluster move %s', (_case, clusterId, target, expected) => {
    const move = planClusterMove(lanes, clusterId, target);
    if (expected === null) expect(move).toBeNull();
    else expect(expected(move?.orderKey ?? '')).toBe(true);
  });
});
