// The server's own copy of the synchronised entities: the fields each type
// accepts, its scope and its tombstone. It is part of the protocol, so it is
// kept apart from the client's registry on purpose.

export interface ServerEntity {
  readonly scope: 'workspace' | 'owner';
  readonly tombstone: boolean;
  readonly fields: readonly string[];
}

const t = 'deleted_at';

function entity(scope: 'workspace' | 'owner', fields: string): ServerEntity {
  const names = fields.split(' ');
  return { scope, tombstone: names.includes(t), fields: names };
}

export const SERVER_ENTITIES: ReadonlyMap<string, ServerEntity> = new Map([
  [
    'task',
    entity(
      'workspace',
      'title description project_id priority start_instant end_instant tz_id start_local_text end_local_text ' +
        'board_order external_source external_ref external_version status waiting_on planned_date plan_date ' +
        'resurface_date review_interval reminder_offset_min reminder_at_instant reminder_at_tz_id ' +
        'reminder_at_local_text snoozed_until snooze_kind reminder_acked_trigger completed_at deadline deleted_at',
    ),
  ],
  ['project', entity('workspace', 'name color description status target_date')],
  ['workspace', entity('owner', 'name color archived_at')],
  ['checklist_item', entity('workspace', 'task_id text done order_key deleted_at')],
  ['comment', entity('workspace', 'task_id body edited_at deleted_at')],
  ['text_override', entity('owner', 'locale key text')],
  ['setting', entity('owner', 'key value deleted_at')],
  ['note', entity('workspace', 'title project_id edited_at deleted_at')],
  ['note_block', entity('workspace', 'note_id kind text order_key conflict_of device_label section deleted_at')],
  ['note_task_link', entity('workspace', 'note_id task_id deleted_at')],
  [
    'meeting_note',
    entity('workspace', 'note_id start_instant end_instant tz_id start_local_text end_local_text attendees deleted_at'),
  ],
  ['action_item', entity('workspace', 'note_id text owner due_date order_key task_id dismissed_at deleted_at')],
  ['brainstorm', entity('workspace', 'title edited_at deleted_at')],
  ['cluster', entity('workspace', 'brainstorm_id name order_key deleted_at')],
  ['idea_card', entity('workspace', 'brainstorm_id cluster_id text order_key task_id deleted_at')],
]);

// Old names some clients still send.
const kAliases: Readonly<Record<string, Readonly<Record<string, string>>>> = { workspace: { archivedAt: 'archived_at' } };

export function serverFieldName(entityType: string, field: string): string {
  return kAliases[entityType]?.[field] ?? field;
}

export const TASK_PRIORITIES: ReadonlySet<string> = new Set(['0', '1', '2', '3', '4', 'low', 'medium', 'high', 'urgent']);
export const MAX_TITLE_LENGTH = 500;
