// One local change of one row, with a fresh operation id and this device's
// clock: the shape every repository write without a caller-held id takes.
import type { DatabaseAdapter, SqlStatement } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { getClockContext } from './clockContext';
import type { EntityDefinition } from './entityRegistry';
import { writeLocalChange, type LocalOp } from './localWrite';

export async function writeRowChange(
  adapter: DatabaseAdapter,
  statement: SqlStatement,
  op: LocalOp,
  now?: Date,
): Promise<void> {
  const { hlcGenerator, actorId } = await getClockContext(adapter);
  await writeLocalChange(adapter, { entityStatement: statement, opId: newUuidV7(), hlcGenerator, actorId, op, now });
}

/**
 * "UPDATE table SET a = ?, b = ? WHERE id = ?" for the given columns. Only the
 * entity's own fields may be named, so no caller's key reaches the SQL text.
 */
export function updateStatement(
  entity: EntityDefinition,
  id: string,
  fields: Readonly<Record<string, string | null>>,
): SqlStatement {
  const columns = Object.keys(fields);
  for (const column of columns) {
    if (!entity.fields.some((field) => field.name === column))
      throw new Error(`${entity.entityType}: "${column}" is not a field`);
  }
  return {
    sql: `UPDATE ${entity.entityType} SET ${columns.map((column) => `${column} = ?`).join(', ')} WHERE id = ?`,
    params: [...columns.map((column) => fields[column] ?? null), id],
  };
}
