// The pull: every change after this device's cursor, page by page, merged
// field by field (the later stamp wins). A row that cannot be applied is set
// aside as an incoming needs-attention entry so the cursor can move on. Each
// page is one batch together with its cursor.
import type { DatabaseAdapter, SqlStatement } from '../data/adapter';
import { compareHlc, type HlcGenerator, type HlcStamp } from '../data/clock';
import { NEEDS_ATTENTION_TYPE, type DataChangedBus } from './dataChangedBus';
import { decidePull, entityKeyOf, type PullDecision, type Verdict } from './pullDecision';
import { newPullBatchContext, prefetchPage, readPullRowFacts, type PullBatchContext } from './pullFacts';
import {
  cursorStatement,
  decisionStatements,
  decisionWrites,
  PageWrites,
  pulledRowsStatements,
  pulledRowStatement,
  setAsideStatements,
  unkeyedStatements,
} from './pullStatements';
import {
  decodePullRow,
  isConstraintError,
  isMalformedPullRow,
  isUnkeyed,
  isWholeRowCreate,
  parseSetAsidePayload,
  type DecodedPullRow,
} from './pullRows';

async function decidePullRow(
  adapter: DatabaseAdapter,
  row: DecodedPullRow,
  context: PullBatchContext,
): Promise<PullDecision> {
  return decidePull(row, await readPullRowFacts(adapter, row, context));
}

export interface PullApplyOptions {
  readonly deviceId: string;
  readonly hlcGenerator?: HlcGenerator;
  readonly dataChanged?: DataChangedBus;
}

function latestStamp(rows: readonly DecodedPullRow[]): HlcStamp | null {
  let latest: HlcStamp | null = null;
  for (const row of rows) {
    if (isMalformedPullRow(row)) continue;
    if (latest === null || compareHlc(row.hlc, latest) > 0) latest = row.hlc;
  }
  return latest;
}

/** Row by row, after the database refused the page as a whole. */
async function applyPullRowsSeparately(
  adapter: DatabaseAdapter,
  rows: readonly DecodedPullRow[],
  traceId: string | null,
  options: PullApplyOptions,
): Promise<Set<string>> {
  const changed = new Set<string>();
  for (const row of rows) {
    const decision = await decidePullRow(adapter, row, newPullBatchContext());
    let verdict: Verdict | null = decision.kind === 'setAside' ? decision : null;
    if (decision.kind === 'apply') {
      try {
        await adapter.writeAtomic([
          pulledRowStatement(row),
          ...decisionStatements(decision),
          cursorStatement(options.deviceId, row.seq),
        ]);
        if (decisionWrites(decision)) changed.add(row.entityType);
        continue;
      } catch (error) {
        if (!isConstraintError(error)) throw error;
        verdict = { field: row.field, reason: 'PULL_APPLY_FAILED' };
      }
    }
    if (verdict) {
      await adapter.writeAtomic([
        pulledRowStatement(row),
        ...setAsideStatements(row, verdict, traceId),
        cursorStatement(options.deviceId, row.seq),
      ]);
      changed.add(NEEDS_ATTENTION_TYPE);
    }
  }
  return changed;
}

interface DecodedPullPage {
  readonly decoded: readonly ReturnType<typeof decodePullRow>[];
  readonly rows: readonly DecodedPullRow[];
}

/** A pulled page's decisions and statements, ready to be stored in one batch with its cursor. */
interface PreparedPullPage extends DecodedPullPage {
  readonly statements: readonly SqlStatement[];
  readonly changed: Set<string>;
}

function decodePullPage(rawRows: readonly unknown[]): DecodedPullPage {
  const decoded = rawRows.map(decodePullRow);
  return { decoded, rows: decoded.filter((r): r is DecodedPullRow => !isUnkeyed(r)) };
}

/** Reads what a page's rows meet on this device and builds the batch that stores them. */
async function preparePullPage(
  adapter: DatabaseAdapter,
  { decoded, rows }: DecodedPullPage,
  traceId: string | null,
  options: PullApplyOptions,
): Promise<PreparedPullPage> {
  const context = newPullBatchContext();
  await prefetchPage(adapter, context, rows);
  const statements: SqlStatement[] = pulledRowsStatements(rows);
  const writes = new PageWrites(context.defaultedColumns);
  const changed = new Set<string>();
  for (const row of decoded) {
    if (isUnkeyed(row)) {
      statements.push(...unkeyedStatements(row, traceId));
      changed.add(NEEDS_ATTENTION_TYPE);
      continue;
    }
    const decision = await decidePullRow(adapter, row, context);
    if (decision.kind === 'setAside') {
      statements.push(...setAsideStatements(row, decision, traceId));
      if (isWholeRowCreate(row)) context.setAsideCreates.set(entityKeyOf(row.entityType, row.entityId), true);
      changed.add(NEEDS_ATTENTION_TYPE);
    } else {
      if (decisionWrites(decision)) {
        writes.add(row, decision.bootstrap, decision.writes);
        changed.add(row.entityType);
      }
      for (const [key, stamp] of decision.winners) context.winners.set(key, stamp);
    }
  }
  statements.push(...writes.statements());
  const highest = rows.length > 0 ? Math.max(...rows.map((r) => r.seq)) : null;
  if (highest !== null) statements.push(cursorStatement(options.deviceId, highest));
  return { decoded, rows, statements, changed };
}

/**
 * Stores a prepared page; whether the database refused the batch, so that its rows went one by
 * one and what was read for a later page may no longer hold.
 */
async function storePullPage(
  adapter: DatabaseAdapter,
  page: PreparedPullPage,
  traceId: string | null,
  options: PullApplyOptions,
): Promise<boolean> {
  const { decoded, rows } = page;
  let changed = page.changed;
  let separately = false;
  // Before the batch goes: a local edit stamped from now on is later than everything in it.
  const latest = latestStamp(rows);
  if (latest !== null) options.hlcGenerator?.receive(latest);
  try {
    await adapter.writeAtomic(page.statements);
  } catch (error) {
    if (!isConstraintError(error)) throw error;
    separately = true;
    changed = await applyPullRowsSeparately(adapter, rows, traceId, options);
    // The unkeyed rows' entries went with the refused batch.
    const unkeyed = decoded.filter(isUnkeyed);
    if (unkeyed.length > 0) await adapter.writeAtomic(unkeyed.flatMap((row) => unkeyedStatements(row, traceId)));
  }
  options.dataChanged?.emit('pull', changed);
  return separately;
}

export interface ReapplyResult {
  readonly reapplied: number[];
  readonly stillSetAside: number[];
}

/** Tries every set-aside row again, in seq order; no cursor, no pulled-row record, no clock. */
export async function reapplySetAsideRows(adapter: DatabaseAdapter, bus?: DataChangedBus): Promise<ReapplyResult> {
  const stored = await adapter.select(
    'SELECT seq, entity_type, entity_id, payload FROM _skipped_pull_rows ORDER BY seq ASC',
  );
  const blocked = new Set<string>();
  const reapplied: number[] = [];
  const stillSetAside: number[] = [];
  const types = new Set<string>();
  for (const entry of stored) {
    const seq = Number(entry.seq);
    const payload = parseSetAsidePayload(String(entry.payload));
    if (!payload) {
      blocked.add(entityKeyOf(String(entry.entity_type), String(entry.entity_id)));
      stillSetAside.push(seq);
      continue;
    }
    const key = entityKeyOf(payload.entityType, payload.entityId);
    const context = newPullBatchContext();
    context.setAsideCreates.set(key, blocked.has(key));
    const decision = await decidePullRow(adapter, payload, context);
    if (decision.kind === 'apply') {
      try {
        await adapter.writeAtomic([
          { sql: 'DELETE FROM _skipped_pull_rows WHERE seq = ?', params: [seq] },
          { sql: 'DELETE FROM needs_attention WHERE op_id = ?', params: [`pull:${seq}`] },
          ...decisionStatements(decision),
        ]);
        reapplied.push(seq);
        types.add(payload.entityType);
        continue;
      } catch (error) {
        if (!isConstraintError(error)) throw error;
      }
    }
    if (isWholeRowCreate(payload)) blocked.add(key);
    stillSetAside.push(seq);
  }
  if (reapplied.length > 0) bus?.emit('needs-attention', [...types, NEEDS_ATTENTION_TYPE]);
  return { reapplied, stillSetAside };
}

/** One pulled page as the pull function hands it over. */
export interface FetchedPullPage {
  readonly rows: readonly unknown[];
  readonly hasMore: boolean;
  readonly traceId?: string | null;
  /**
   * Work the answer asks for instead of a page (the full resync), run once nothing else of the
   * pull is in flight; the pull ends after it.
   */
  readonly instead?: () => Promise<void>;
}

export type PullFn = (query: { since: number }) => Promise<FetchedPullPage>;

async function readCursor(adapter: DatabaseAdapter, deviceId: string): Promise<number> {
  const rows = await adapter.select('SELECT last_acked_seq FROM device WHERE device_id = ?', [deviceId]);
  const value = rows[0]?.last_acked_seq;
  return value === undefined || value === null ? 0 : Number(value);
}

/**
 * The highest seq a page stores, read from the rows as sent (only the seq: the values are decoded
 * when the page is stored); null when it stores none.
 */
function highestSeqOf(rows: readonly unknown[]): number | null {
  let highest: number | null = null;
  for (const raw of rows) {
    const seq = typeof raw === 'object' && raw !== null ? (raw as { seq?: unknown }).seq : undefined;
    // The rows `decodePullRow` keys.
    if (typeof seq !== 'number' || !Number.isSafeInteger(seq) || seq < 0) continue;
    if (highest === null || seq > highest) highest = seq;
  }
  return highest;
}

/** Whether no entity of `later` is one of `earlier`'s: storing one cannot change what the other meets. */
function disjointPages(earlier: readonly DecodedPullRow[], later: readonly DecodedPullRow[]): boolean {
  const keys = new Set(earlier.map((row) => entityKeyOf(row.entityType, row.entityId)));
  return later.every((row) => !keys.has(entityKeyOf(row.entityType, row.entityId)));
}

/**
 * Pulls until the server has nothing more. A page that says there is more but
 * moves the cursor no further ends the pull, so a faulty answer cannot loop.
 * The next page is asked for while this one is stored: its cursor is known
 * from the rows, and it is stored only after this one. Its batch is built
 * while the database stores this one, one batch in flight at a time.
 */
export async function pullPages(adapter: DatabaseAdapter, pullFn: PullFn, options: PullApplyOptions): Promise<void> {
  let cursor = await readCursor(adapter, options.deviceId);
  // The page before this one, while the database stores it.
  let storing: Promise<boolean> | null = null;
  const stored = async (): Promise<boolean> => {
    const before = storing;
    storing = null;
    return before ? await before : false;
  };
  // This page's batch, when it was built while the page before it was stored.
  let early: { readonly decoded: DecodedPullPage; readonly prepared: Promise<PreparedPullPage> } | null = null;
  try {
    let page = await pullFn({ since: cursor });
    for (;;) {
      if (page.instead) {
        await stored();
        await page.instead();
        return;
      }
      // The stored cursor only grows, so the page's highest seq is where it now stands.
      const next = Math.max(cursor, highestSeqOf(page.rows) ?? cursor);
      const more = page.hasMore && next !== cursor;
      let arrived: FetchedPullPage | null = null;
      const following = more ? pullFn({ since: next }).then((fetched) => (arrived = fetched)) : null;
      // Seen at once so that a failure while this page is stored is never unhandled.
      following?.catch(() => undefined);
      if (page.rows.length > 0) {
        const traceId = page.traceId ?? null;
        const built = early;
        early = null;
        const decoded = built?.decoded ?? decodePullPage(page.rows);
        // The host runs commands in the order they are sent, so this page's facts, read after the
        // page before it was sent, are read after it was stored; the statements' guards decide in
        // any case. Rows stored one by one may change what a later page meets: it is read again.
        let prepared = await (built?.prepared ?? preparePullPage(adapter, decoded, traceId, options));
        if (await stored()) prepared = await preparePullPage(adapter, decoded, traceId, options);
        // The next page, when it is here and shares no entity with this one, is read before this
        // one is stored and built while it is: what this page stores cannot change what it meets.
        const ready = arrived as FetchedPullPage | null;
        if (ready && !ready.instead && ready.rows.length > 0) {
          const nextDecoded = decodePullPage(ready.rows);
          if (disjointPages(decoded.rows, nextDecoded.rows)) {
            const building = preparePullPage(adapter, nextDecoded, ready.traceId ?? null, options);
            // Awaited when its page's turn comes; seen at once so that a failure is never unhandled.
            building.catch(() => undefined);
            early = { decoded: nextDecoded, prepared: building };
          }
        }
        const storingNow: Promise<boolean> = storePullPage(adapter, prepared, traceId, options);
        // Awaited before the next page is stored; seen at once so that a failure is never unhandled.
        storingNow.catch(() => undefined);
        storing = storingNow;
      }
      if (!following) break;
      cursor = next;
      page = await following;
    }
  } catch (error) {
    // The page before is stored (or refused) before the error reaches the caller.
    await early?.prepared.catch(() => undefined);
    await stored().catch(() => undefined);
    throw error;
  }
  await stored();
}
