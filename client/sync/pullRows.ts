// Pulled rows as the engine uses them: the wire record checked and its value
// decoded. A row whose stamp or sequence cannot be read is marked here, so it
// is set aside instead of reaching the clock, the merge or the database.
import { HLC_PATTERN } from '../data/clock';
import { hostErrorCode } from '../host';

export type SetAsideReason =
  | 'PULL_UNKNOWN_ENTITY'
  | 'PULL_DEPENDENT_ROW'
  | 'PULL_UNKNOWN_FIELD'
  | 'PULL_VALUE_REJECTED'
  | 'PULL_MALFORMED_ROW'
  | 'PULL_APPLY_FAILED';

/** A pulled row with `value` decoded from its JSON text. */
export interface DecodedPullRow {
  readonly seq: number;
  readonly entityType: string;
  readonly entityId: string;
  readonly field: string | null;
  readonly value: unknown;
  readonly hlc: string;
  readonly actorId: string;
  readonly workspaceId: string | null;
  readonly serverTs: string | null;
}

/** A row whose sequence is not a safe integer: it can be neither stored nor keyed. */
export interface UnkeyedPullRow {
  readonly unkeyed: true;
  readonly seqText: string;
  readonly entityType: string;
  readonly entityId: string;
  readonly field: string | null;
}

function textOr(value: unknown, fallback: string): string {
  return typeof value === 'string' ? value : fallback;
}

/** null stays null; JSON text is parsed; text that is not JSON stays as it is. */
export function decodePullValue(value: unknown): unknown {
  if (value === null || value === undefined) return null;
  if (typeof value !== 'string') return value;
  try {
    return JSON.parse(value) as unknown;
  } catch {
    return value;
  }
}

export function decodePullRow(raw: unknown): DecodedPullRow | UnkeyedPullRow {
  const row = typeof raw === 'object' && raw !== null ? (raw as Record<string, unknown>) : {};
  const field = typeof row.field === 'string' ? row.field : null;
  const entityType = textOr(row.entityType, '');
  const entityId = textOr(row.entityId, '');
  if (typeof row.seq !== 'number' || !Number.isSafeInteger(row.seq) || row.seq < 0) {
    return { unkeyed: true, seqText: String(row.seq), entityType, entityId, field };
  }
  return {
    seq: row.seq,
    entityType,
    entityId,
    field,
    value: decodePullValue(row.value),
    // Kept as sent: `isMalformedPullRow` refuses it before anything reads it.
    hlc: textOr(row.hlc, ''),
    actorId: textOr(row.actorId, ''),
    workspaceId: typeof row.workspaceId === 'string' && row.workspaceId !== '' ? row.workspaceId : null,
    serverTs: typeof row.serverTs === 'string' ? row.serverTs : null,
  };
}

export function isUnkeyed(row: DecodedPullRow | UnkeyedPullRow): row is UnkeyedPullRow {
  return 'unkeyed' in row;
}

/** A row no rule may read: its stamp is not of the stamp form, or it names no entity. */
export function isMalformedPullRow(row: DecodedPullRow): boolean {
  return !HLC_PATTERN.test(row.hlc) || row.entityType === '' || row.entityId === '';
}

export function isWholeRowCreate(row: DecodedPullRow): boolean {
  return row.field === null && row.value !== null && row.value !== undefined;
}

/** The row as kept in `_skipped_pull_rows`, to be tried again later. */
export function setAsidePayload(row: DecodedPullRow): string {
  return JSON.stringify({
    seq: row.seq,
    entityType: row.entityType,
    entityId: row.entityId,
    field: row.field,
    value: row.value,
    hlc: row.hlc,
    actorId: row.actorId,
    workspaceId: row.workspaceId,
    serverTs: row.serverTs,
  });
}

/** A stored set-aside row read back, or null when it is unreadable. */
export function parseSetAsidePayload(text: string): DecodedPullRow | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return null;
  const p = parsed as Record<string, unknown>;
  if (
    typeof p.seq !== 'number' ||
    typeof p.entityType !== 'string' ||
    typeof p.entityId !== 'string' ||
    typeof p.hlc !== 'string' ||
    typeof p.actorId !== 'string' ||
    (p.field !== null && typeof p.field !== 'string')
  ) {
    return null;
  }
  return {
    seq: p.seq,
    entityType: p.entityType,
    entityId: p.entityId,
    field: p.field,
    value: p.value ?? null,
    hlc: p.hlc,
    actorId: p.actorId,
    workspaceId: typeof p.workspaceId === 'string' && p.workspaceId !== '' ? p.workspaceId : null,
    serverTs: typeof p.serverTs === 'string' ? p.serverTs : null,
  };
}

/** The database refused a value or a constraint: worth retrying row by row. Told by the kind the
 * database's edge names, never by the words of the text. */
export function isConstraintError(error: unknown): boolean {
  const code = hostErrorCode(error);
  return code === 'constraint' || code === 'mismatch';
}
