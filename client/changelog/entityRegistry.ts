// The synchronised entities: which tables travel, which of their columns are
// fields, how the server scopes each row. Every table or column name that comes
// from outside reaches SQL only after this registry has named it.
import type { SqlStatement } from '../data/adapter';
import type { SyncScope } from '../data/clock';

export type FieldKind = 'Scalar' | 'OrderKey' | 'DateRange' | 'Tombstone';
export type MergeRule = 'Lww' | 'Manual';

export interface FieldDefinition {
  readonly name: string;
  readonly kind: FieldKind;
  readonly merge: MergeRule;
}

export interface EntityDefinition {
  /** Always the local table name. */
  readonly entityType: string;
  readonly key: 'id';
  readonly scope: SyncScope;
  readonly tombstoneField: string | null;
  readonly parentEntityType: string | null;
  readonly naturalKey: string | null;
  readonly fields: readonly FieldDefinition[];
}

type FieldShape = string | readonly [name: string, kind: FieldKind, merge?: MergeRule];

function entity(
  entityType: string,
  scope: SyncScope,
  options: { tombstone?: boolean; parent?: string; naturalKey?: string },
  fields: readonly FieldShape[],
): EntityDefinition {
  return Object.freeze({
    entityType,
    key: 'id',
    scope,
    tombstoneField: options.tombstone ? 'deleted_at' : null,
    parentEntityType: options.parent ?? null,
    naturalKey: options.naturalKey ?? null,
    fields: Object.freeze(
      fields.map((shape): FieldDefinition => {
        if (typeof shape === 'string') return { name: shape, kind: 'Scalar', merge: 'Lww' };
        const [name, kind, merge = 'Lww'] = shape;
        return { name, kind, merge };
      }),
    ),
  });
}

const tombstone = ['deleted_at', 'Tombstone'] as const;

export const TASK_ENTITY = entity('task', 'workspace', { tombstone: true }, [
  'title',
  'description',
  'project_id',
  'priority',
  ['start_instant', 'DateRange'],
  ['end_instant', 'DateRange'],
  ['tz_id', 'DateRange'],
  ['start_local_text', 'DateRange'],
  ['end_local_text', 'DateRange'],
  ['board_order', 'OrderKey'],
  'external_source',
  'external_ref',
  'external_version',
  'status',
  'waiting_on',
  'planned_date',
  'plan_date',
  'resurface_date',
  'review_interval',
  'reminder_offset_min',
  'reminder_at_instant',
  'reminder_at_tz_id',
  'reminder_at_local_text',
  'snoozed_until',
  'snooze_kind',
  'reminder_acked_trigger',
  'completed_at',
  'deadline',
  tombstone,
]);

export const PROJECT_ENTITY = entity('project', 'workspace', {}, ['name', 'color', 'description', 'status', 'target_date']);

export const WORKSPACE_ENTITY = entity('workspace', 'owner', { naturalKey: 'seed_key' }, ['name', 'color', 'archived_at']);

export const CHECKLIST_ITEM_ENTITY = entity('checklist_item', 'workspace', { tombstone: true, parent: 'task' }, [
  'task_id',
  'text',
  'done',
  ['order_key', 'OrderKey'],
  tombstone,
]);

export const COMMENT_ENTITY = entity('comment', 'workspace', { tombstone: true, parent: 'task' }, [
  'task_id',
  'body',
  'edited_at',
  tombstone,
]);

export const TEXT_OVERRIDE_ENTITY = entity('text_override', 'owner', {}, ['locale', 'key', 'text']);

export const SETTING_ENTITY = entity('setting', 'owner', { tombstone: true }, ['key', 'value', tombstone]);

export const NOTE_ENTITY = entity('note', 'workspace', { tombstone: true }, ['title', 'project_id', 'edited_at', tombstone]);

export const NOTE_BLOCK_ENTITY = entity('note_block', 'workspace', { tombstone: true, parent: 'note' }, [
  'note_id',
  'kind',
  // Concurrent edits of a paragraph come back from the server as conflict copies.
  ['text', 'Scalar', 'Manual'],
  ['order_key', 'OrderKey'],
  'conflict_of',
  'device_label',
  'section',
  tombstone,
]);

export const NOTE_TASK_LINK_ENTITY = entity('note_task_link', 'workspace', { tombstone: true, parent: 'note' }, [
  'note_id',
  'task_id',
  tombstone,
]);

// Unlike the task's, a meeting's dates are plain fields.
export const MEETING_NOTE_ENTITY = entity('meeting_note', 'workspace', { tombstone: true, parent: 'note' }, [
  'note_id',
  'start_instant',
  'end_instant',
  'tz_id',
  'start_local_text',
  'end_local_text',
  'attendees',
  tombstone,
]);

export const ACTION_ITEM_ENTITY = entity('action_item', 'workspace', { tombstone: true, parent: 'note' }, [
  'note_id',
  'text',
  'owner',
  'due_date',
  ['order_key', 'OrderKey'],
  'task_id',
  'dismissed_at',
  tombstone,
]);

export const BRAINSTORM_ENTITY = entity('brainstorm', 'workspace', { tombstone: true }, ['title', 'edited_at', tombstone]);

export const CLUSTER_ENTITY = entity('cluster', 'workspace', { tombstone: true, parent: 'brainstorm' }, [
  'brainstorm_id',
  'name',
  ['order_key', 'OrderKey'],
  tombstone,
]);

export const IDEA_CARD_ENTITY = entity('idea_card', 'workspace', { tombstone: true, parent: 'brainstorm' }, [
  'brainstorm_id',
  'cluster_id',
  'text',
  ['order_key', 'OrderKey'],
  'task_id',
  tombstone,
]);

/** Every synchronised entity, in the order every walk over them takes. */
export const ENTITY_REGISTRY: ReadonlyMap<string, EntityDefinition> = new Map(
  [
    TASK_ENTITY,
    PROJECT_ENTITY,
    WORKSPACE_ENTITY,
    CHECKLIST_ITEM_ENTITY,
    COMMENT_ENTITY,
    TEXT_OVERRIDE_ENTITY,
    SETTING_ENTITY,
    NOTE_ENTITY,
    NOTE_BLOCK_ENTITY,
    NOTE_TASK_LINK_ENTITY,
    MEETING_NOTE_ENTITY,
    ACTION_ITEM_ENTITY,
    BRAINSTORM_ENTITY,
    CLUSTER_ENTITY,
    IDEA_CARD_ENTITY,
  ].map((definition) => [definition.entityType, definition]),
);

/** The workspace and every workspace-scoped type, sorted: what a workspace id remap touches. */
export const WORKSPACE_SCOPED_TYPES: readonly string[] = Object.freeze(
  [
    WORKSPACE_ENTITY.entityType,
    ...[...ENTITY_REGISTRY.values()].filter((d) => d.scope === 'workspace').map((d) => d.entityType),
  ].sort(),
);

/** Older field names still found in stored stamps and queued operations, per entity type. */
export const LEGACY_FIELD_ALIASES: ReadonlyMap<string, ReadonlyMap<string, string>> = new Map([
  ['workspace', new Map([['archivedAt', 'archived_at']])],
]);

export function getEntityDefinition(entityType: string): EntityDefinition | undefined {
  return ENTITY_REGISTRY.get(entityType);
}

export function legacyAliasesOf(entityType: string): ReadonlyMap<string, string> | undefined {
  return LEGACY_FIELD_ALIASES.get(entityType);
}

/** The current name of a field, through its alias when it has an old name. */
export function canonicalFieldName(entityType: string, field: string): string {
  return legacyAliasesOf(entityType)?.get(field) ?? field;
}

/** The field's current name first, then every old name of it. */
export function fieldAndAliases(entityType: string, field: string): string[] {
  const names = [field];
  for (const [oldName, current] of legacyAliasesOf(entityType) ?? []) if (current === field) names.push(oldName);
  return names;
}

/** The table and column a field names, or null when the registry does not know it. */
export function resolveSyncedField(entityType: string, field: string): { table: string; field: string } | null {
  const definition = getEntityDefinition(entityType);
  if (!definition) return null;
  const name = canonicalFieldName(entityType, field);
  return definition.fields.some((f) => f.name === name) ? { table: definition.entityType, field: name } : null;
}

/** A soft delete that keeps an earlier deletion time; null for entities that are never soft-deleted. */
export function tombstoneStatement(entityType: string, entityId: string, now: Date = new Date()): SqlStatement | null {
  const definition = getEntityDefinition(entityType);
  if (!definition || definition.tombstoneField === null) return null;
  const table = definition.entityType;
  const column = definition.tombstoneField;
  return {
    sql: `UPDATE ${table} SET ${column} = COALESCE(${column}, ?) WHERE id = ? AND EXISTS (SELECT 1 FROM ${table} WHERE id = ?)`,
    params: [now.toISOString(), entityId, entityId],
  };
}
