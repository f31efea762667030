// The brainstorm board as lanes, and the one write each move needs.
import { compareByOrderKey, rekeyForInsert, type OrderKey } from '../data/orderKey';
import type { BrainstormBoard, IdeaCard } from './brainstormRepository';

export interface BrainstormLane {
  /** Null for Unsorted. */
  readonly clusterId: string | null;
  readonly name: string | null;
  readonly orderKey: OrderKey | null;
  readonly cards: readonly IdeaCard[];
}

export interface BrainstormCounts {
  readonly ideas: number;
  readonly becameTask: number;
}

export interface CardMove {
  readonly cardId: string;
  readonly clusterId: string | null;
  readonly orderKey: OrderKey;
}

export interface ClusterMove {
  readonly clusterId: string;
  readonly orderKey: OrderKey;
}

export interface LanePosition {
  readonly clusterId: string | null;
  readonly index: number;
}

const byCardKey = compareByOrderKey<IdeaCard>((card) => card.orderKey);

/** Unsorted first, then the clusters in order; a card of a missing cluster shows in Unsorted. */
export function buildBrainstormLanes(board: BrainstormBoard): BrainstormLane[] {
  const clusters = [...board.clusters].sort(compareByOrderKey((cluster) => cluster.orderKey));
  const known = new Set(clusters.map((cluster) => cluster.id));
  const cardsIn = (clusterId: string | null): IdeaCard[] =>
    board.cards
      .filter((card) =>
        clusterId === null ? card.clusterId === null || !known.has(card.clusterId) : card.clusterId === clusterId,
      )
      .sort(byCardKey);
  return [
    { clusterId: null, name: null, orderKey: null, cards: cardsIn(null) },
    ...clusters.map((cluster) => ({
      clusterId: cluster.id,
      name: cluster.name,
      orderKey: cluster.orderKey,
      cards: cardsIn(cluster.id),
    })),
  ];
}

/**
 * The card's new lane and key for a drop; null when nothing moves. Only the
 * moved card is written: neighbours are never re-keyed by a drop.
 */
export function planCardMove(lanes: readonly BrainstormLane[], from: LanePosition, to: LanePosition): CardMove | null {
  const source = lanes.find((lane) => lane.clusterId === from.clusterId);
  const target = lanes.find((lane) => lane.clusterId === to.clusterId);
  const card = source?.cards[from.index];
  if (!source || !target || !card) return null;
  if (source === target && from.index === to.index) return null;
  const others = target.cards.filter((other) => other.id !== card.id);
  const index = Math.max(0, Math.min(to.index, others.length));
  return { cardId: card.id, clusterId: target.clusterId, orderKey: rekeyForInsert(others, index, (c) => c.orderKey).key };
}

/** The cluster's new key for a place among the lanes; null when it stays, or would go before Unsorted. */
export function planClusterMove(
  lanes: readonly BrainstormLane[],
  clusterId: string,
  targetIndex: number,
): ClusterMove | null {
  const r = lanes.findIndex((lane) => lane.clusterId === clusterId);
  if (r < 1 || targetIndex < 1) return null;
  const others = lanes.slice(1).filter((lane) => lane.clusterId !== clusterId);
  const a = Math.min(targetIndex - 1, others.length);
  if (a === r - 1) return null;
  return { clusterId, orderKey: rekeyForInsert(others, a, (lane) => lane.orderKey).key };
}

export function brainstormCounts(board: BrainstormBoard): BrainstormCounts {
  return {
    ideas: new Set(board.cards.map((card) => card.id)).size,
    becameTask: board.cards.filter((card) => card.taskId !== null).length,
  };
}

/** The board with one card moved, as the screen shows it before the write lands. */
export function applyCardMove(board: BrainstormBoard, move: CardMove): BrainstormBoard {
  return {
    ...board,
    cards: board.cards.map((card) =>
      card.id === move.cardId ? { ...card, clusterId: move.clusterId, orderKey: move.orderKey } : card,
    ),
  };
}

export function applyClusterMove(board: BrainstormBoard, move: ClusterMove): BrainstormBoard {
  return {
    ...board,
    clusters: board.clusters.map((cluster) =>
      cluster.id === move.clusterId ? { ...cluster, orderKey: move.orderKey } : cluster,
    ),
  };
}
