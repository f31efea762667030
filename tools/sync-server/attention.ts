// The needs-attention actions on a quarantined operation: check it again, or drop it.
import { applyOp } from './push';
import { entityKey, type Account, type ServerState } from './state';
import type { ReadAnswer } from './pull';

export function handleRetry(state: ServerState, account: Account, opId: string): ReadAnswer {
  const held = account.quarantined.get(opId);
  if (!held) return { status: 404, error: { code: 'NOT_FOUND' } };
  const forced = state.forcedResults.get(opId);
  if (forced && forced !== 'omit') return { status: 200, content: { opId, ...forced } };
  const result = applyOp(state, account, held.op);
  return { status: 200, content: result };
}

export function handleDiscard(account: Account, opId: string): ReadAnswer {
  const held = account.quarantined.get(opId);
  if (!held) return { status: 404, error: { code: 'NOT_FOUND' } };
  account.quarantined.delete(opId);
  const { entityType, entityId } = held.op;
  const entity = account.entities.get(entityKey(entityType, entityId));
  if (!entity) return { status: 200, content: { opId, entityType, entityId, exists: false } };
  const fields: Record<string, string> = {};
  for (const [name, field] of entity.fields) fields[name] = JSON.stringify(field.value);
  return { status: 200, content: { opId, entityType, entityId, exists: true, fields } };
}
