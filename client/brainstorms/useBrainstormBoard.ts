// The brainstorm board's controller: loads, optimistic moves and edits with
// rollback, and one reload after the last write in flight settles.
import { useMemo } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { useTranslator } from '../i18n/translator';
import type { LoadState } from '../screens/loadState';
import { useUndo } from '../ui/undoContext';
import {
  addIdeaCard,
  createCluster,
  deleteIdeaCard,
  editIdeaCard,
  moveIdeaCard,
  renameCluster,
  restoreIdeaCard,
  saveBrainstormTitle,
  setClusterOrderKey,
  type BrainstormBoard,
} from './brainstormRepository';
import {
  applyCardMove,
  applyClusterMove,
  brainstormCounts,
  buildBrainstormLanes,
  planCardMove,
  planClusterMove,
  type BrainstormCounts,
  type BrainstormLane,
  type CardMove,
} from './brainstormLanes';
import { useStoredBrainstorm } from './useStoredBrainstorm';

/** A drop as the lanes report it; lane data is the cluster id, null for Unsorted. */
export interface BrainstormDrop {
  readonly fromData: string | null;
  readonly toData: string | null;
  readonly fromIndex: number;
  readonly toIndex?: number;
}

export interface BrainstormBoardModel {
  readonly state: LoadState;
  readonly board: BrainstormBoard | null;
  readonly lanes: readonly BrainstormLane[] | null;
  readonly counts: BrainstormCounts;
  readonly moveError: string | null;
  reload(): void;
  onDrop(drop: BrainstormDrop): void;
  onClusterReorder(event: { readonly fromIndex: number; readonly toIndex: number }): void;
  moveIdea(cardId: string, clusterId: string | null): void;
  moveCluster(clusterId: string, step: -1 | 1): void;
  addIdea(text: string): void;
  editIdea(cardId: string, text: string): void;
  deleteIdea(cardId: string): void;
  addCluster(name: string): void;
  renameCluster(clusterId: string, name: string): void;
  rename(title: string): void;
}

export function useBrainstormBoard(options: {
  readonly adapter: DatabaseAdapter;
  readonly brainstormId: string;
  readonly reloadToken: unknown;
  readonly onWrote: () => void;
}): BrainstormBoardModel {
  const { adapter, brainstormId } = options;
  const { t } = useTranslator();
  const notifyUndo = useUndo();
  const { board, state, moveError, latest, onWrote, reload, optimistic, notOptimistic } = useStoredBrainstorm(options);
  const writeMove = (move: CardMove) =>
    optimistic(
      (was) => applyCardMove(was, move),
      (was) => moveIdeaCard(adapter, { ...move, workspaceId: was.workspaceId }),
      t('brainstorm.moveFailed'),
    );

  const lanes = useMemo(() => (board === null ? null : buildBrainstormLanes(board)), [board]);
  const counts = useMemo(() => (board === null ? { ideas: 0, becameTask: 0 } : brainstormCounts(board)), [board]);
  const currentLanes = () => (latest.current === null ? null : buildBrainstormLanes(latest.current));

  const clusterMove = (clusterId: string, target: number) => {
    const shown = currentLanes();
    const move = shown && planClusterMove(shown, clusterId, target);
    if (!move) return;
    optimistic(
      (was) => applyClusterMove(was, move),
      (was) => setClusterOrderKey(adapter, { ...move, workspaceId: was.workspaceId }),
      t('brainstorm.moveFailed'),
    );
  };

  return {
    state,
    board,
    lanes,
    counts,
    moveError,
    reload,
    onDrop: (drop) => {
      const shown = currentLanes();
      const move =
        shown &&
        planCardMove(
          shown,
          { clusterId: drop.fromData, index: drop.fromIndex },
          { clusterId: drop.toData, index: drop.toIndex ?? 0 },
        );
      if (move) writeMove(move);
    },
    onClusterReorder: ({ fromIndex, toIndex }) => {
      const lane = currentLanes()?.[fromIndex];
      if (lane?.clusterId) clusterMove(lane.clusterId, toIndex);
    },
    moveIdea: (cardId, clusterId) => {
      const shown = currentLanes();
      if (!shown) return;
      const source = shown.find((lane) => lane.cards.some((card) => card.id === cardId));
      const target = shown.find((lane) => lane.clusterId === clusterId);
      if (!source || !target || source === target) return;
      const move = planCardMove(
        shown,
        { clusterId: source.clusterId, index: source.cards.findIndex((card) => card.id === cardId) },
        { clusterId: target.clusterId, index: target.cards.length },
      );
      if (move) writeMove(move);
    },
    moveCluster: (clusterId, step) => {
      const index = currentLanes()?.findIndex((lane) => lane.clusterId === clusterId) ?? -1;
      if (index >= 1) clusterMove(clusterId, index + step);
    },
    addIdea: (text) => notOptimistic((was) => addIdeaCard(adapter, { brainstormId, workspaceId: was.workspaceId, text })),
    addCluster: (name) =>
      notOptimistic((was) => createCluster(adapter, { brainstormId, workspaceId: was.workspaceId, name })),
    editIdea: (cardId, text) =>
      optimistic(
        (was) => ({ ...was, cards: was.cards.map((card) => (card.id === cardId ? { ...card, text } : card)) }),
        (was) => editIdeaCard(adapter, { cardId, workspaceId: was.workspaceId, text }),
        null,
      ),
    deleteIdea: (cardId) => {
      const workspaceId = latest.current?.workspaceId;
      if (workspaceId === undefined) return;
      optimistic(
        (was) => ({ ...was, cards: was.cards.filter((card) => card.id !== cardId) }),
        () => deleteIdeaCard(adapter, { cardId, workspaceId }),
        null,
        () =>
          notifyUndo(t('brainstorm.deleted'), async () => {
            await restoreIdeaCard(adapter, { cardId, workspaceId });
            onWrote.current();
          }),
      );
    },
    renameCluster: (clusterId, name) =>
      optimistic(
        (was) => ({
          ...was,
          clusters: was.clusters.map((cluster) => (cluster.id === clusterId ? { ...cluster, name } : cluster)),
        }),
        (was) => renameCluster(adapter, { clusterId, workspaceId: was.workspaceId, name }),
        null,
      ),
    rename: (title) =>
      optimistic(
        (was) => ({ ...was, title }),
        (was) => saveBrainstormTitle(adapter, { brainstormId, workspaceId: was.workspaceId, title }),
        null,
      ),
  };
}
