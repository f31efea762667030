// Paragraphs edited on two devices. A note block's text is not merged by the
// later stamp alone: when a push changes it without having seen the text the
// server holds, the block keeps the later text as usual and the other text
// becomes a conflict copy, a new block of the same note naming the block it
// competes with, which every device then pulls.
import { randomBytes } from 'node:crypto';
import {
  appendChange,
  entityKey,
  type Account,
  type ConflictCopyRecord,
  type ServerState,
  type StoredEntity,
  type StoredField,
  type WireOpBody,
} from './state';

const kStamp = /^\d{13}:\d{6}:.+$/;

/** The losing side of a concurrent edit, found before the push is stored. */
export interface PendingCopy {
  readonly block: StoredEntity;
  readonly opId: string;
  readonly text: string | null;
  readonly deviceLabel: string | null;
  readonly hlc: string;
  readonly actorId: string;
  /** The copy an earlier edit of the same device made, which this one carries on instead of adding another. */
  readonly into: StoredEntity | null;
}

type CompareStamps = (a: string, b: string) => number;

/** Lower-case UUID version 7 text, as the clients make ids. */
function newBlockId(now: number): string {
  const bytes = randomBytes(16);
  const ms = BigInt(now);
  for (let i = 0; i < 6; i += 1) bytes[i] = Number((ms >> BigInt(8 * (5 - i))) & 0xffn);
  bytes[6] = ((bytes[6] ?? 0) & 0x0f) | 0x70;
  bytes[8] = ((bytes[8] ?? 0) & 0x3f) | 0x80;
  const hex = bytes.toString('hex');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

function valueOf(field: StoredField | undefined): string | null {
  return field?.value ?? null;
}

/** The live copy of `block` whose text the writer's edit stamped `seen` left there, if any. */
function copyLeftBy(
  account: Account,
  block: StoredEntity,
  seen: string,
  isWriter: (actorId: string) => boolean,
  compareStamps: CompareStamps,
): StoredEntity | null {
  for (const entity of account.entities.values()) {
    if (entity.entityType !== 'note_block' || valueOf(entity.fields.get('conflict_of')) !== block.entityId) continue;
    if (valueOf(entity.fields.get('deleted_at')) !== null) continue;
    const text = entity.fields.get('text');
    if (text && isWriter(text.actorId) && compareStamps(text.hlc, seen) === 0) return entity;
  }
  return null;
}

/**
 * The text that loses when `op` changes a paragraph concurrently with the text the server holds:
 * the op names the text it started from, that is not the server's current one, and the current
 * one came from another device (a device's own queued edits follow each other). Null when the
 * edit is not concurrent, or both sides wrote the same text.
 */
export function concurrentParagraphEdit(
  account: Account,
  op: WireOpBody,
  effectiveHlc: string,
  deviceOf: ReadonlyMap<string, string>,
  compareStamps: CompareStamps,
): PendingCopy | null {
  if (op.entityType !== 'note_block' || op.opType !== 'update' || !('text' in op.fields)) return null;
  const block = account.entities.get(entityKey(op.entityType, op.entityId));
  const current = block?.fields.get('text');
  if (!block || !current) return null;
  // Without a base the op says nothing about what it saw.
  const base = op.baseVersion;
  if (base === null || typeof base !== 'object' || !Object.prototype.hasOwnProperty.call(base, 'text')) return null;
  const seen = base.text ?? null;
  if (seen !== null && (!kStamp.test(seen) || compareStamps(seen, current.hlc) === 0)) return null;
  const writer = (actor: string) => deviceOf.get(actor) ?? actor;
  if (writer(current.actorId) === writer(op.actorId)) return null;
  const incoming = op.fields.text ?? null;
  if (incoming === current.value) return null;
  // A device that typed on while offline queues several saves, each based on its own last one: when
  // the first became a copy, the later ones carry that copy on rather than leave half-typed ones.
  const into =
    seen === null ? null : copyLeftBy(account, block, seen, (actor) => writer(actor) === writer(op.actorId), compareStamps);

  if (compareStamps(effectiveHlc, current.hlc) > 0) {
    // The push wins the block; the text it replaces becomes the copy.
    return {
      block,
      opId: op.opId,
      text: current.value,
      deviceLabel: valueOf(block.fields.get('device_label')),
      hlc: current.hlc,
      actorId: current.actorId,
      into,
    };
  }
  return {
    block,
    opId: op.opId,
    text: incoming,
    deviceLabel: 'device_label' in op.fields ? (op.fields.device_label ?? null) : null,
    hlc: effectiveHlc,
    actorId: op.actorId,
    into,
  };
}

/** Stores the copy as a new block of the note under the losing writer's stamp, and logs it for every device. */
export function storeConflictCopy(state: ServerState, account: Account, pending: PendingCopy): ConflictCopyRecord {
  const { block } = pending;
  if (pending.into !== null) return carryOnCopy(state, account, pending.into, pending);
  const copyId = newBlockId(state.now());
  const noteId = valueOf(block.fields.get('note_id'));
  const section = valueOf(block.fields.get('section'));
  const values: Record<string, string | null> = {
    note_id: noteId,
    kind: valueOf(block.fields.get('kind')) ?? 'text',
    text: pending.text,
    conflict_of: block.entityId,
    device_label: pending.deviceLabel,
    section,
  };
  const fields = new Map<string, StoredField>();
  const sent: Record<string, string> = {};
  for (const [name, value] of Object.entries(values)) {
    if (value === null) continue;
    fields.set(name, { value, hlc: pending.hlc, actorId: pending.actorId });
    sent[name] = value;
  }
  const copy: StoredEntity = { entityType: 'note_block', entityId: copyId, workspaceId: block.workspaceId, fields };
  account.entities.set(entityKey('note_block', copyId), copy);
  appendChange(state, account, {
    entityType: 'note_block',
    entityId: copyId,
    field: null,
    value: JSON.stringify(sent),
    hlc: pending.hlc,
    actorId: pending.actorId,
    workspaceId: block.workspaceId,
  });
  const record: ConflictCopyRecord = {
    copyId,
    conflictOf: block.entityId,
    noteId,
    opId: pending.opId,
    text: pending.text,
    deviceLabel: pending.deviceLabel,
    section,
    actorId: pending.actorId,
  };
  state.conflictCopies.push(record);
  return record;
}

/** Rewrites a device's earlier copy with the text and label that now lose, under their writer's stamp. */
function carryOnCopy(state: ServerState, account: Account, copy: StoredEntity, pending: PendingCopy): ConflictCopyRecord {
  for (const [field, value] of [
    ['text', pending.text],
    ['device_label', pending.deviceLabel],
  ] as const) {
    copy.fields.set(field, { value, hlc: pending.hlc, actorId: pending.actorId });
    appendChange(state, account, {
      entityType: 'note_block',
      entityId: copy.entityId,
      field,
      value: JSON.stringify(value),
      hlc: pending.hlc,
      actorId: pending.actorId,
      workspaceId: copy.workspaceId,
    });
  }
  const at = state.conflictCopies.findIndex((record) => record.copyId === copy.entityId);
  const earlier = state.conflictCopies[at];
  const record: ConflictCopyRecord = {
    copyId: copy.entityId,
    conflictOf: pending.block.entityId,
    noteId: earlier?.noteId ?? valueOf(copy.fields.get('note_id')),
    opId: pending.opId,
    text: pending.text,
    deviceLabel: pending.deviceLabel,
    section: earlier?.section ?? valueOf(copy.fields.get('section')),
    actorId: pending.actorId,
  };
  if (at >= 0) state.conflictCopies[at] = record;
  else state.conflictCopies.push(record);
  return record;
}
