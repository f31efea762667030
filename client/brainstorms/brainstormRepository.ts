// Brainstorms, their clusters and idea cards. Every card or cluster change
// also moves the brainstorm's `edited_at`, so the notes list sorts it up.
import type { DatabaseAdapter } from '../data/adapter';
import { compareByOrderKey, keyBetween, type OrderKey } from '../data/orderKey';
import { normalizeFields, normalizeText } from '../data/text';
import { newUuidV7 } from '../data/uuid';
import { BRAINSTORM_ENTITY, CLUSTER_ENTITY, IDEA_CARD_ENTITY } from '../changelog/entityRegistry';
import type { FieldValues } from '../changelog/localWrite';
import { updateStatement, writeRowChange } from '../changelog/rowChange';
import { textOrEmpty, textOrNull } from '../data/cells';
import { readStoredInstant } from '../data/storedDates';

export interface BrainstormListRow {
  readonly id: string;
  readonly workspaceId: string;
  readonly title: string;
  readonly firstIdea: string | null;
  readonly editedAt: string | null;
  readonly ideaCount: number;
  readonly taskCount: number;
}

export interface Cluster {
  readonly id: string;
  readonly name: string;
  readonly orderKey: OrderKey;
}

export interface IdeaCard {
  readonly id: string;
  readonly text: string;
  /** Null in Unsorted, also when the cluster is gone. */
  readonly clusterId: string | null;
  readonly orderKey: OrderKey;
  readonly taskId: string | null;
  /** Sync could not complete a change of this card. */
  readonly rejected: boolean;
}

export interface BrainstormBoard {
  readonly id: string;
  readonly workspaceId: string;
  readonly title: string;
  readonly clusters: readonly Cluster[];
  readonly cards: readonly IdeaCard[];
}

export interface StoredIdeaCard {
  readonly brainstormId: string;
  readonly clusterId: string | null;
  readonly orderKey: string;
  readonly text: string;
}

const byKey = compareByOrderKey<{ id: string; orderKey: string }>((row) => row.orderKey);

/** Every live brainstorm, last changed first. */
export async function listBrainstorms(adapter: DatabaseAdapter): Promise<BrainstormListRow[]> {
  const brainstorms = await adapter.select(
    'SELECT id, workspace_id, title, edited_at FROM brainstorm WHERE deleted_at IS NULL',
  );
  const cardsOf = new Map<string, { id: string; orderKey: string; text: string; taskId: string | null }[]>();
  for (const row of await adapter.select(
    'SELECT c.brainstorm_id, c.id, c.text, c.order_key, c.task_id FROM idea_card c ' +
      'JOIN brainstorm b ON b.id = c.brainstorm_id AND b.deleted_at IS NULL WHERE c.deleted_at IS NULL',
  )) {
    const list = cardsOf.get(String(row.brainstorm_id)) ?? [];
    list.push({
      id: String(row.id),
      orderKey: textOrEmpty(row.order_key),
      text: textOrEmpty(row.text),
      taskId: textOrNull(row.task_id),
    });
    cardsOf.set(String(row.brainstorm_id), list);
  }
  return brainstorms
    .map((row): BrainstormListRow => {
      const cards = (cardsOf.get(String(row.id)) ?? []).sort(byKey);
      return {
        id: String(row.id),
        workspaceId: String(row.workspace_id),
        title: textOrEmpty(row.title),
        firstIdea: cards[0]?.text ?? null,
        editedAt: readStoredInstant(textOrNull(row.edited_at), 'edited_at'),
        ideaCount: cards.length,
        taskCount: cards.filter((card) => card.taskId !== null).length,
      };
    })
    .sort((x, y) => {
      if (x.editedAt !== y.editedAt) {
        if (x.editedAt === null) return 1;
        if (y.editedAt === null) return -1;
        return x.editedAt < y.editedAt ? 1 : -1;
      }
      return x.id < y.id ? -1 : x.id > y.id ? 1 : 0;
    });
}

/** The live brainstorm with its clusters and cards in order; null when there is none. */
export async function loadBrainstormBoard(adapter: DatabaseAdapter, brainstormId: string): Promise<BrainstormBoard | null> {
  const row = (
    await adapter.select('SELECT id, workspace_id, title FROM brainstorm WHERE id = ? AND deleted_at IS NULL', [
      brainstormId,
    ])
  )[0];
  if (!row) return null;
  const clusters = (
    await adapter.select('SELECT id, name, order_key FROM cluster WHERE brainstorm_id = ? AND deleted_at IS NULL', [
      brainstormId,
    ])
  )
    .map((cluster): Cluster => ({
      id: String(cluster.id),
      name: textOrEmpty(cluster.name),
      orderKey: textOrEmpty(cluster.order_key),
    }))
    .sort(byKey);
  const rejected = new Set(
    (await adapter.select("SELECT DISTINCT entity_id FROM needs_attention WHERE entity_type = 'idea_card'")).map((r) =>
      String(r.entity_id),
    ),
  );
  const live = new Set(clusters.map((cluster) => cluster.id));
  const cards = (
    await adapter.select(
      'SELECT id, text, cluster_id, order_key, task_id FROM idea_card WHERE brainstorm_id = ? AND deleted_at IS NULL',
      [brainstormId],
    )
  )
    .map((card): IdeaCard => {
      const clusterId = textOrNull(card.cluster_id);
      return {
        id: String(card.id),
        text: textOrEmpty(card.text),
        clusterId: clusterId !== null && live.has(clusterId) ? clusterId : null,
        orderKey: textOrEmpty(card.order_key),
        taskId: textOrNull(card.task_id),
        rejected: rejected.has(String(card.id)),
      };
    })
    .sort(byKey);
  return { id: String(row.id), workspaceId: String(row.workspace_id), title: textOrEmpty(row.title), clusters, cards };
}

export async function createBrainstorm(
  adapter: DatabaseAdapter,
  request: { readonly brainstormId: string; readonly workspaceId: string | null },
  now: Date = new Date(),
): Promise<void> {
  const { brainstormId, workspaceId } = request;
  if (workspaceId === null) throw new Error('createBrainstorm: a brainstorm needs a workspace');
  const editedAt = now.toISOString();
  await writeRowChange(
    adapter,
    {
      sql: 'INSERT OR IGNORE INTO brainstorm (id, workspace_id, title, edited_at) VALUES (?, ?, ?, ?)',
      params: [brainstormId, workspaceId, '', editedAt],
    },
    {
      entityType: 'brainstorm',
      entityId: brainstormId,
      workspaceId,
      opType: 'create',
      fields: { title: '', edited_at: editedAt },
    },
  );
}

export async function writeBrainstormFields(
  adapter: DatabaseAdapter,
  brainstormId: string,
  workspaceId: string,
  fields: FieldValues,
): Promise<void> {
  const values = normalizeFields({ ...fields }, ['title']);
  await writeRowChange(adapter, updateStatement(BRAINSTORM_ENTITY, brainstormId, values), {
    entityType: 'brainstorm',
    entityId: brainstormId,
    workspaceId,
    opType: 'update',
    fields: values,
  });
}

export function saveBrainstormTitle(
  adapter: DatabaseAdapter,
  request: { readonly brainstormId: string; readonly workspaceId: string; readonly title: string },
  now: Date = new Date(),
): Promise<void> {
  return writeBrainstormFields(adapter, request.brainstormId, request.workspaceId, {
    title: request.title,
    edited_at: now.toISOString(),
  });
}

export function touchBrainstorm(
  adapter: DatabaseAdapter,
  brainstormId: string,
  workspaceId: string,
  now: Date = new Date(),
): Promise<void> {
  return writeBrainstormFields(adapter, brainstormId, workspaceId, { edited_at: now.toISOString() });
}

/** A new card at the end of Unsorted; answers its id. */
export async function addIdeaCard(
  adapter: DatabaseAdapter,
  request: { readonly brainstormId: string; readonly workspaceId: string; readonly text: string },
): Promise<string> {
  const { brainstormId, workspaceId } = request;
  // Unsorted also shows cards whose cluster is gone: the new card follows them too.
  const last = (
    await adapter.select(
      'SELECT MAX(order_key) AS k FROM idea_card WHERE brainstorm_id = ? AND deleted_at IS NULL AND ' +
        '(cluster_id IS NULL OR cluster_id NOT IN (SELECT id FROM cluster WHERE brainstorm_id = ? AND deleted_at IS NULL))',
      [brainstormId, brainstormId],
    )
  )[0];
  const orderKey = keyBetween(textOrNull(last?.k), null);
  const id = newUuidV7();
  const cardText = normalizeText(request.text);
  await writeRowChange(
    adapter,
    {
      sql: 'INSERT OR IGNORE INTO idea_card (id, workspace_id, brainstorm_id, text, order_key) VALUES (?, ?, ?, ?, ?)',
      params: [id, workspaceId, brainstormId, cardText, orderKey],
    },
    {
      entityType: 'idea_card',
      entityId: id,
      workspaceId,
      opType: 'create',
      fields: { brainstorm_id: brainstormId, text: cardText, order_key: orderKey },
    },
  );
  await touchBrainstorm(adapter, brainstormId, workspaceId);
  return id;
}

export async function readIdeaCard(adapter: DatabaseAdapter, cardId: string): Promise<StoredIdeaCard> {
  const row = (
    await adapter.select('SELECT brainstorm_id, cluster_id, order_key, text FROM idea_card WHERE id = ?', [cardId])
  )[0];
  if (!row) throw new Error(`idea card ${cardId} does not exist`);
  return {
    brainstormId: String(row.brainstorm_id),
    clusterId: textOrNull(row.cluster_id),
    orderKey: textOrEmpty(row.order_key),
    text: textOrEmpty(row.text),
  };
}

export async function writeIdeaCardFields(
  adapter: DatabaseAdapter,
  card: { readonly id: string; readonly brainstormId: string },
  workspaceId: string,
  fields: FieldValues,
): Promise<void> {
  const values = normalizeFields({ ...fields }, ['text']);
  await writeRowChange(adapter, updateStatement(IDEA_CARD_ENTITY, card.id, values), {
    entityType: 'idea_card',
    entityId: card.id,
    workspaceId,
    opType: 'update',
    fields: values,
  });
  await touchBrainstorm(adapter, card.brainstormId, workspaceId);
}

interface CardRequest {
  readonly cardId: string;
  readonly workspaceId: string;
}

async function writeCard(adapter: DatabaseAdapter, request: CardRequest, fields: FieldValues): Promise<void> {
  const card = await readIdeaCard(adapter, request.cardId);
  await writeIdeaCardFields(adapter, { id: request.cardId, brainstormId: card.brainstormId }, request.workspaceId, fields);
}

export function editIdeaCard(adapter: DatabaseAdapter, request: CardRequest & { readonly text: string }): Promise<void> {
  return writeCard(adapter, request, { text: request.text });
}

/** Writes the card's new lane and key where they differ; nothing at all when neither does. */
export async function moveIdeaCard(
  adapter: DatabaseAdapter,
  request: CardRequest & { readonly clusterId: string | null; readonly orderKey: OrderKey },
): Promise<void> {
  const card = await readIdeaCard(adapter, request.cardId);
  const fields: Record<string, string | null> = {};
  if (card.clusterId !== request.clusterId) fields.cluster_id = request.clusterId;
  if (card.orderKey !== request.orderKey) fields.order_key = request.orderKey;
  if (Object.keys(fields).length === 0) return;
  await writeIdeaCardFields(adapter, { id: request.cardId, brainstormId: card.brainstormId }, request.workspaceId, fields);
}

export function deleteIdeaCard(adapter: DatabaseAdapter, request: CardRequest, now: Date = new Date()): Promise<void> {
  return writeCard(adapter, request, { deleted_at: now.toISOString() });
}

export function restoreIdeaCard(adapter: DatabaseAdapter, request: CardRequest): Promise<void> {
  return writeCard(adapter, request, { deleted_at: null });
}

export function linkIdeaCardTask(
  adapter: DatabaseAdapter,
  request: CardRequest & { readonly taskId: string },
): Promise<void> {
  return writeCard(adapter, request, { task_id: request.taskId });
}

/** A new cluster as the last lane; answers its id. */
export async function createCluster(
  adapter: DatabaseAdapter,
  request: { readonly brainstormId: string; readonly workspaceId: string; readonly name: string },
): Promise<string> {
  const { brainstormId, workspaceId } = request;
  const last = (
    await adapter.select('SELECT MAX(order_key) AS k FROM cluster WHERE brainstorm_id = ? AND deleted_at IS NULL', [
      brainstormId,
    ])
  )[0];
  const orderKey = keyBetween(textOrNull(last?.k), null);
  const id = newUuidV7();
  const name = normalizeText(request.name);
  await writeRowChange(
    adapter,
    {
      sql: 'INSERT OR IGNORE INTO cluster (id, workspace_id, brainstorm_id, name, order_key) VALUES (?, ?, ?, ?, ?)',
      params: [id, workspaceId, brainstormId, name, orderKey],
    },
    {
      entityType: 'cluster',
      entityId: id,
      workspaceId,
      opType: 'create',
      fields: { brainstorm_id: brainstormId, name, order_key: orderKey },
    },
  );
  await touchBrainstorm(adapter, brainstormId, workspaceId);
  return id;
}

export async function writeClusterFields(
  adapter: DatabaseAdapter,
  clusterId: string,
  workspaceId: string,
  fields: FieldValues,
): Promise<void> {
  const row = (await adapter.select('SELECT brainstorm_id FROM cluster WHERE id = ?', [clusterId]))[0];
  if (!row) throw new Error(`cluster ${clusterId} does not exist`);
  const values = normalizeFields({ ...fields }, ['name']);
  await writeRowChange(adapter, updateStatement(CLUSTER_ENTITY, clusterId, values), {
    entityType: 'cluster',
    entityId: clusterId,
    workspaceId,
    opType: 'update',
    fields: values,
  });
  await touchBrainstorm(adapter, String(row.brainstorm_id), workspaceId);
}

export function renameCluster(
  adapter: DatabaseAdapter,
  request: { readonly clusterId: string; readonly workspaceId: string; readonly name: string },
): Promise<void> {
  return writeClusterFields(adapter, request.clusterId, request.workspaceId, { name: request.name });
}

export function setClusterOrderKey(
  adapter: DatabaseAdapter,
  request: { readonly clusterId: string; readonly workspaceId: string; readonly orderKey: OrderKey },
): Promise<void> {
  return writeClusterFields(adapter, request.clusterId, request.workspaceId, { order_key: request.orderKey });
}
