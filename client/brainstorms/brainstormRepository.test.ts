import { describe, expect, it } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import {
  addIdeaCard,
  createBrainstorm,
  createCluster,
  deleteIdeaCard,
  editIdeaCard,
  linkIdeaCardTask,
  listBrainstorms,
  loadBrainstormBoard,
  moveIdeaCard,
  renameCluster,
  restoreIdeaCard,
  saveBrainstormTitle,
} from './brainstormRepository';

const seeded = seededDatabasePerFile();
const adapter = (): DatabaseAdapter => seeded().adapter;

async function newBrainstorm(at = new Date('2026-01-01T00:00:00.000Z')): Promise<{ brainstormId: string; workspaceId: string }> {
  const request = { brainstormId: newUuidV7(), workspaceId: seeded().work };
  await createBrainstorm(adapter(), request, at);
  return request;
}

const editedAt = async (id: string): Promise<string> =>
  String((await adapter().select('SELECT edited_at FROM brainstorm WHERE id = ?', [id]))[0]?.edited_at);

const writes = async (entityType: string): Promise<number> =>
  Number((await adapter().select('SELECT COUNT(*) AS n FROM outbox WHERE entity_type = ?', [entityType]))[0]?.n);

describe('brainstorms', () => {
  it('adds ideas at the end of Unsorted, after cards of a vanished cluster too', async () => {
    const brainstorm = await newBrainstorm();
    const first = await addIdeaCard(adapter(), { ...brainstorm, text: 'One' });
    // A card whose cluster another device removed shows in Unsorted.
    await adapter().execute("UPDATE idea_card SET cluster_id = 'gone', order_key = 'x' WHERE id = ?", [first]);
    await addIdeaCard(adapter(), { ...brainstorm, text: 'Two' });
    await addIdeaCard(adapter(), { ...brainstorm, text: 'Three' });
    const board = await loadBrainstormBoard(adapter(), brainstorm.brainstormId);
    expect(board?.cards.map((card) => [card.text, card.clusterId])).toEqual([
      ['One', null],
      ['Two', null],
      ['Three', null],
    ]);
    expect(await createBrainstorm(adapter(), { brainstormId: newUuidV7(), workspaceId: null }).catch((e: Error) => e.message)).toBe(
      'createBrainstorm: a brainstorm needs a workspace',
    );
  });

  it('moves the brainstorm up with every card and cluster write, and not for a move to nowhere', async () => {
    const brainstorm = await newBrainstorm();
    let last = await editedAt(brainstorm.brainstormId);
    const moved = async (): Promise<boolean> => {
      const now = await editedAt(brainstorm.brainstormId);
      const changed = now > last;
      last = now;
      return changed;
    };
    const cardId = await addIdeaCard(adapter(), { ...brainstorm, text: 'Idea' });
    expect(await moved()).toBe(true);
    const clusterId = await createCluster(adapter(), { ...brainstorm, name: 'Group' });
    expect(await moved()).toBe(true);
    const stored = (await loadBrainstormBoard(adapter(), brainstorm.brainstormId))?.cards[0];
    const cardWrites = await writes('idea_card');
    await moveIdeaCard(adapter(), { cardId, workspaceId: brainstorm.workspaceId, clusterId: null, orderKey: stored?.orderKey ?? '' });
    expect(await writes('idea_card')).toBe(cardWrites);
    expect(await moved()).toBe(false);

    const steps: [string, () => Promise<void>][] = [
      ['move', () => moveIdeaCard(adapter(), { cardId, workspaceId: brainstorm.workspaceId, clusterId, orderKey: 'V' })],
      ['edit', () => editIdeaCard(adapter(), { cardId, workspaceId: brainstorm.workspaceId, text: 'Better idea' })],
      ['rename', () => renameCluster(adapter(), { clusterId, workspaceId: brainstorm.workspaceId, name: 'Named' })],
      ['task', () => linkIdeaCardTask(adapter(), { cardId, workspaceId: brainstorm.workspaceId, taskId: 't1' })],
      ['title', () => saveBrainstormTitle(adapter(), { ...brainstorm, title: 'Launch' })],
    ];
    for (const [name, step] of steps) {
      await new Promise((resolve) => setTimeout(resolve, 2));
      await step();
      expect(await moved(), name).toBe(true);
    }
    expect(await loadBrainstormBoard(adapter(), brainstorm.brainstormId)).toMatchObject({
      title: 'Launch',
      clusters: [{ id: clusterId, name: 'Named' }],
      cards: [{ id: cardId, text: 'Better idea', clusterId, taskId: 't1', rejected: false }],
    });
    await expect(renameCluster(adapter(), { clusterId: 'nope', workspaceId: 'w', name: 'x' })).rejects.toThrow(
      'cluster nope does not exist',
    );
    await expect(editIdeaCard(adapter(), { cardId: 'nope', workspaceId: 'w', text: 'x' })).rejects.toThrow('idea card nope does not exist');
  });

  it('restores a deleted idea at its old place', async () => {
    const brainstorm = await newBrainstorm();
    const ids = [];
    for (const text of ['A', 'B', 'C']) ids.push(await addIdeaCard(adapter(), { ...brainstorm, text }));
    const before = await loadBrainstormBoard(adapter(), brainstorm.brainstormId);
    const request = { cardId: ids[1] as string, workspaceId: brainstorm.workspaceId };
    await deleteIdeaCard(adapter(), request);
    expect((await loadBrainstormBoard(adapter(), brainstorm.brainstormId))?.cards.map((c) => c.text)).toEqual(['A', 'C']);
    await restoreIdeaCard(adapter(), request);
    expect((await loadBrainstormBoard(adapter(), brainstorm.brainstormId))?.cards).toEqual(before?.cards);
  });

  it('lists brainstorms last changed first with the first idea of any lane and the counts', async () => {
    const older = await newBrainstorm(new Date('2026-01-01T00:00:00.000Z'));
    const newer = await newBrainstorm(new Date('2026-01-02T00:00:00.000Z'));
    await adapter().execute(
      "INSERT INTO idea_card (id, workspace_id, brainstorm_id, cluster_id, text, order_key, task_id) VALUES ('c1', ?, ?, 'k', 'First', 'A', 't'), ('c2', ?, ?, NULL, 'Second', 'B', NULL)",
      [older.workspaceId, older.brainstormId, older.workspaceId, older.brainstormId],
    );
    await adapter().execute(
      "INSERT INTO needs_attention (op_id, quarantined_at, entity_type, entity_id) VALUES ('op', '2026-01-03T00:00:00Z', 'idea_card', 'c2')",
    );
    // c1 names a cluster that does not exist; c2 could not be synced.
    expect((await loadBrainstormBoard(adapter(), older.brainstormId))?.cards).toMatchObject([
      { id: 'c1', clusterId: null, taskId: 't', rejected: false },
      { id: 'c2', clusterId: null, taskId: null, rejected: true },
    ]);
    expect(await listBrainstorms(adapter())).toEqual([
      {
        id: newer.brainstormId,
        workspaceId: newer.workspaceId,
        title: '',
        firstIdea: null,
        editedAt: '2026-01-02T00:00:00.000Z',
        ideaCount: 0,
        taskCount: 0,
      },
      {
        id: older.brainstormId,
        workspaceId: older.workspaceId,
        title: '',
        firstIdea: 'First',
        editedAt: '2026-01-01T00:00:00.000Z',
        ideaCount: 2,
        taskCount: 1,
      },
    ]);
  });
});
