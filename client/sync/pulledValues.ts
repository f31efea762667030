// The kinds of value that pulled date and time fields must hold. A value of
// another kind, from another device, a server fault or a damaged file, would
// reach screens that cannot show it, so the pull sets it aside instead.
import { getEntityDefinition } from '../changelog/entityRegistry';
import { isValueOfKind, type ValueKind } from '../data/storedDates';

const kLocalDates: Record<string, readonly string[]> = {
  task: ['planned_date', 'plan_date', 'resurface_date', 'deadline'],
  project: ['target_date'],
  action_item: ['due_date'],
};
const kLocalDateTimes: Record<string, readonly string[]> = {
  task: ['start_local_text', 'end_local_text', 'reminder_at_local_text'],
  meeting_note: ['start_local_text', 'end_local_text'],
};
const kInstants: Record<string, readonly string[]> = {
  task: ['start_instant', 'end_instant', 'reminder_at_instant', 'snoozed_until', 'completed_at'],
  workspace: ['archived_at'],
  comment: ['edited_at'],
  note: ['edited_at'],
  brainstorm: ['edited_at'],
  meeting_note: ['start_instant', 'end_instant'],
  action_item: ['dismissed_at'],
};

/** The kind a field's value must have; null for free text. Every tombstone holds an instant. */
export function valueKindOf(entityType: string, field: string): ValueKind | null {
  if (kLocalDates[entityType]?.includes(field)) return 'LocalDate';
  if (kLocalDateTimes[entityType]?.includes(field)) return 'LocalDateTime';
  if (kInstants[entityType]?.includes(field)) return 'Instant';
  if (getEntityDefinition(entityType)?.tombstoneField === field) return 'Instant';
  return null;
}

/** Whether a pulled value may be stored in the field: null always may; the NOT NULL check is elsewhere. */
export function fieldValueFits(entityType: string, field: string, value: unknown): boolean {
  if (value === null || value === undefined) return true;
  const kind = valueKindOf(entityType, field);
  if (kind === null) return true;
  return typeof value === 'string' && isValueOfKind(kind, value);
}
