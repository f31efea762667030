// The needs-attention entries: changes sync could not complete, written by the
// push (outgoing, held back) and the pull (incoming).
import type { DatabaseAdapter } from '../data/adapter';

/** Every entry, of every kind. */
export async function countNeedsAttention(adapter: DatabaseAdapter): Promise<number> {
  const rows = await adapter.select('SELECT COUNT(*) AS n FROM needs_attention');
  return Number(rows[0]?.n ?? 0);
}
