// What the notes screen shows of its list: the kinds, the filter, the meeting times.
import { formatLocalDate, type Locale } from '../i18n/locale';
import type { NoteListRow } from './noteRepository';

export type NotesListFilter = 'all' | 'notes' | 'meetings' | 'brainstorms';
export const NOTES_LIST_FILTERS: readonly NotesListFilter[] = ['all', 'notes', 'meetings', 'brainstorms'];

export interface MeetingTimes {
  readonly start: string | null;
  readonly end: string | null;
}

export interface NoteCounts {
  readonly meetings: ReadonlyMap<string, MeetingTimes>;
  readonly brainstorms: ReadonlySet<string>;
  readonly counts: Readonly<Record<NotesListFilter, number>>;
}

export type NotesItemType = 'note' | 'meeting' | 'brainstorm';

export interface NotesSelection {
  readonly id: string;
  readonly type: NotesItemType;
}

export function filterNoteRows(
  rows: readonly NoteListRow[],
  kind: NotesListFilter,
  counts: NoteCounts,
): readonly NoteListRow[] {
  switch (kind) {
    case 'all':
      return rows;
    case 'notes':
      return rows.filter((row) => !counts.meetings.has(row.id) && !counts.brainstorms.has(row.id));
    case 'meetings':
      return rows.filter((row) => counts.meetings.has(row.id));
    case 'brainstorms':
      return rows.filter((row) => counts.brainstorms.has(row.id));
  }
}

/** A brainstorm first, then a meeting, else a plain note. */
export function selectionFor(id: string, counts: NoteCounts | null): NotesSelection {
  if (counts?.brainstorms.has(id)) return { id, type: 'brainstorm' };
  if (counts?.meetings.has(id)) return { id, type: 'meeting' };
  return { id, type: 'note' };
}

/** The set times of a meeting as "HH:mm", joined by an en dash; null when neither is a date. */
export function formatMeetingRange(times: MeetingTimes, locale: Locale): string | null {
  const shown = [times.start, times.end]
    .filter((time): time is string => time !== null && !Number.isNaN(new Date(time).getTime()))
    .map((time) => formatLocalDate(new Date(time), 'HH:mm', locale));
  return shown.length === 0 ? null : shown.join(' – ');
}
