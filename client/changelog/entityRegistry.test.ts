import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  canonicalFieldName,
  ENTITY_REGISTRY,
  fieldAndAliases,
  getEntityDefinition,
  resolveSyncedField,
  tombstoneStatement,
  WORKSPACE_SCOPED_TYPES,
} from './entityRegistry';
import { columnOf, openTestDatabase, type TestDatabase } from '../test-support/testDatabase';

describe('field names from outside', () => {
  it.each([
    ['workspace', 'archivedAt', 'archived_at'],
    ['task', 'archivedAt', 'archivedAt'],
    ['workspace', 'name', 'name'],
  ])('canonicalFieldName(%s, %s) is %s', (entityType, field, expected) => {
    expect(canonicalFieldName(entityType, field)).toBe(expected);
  });

  it.each([
    ['workspace', 'archivedAt', { table: 'workspace', field: 'archived_at' }],
    ['workspace', 'archived_at', { table: 'workspace', field: 'archived_at' }],
    ['task', 'title', { table: 'task', field: 'title' }],
    ['task', 'archivedAt', null],
    ['task', 'id', null],
    ['task', 'workspace_id', null],
    ['task', 'created_at', null],
    ['workspace', 'seed_key', null],
    ['workspace', 'provisional_owner_device_id', null],
    ['task', 'title; DROP TABLE task', null],
    ['toString', 'title', null],
    ['needs_attention', 'reason', null],
  ])('resolveSyncedField(%s, %s)', (entityType, field, expected) => {
    expect(resolveSyncedField(entityType, field)).toEqual(expected);
  });

  it.each(['toString', 'constructor', '__proto__', 'hasOwnProperty', 'needs_attention', 'Task', ''])(
    'knows no entity called %j',
    (name) => {
      expect(getEntityDefinition(name)).toBeUndefined();
    },
  );

  it('looks up a field under its current name and its old ones', () => {
    expect(fieldAndAliases('workspace', 'archived_at')).toEqual(['archived_at', 'archivedAt']);
    expect(fieldAndAliases('workspace', 'name')).toEqual(['name']);
    expect(fieldAndAliases('task', 'archived_at')).toEqual(['archived_at']);
  });

  it('lists the workspace-scoped types a remap touches, sorted', () => {
    expect(WORKSPACE_SCOPED_TYPES).toEqual([
      'action_item',
      'brainstorm',
      'checklist_item',
      'cluster',
      'comment',
      'idea_card',
      'meeting_note',
      'note',
      'note_block',
      'note_task_link',
      'project',
      'task',
      'workspace',
    ]);
  });
});

describe('the registry against the migrated schema', () => {
  let db: TestDatabase;
  beforeAll(async () => {
    db = await openTestDatabase();
  });
  afterAll(() => db.close());

  // Columns that never travel as fields.
  const kLocalOnly: Record<string, readonly string[]> = {
    workspace: ['id', 'created_at', 'seed_key', 'provisional_owner_device_id'],
  };

  it('names exactly the columns of every synchronised table', async () => {
    const mismatches: Record<string, { onlyInTable: string[]; onlyInRegistry: string[] }> = {};
    for (const definition of ENTITY_REGISTRY.values()) {
      const columns = (await db.adapter.select(`PRAGMA table_info(${definition.entityType})`)).map((row) => String(row.name));
      const localOnly = kLocalOnly[definition.entityType] ?? ['id', 'workspace_id', 'created_at'];
      const fromTable = columns.filter((c) => !localOnly.includes(c)).sort();
      const fromRegistry = definition.fields.map((f) => f.name).sort();
      if (columns.length === 0 || fromTable.join() !== fromRegistry.join()) {
        mismatches[definition.entityType] = {
          onlyInTable: fromTable.filter((c) => !fromRegistry.includes(c)),
          onlyInRegistry: fromRegistry.filter((f) => !fromTable.includes(f)),
        };
      }
      // A workspace-scoped row must have somewhere to keep its workspace.
      expect(columns.includes('workspace_id'), definition.entityType).toBe(definition.scope === 'workspace');
      if (definition.tombstoneField !== null) expect(columns).toContain(definition.tombstoneField);
    }
    expect(mismatches).toEqual({});
  });

  it('soft-deletes a live row, keeps an earlier deletion time and ignores a missing id', async () => {
    const earlier = '2025-01-02T03:04:05.000Z';
    await db.adapter.execute("INSERT INTO task (id, title, created_at) VALUES ('live', 'a', 'x'), ('gone', 'b', 'x')");
    await db.adapter.execute('UPDATE task SET deleted_at = ? WHERE id = ?', [earlier, 'gone']);
    const now = new Date('2026-06-01T10:00:00.000Z');
    await db.adapter.writeAtomic(['live', 'gone', 'missing'].map((id) => tombstoneStatement('task', id, now)!));
    expect(await columnOf(db.adapter, "SELECT id || '=' || deleted_at FROM task ORDER BY id")).toEqual([
      `gone=${earlier}`,
      `live=${now.toISOString()}`,
    ]);
  });

  it.each(['project', 'workspace', 'text_override', 'toString'])('has no soft delete for %s', (entityType) => {
    expect(tombstoneStatement(entityType, 'any')).toBeNull();
  });
});
