// How a needs-attention entry names its fields and reads its reason: a server
// code with an optional detail of fields and rule words, all dictionary keys.
import { canonicalFieldName } from '../changelog/entityRegistry';

const task = {
  title: 'taskForm.field.title',
  description: 'taskForm.field.notes',
  project_id: 'taskForm.field.project',
  priority: 'taskForm.field.priority',
  start_instant: 'taskForm.field.start',
  start_local_text: 'taskForm.field.start',
  end_instant: 'taskForm.field.end',
  end_local_text: 'taskForm.field.end',
  tz_id: 'fieldLabel.task.tzId',
  board_order: 'fieldLabel.task.boardOrder',
  external_source: 'fieldLabel.task.external',
  external_ref: 'fieldLabel.task.external',
  external_version: 'fieldLabel.task.external',
  status: 'taskForm.field.status',
  waiting_on: 'fieldLabel.task.waitingOn',
  planned_date: 'taskForm.field.when',
  plan_date: 'fieldLabel.task.planDate',
  resurface_date: 'board.followUp.resurfaceOn',
  review_interval: 'board.followUp.reviewEvery',
  reminder_offset_min: 'taskForm.field.reminder',
  reminder_at_instant: 'fieldLabel.task.reminderAt',
  reminder_at_tz_id: 'fieldLabel.task.reminderTz',
  reminder_at_local_text: 'fieldLabel.task.reminderLocal',
  snoozed_until: 'fieldLabel.task.snoozedUntil',
  snooze_kind: 'fieldLabel.task.snoozeKind',
  reminder_acked_trigger: 'fieldLabel.task.reminderHandled',
  completed_at: 'fieldLabel.task.completedAt',
  deadline: 'taskForm.field.deadline',
  deleted_at: 'fieldLabel.deletedAt',
  date_range: 'fieldLabel.task.dateRange',
};

const deleted = { deleted_at: 'fieldLabel.deletedAt' };

/** Entity type -> field -> the key of its label. */
export const FIELD_LABEL_KEYS: Readonly<Record<string, Readonly<Record<string, string>>>> = {
  task,
  checklist_item: {
    task_id: 'fieldLabel.taskId',
    text: 'fieldLabel.checklistItem.text',
    done: 'fieldLabel.checklistItem.done',
    order_key: 'fieldLabel.position',
    ...deleted,
  },
  comment: {
    task_id: 'fieldLabel.taskId',
    body: 'fieldLabel.comment.body',
    edited_at: 'fieldLabel.comment.editedAt',
    ...deleted,
  },
  text_override: {
    locale: 'fieldLabel.textOverride.locale',
    key: 'fieldLabel.textOverride.key',
    text: 'fieldLabel.textOverride.text',
  },
  setting: { key: 'fieldLabel.setting.key', value: 'fieldLabel.setting.value', ...deleted },
  project: {
    name: 'fieldLabel.name',
    color: 'fieldLabel.color',
    description: 'projects.form.description',
    status: 'projects.form.status',
    target_date: 'projects.form.targetDate',
  },
  workspace: { name: 'fieldLabel.name', color: 'fieldLabel.color', archived_at: 'fieldLabel.workspace.archivedAt' },
  note: {
    title: 'notes.editor.title',
    project_id: 'notes.links.project',
    edited_at: 'fieldLabel.comment.editedAt',
    ...deleted,
  },
  note_block: {
    note_id: 'fieldLabel.note.noteId',
    kind: 'fieldLabel.note.kind',
    text: 'fieldLabel.noteBlock.text',
    order_key: 'fieldLabel.position',
    conflict_of: 'fieldLabel.note.conflictOf',
    device_label: 'fieldLabel.note.deviceLabel',
    section: 'fieldLabel.note.section',
    ...deleted,
  },
  meeting_note: {
    note_id: 'fieldLabel.note.noteId',
    start_instant: 'taskForm.field.start',
    start_local_text: 'taskForm.field.start',
    end_instant: 'taskForm.field.end',
    end_local_text: 'taskForm.field.end',
    tz_id: 'fieldLabel.task.tzId',
    attendees: 'meetings.header.attendees',
    ...deleted,
  },
  action_item: {
    note_id: 'fieldLabel.note.noteId',
    text: 'fieldLabel.actionItem.text',
    owner: 'meetings.item.owner',
    due_date: 'meetings.item.due',
    order_key: 'fieldLabel.position',
    task_id: 'fieldLabel.taskId',
    dismissed_at: 'meetings.item.dismissed',
    ...deleted,
  },
  brainstorm: { title: 'taskForm.field.title', edited_at: 'fieldLabel.comment.editedAt', ...deleted },
  cluster: {
    brainstorm_id: 'fieldLabel.brainstorm.brainstormId',
    name: 'fieldLabel.name',
    order_key: 'fieldLabel.position',
    ...deleted,
  },
  idea_card: {
    brainstorm_id: 'fieldLabel.brainstorm.brainstormId',
    cluster_id: 'fieldLabel.cluster.clusterId',
    text: 'fieldLabel.ideaCard.text',
    order_key: 'fieldLabel.position',
    task_id: 'fieldLabel.taskId',
    ...deleted,
  },
  note_task_link: { note_id: 'fieldLabel.note.noteId', task_id: 'fieldLabel.taskId', ...deleted },
};

export const UNKNOWN_FIELD_KEY = 'needsAttentionList.field.unknown';

export function fieldLabelKey(entityType: string | null | undefined, field: string): string {
  if (!entityType) return UNKNOWN_FIELD_KEY;
  const labels = Object.hasOwn(FIELD_LABEL_KEYS, entityType) ? FIELD_LABEL_KEYS[entityType] : undefined;
  const name = canonicalFieldName(entityType, field);
  return labels && Object.hasOwn(labels, name) ? (labels[name] ?? UNKNOWN_FIELD_KEY) : UNKNOWN_FIELD_KEY;
}

export interface ReasonTexts {
  isKey(key: string): boolean;
  t(key: string): string;
  tFormat(key: string, params: Readonly<Record<string, string>>): string;
}

const kCodeAndDetail = /^([A-Z][A-Z0-9_]*): ([\s\S]*)$/;

/** The reason as the user reads it: the code's text, then its fields and rules. */
export function formatAttentionReason(reason: string, entityType: string | null, texts: ReasonTexts): string {
  if (texts.isKey(reason)) return texts.t(reason);
  const match = kCodeAndDetail.exec(reason);
  const code = match?.[1];
  if (!match || code === undefined || !texts.isKey(code)) return texts.t('needsAttentionList.reason.legacy');
  const label = (field: string): string => texts.t(fieldLabelKey(entityType, field.trim()));
  const parts = (match[2] ?? '').split('; ').map((part) => {
    const split = part.indexOf(': ');
    if (split < 0) return part.split(', ').map(label).join(texts.t('needsAttentionList.reason.fieldJoin'));
    const field = label(part.slice(0, split));
    const rule = part.slice(split + 2);
    return texts.isKey(rule) ? texts.tFormat('needsAttentionList.reason.fieldRule', { field, rule: texts.t(rule) }) : field;
  });
  return texts.tFormat('needsAttentionList.reason.withDetail', {
    reason: texts.t(code),
    detail: parts.join(texts.t('needsAttentionList.reason.partJoin')),
  });
}
