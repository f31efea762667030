// The notes screen's list pane: the kind filter, the rows, and the new-item menu.
import { useEffect, useLayoutEffect, useRef, useState, type PointerEventHandler } from 'react';
import { formatLocalDate } from '../i18n/locale';
import { useTranslator, type TextKey } from '../i18n/translator';
import { LoadErrorView } from '../screens/loadState';
import { Button, ChoiceGroup, PlusIcon } from '../ui';
import {
  formatMeetingRange,
  NOTES_LIST_FILTERS,
  type MeetingTimes,
  type NoteCounts,
  type NotesListFilter,
} from './noteListModel';
import type { NoteListRow } from './noteRepository';

const kFilterLabels: Readonly<Record<NotesListFilter, TextKey>> = {
  all: 'meetings.filter.all',
  notes: 'meetings.filter.notes',
  meetings: 'meetings.filter.meetings',
  brainstorms: 'meetings.filter.brainstorms',
};

export interface NoteKindFilterProps {
  readonly kind: NotesListFilter;
  readonly counts: NoteCounts['counts'];
  readonly onChange: (kind: NotesListFilter) => void;
}

export function NoteKindFilter(props: NoteKindFilterProps) {
  const { t, tFormat, formatCount } = useTranslator();
  return (
    <ChoiceGroup<NotesListFilter>
      label={t('shell.nav.notes')}
      value={props.kind}
      onChange={(kind) => {
        if (kind !== null && kind !== props.kind) props.onChange(kind);
      }}
      choices={NOTES_LIST_FILTERS.map((kind) => ({
        id: kind,
        label: tFormat('meetings.filter.count', { label: t(kFilterLabels[kind]), count: formatCount(props.counts[kind]) }),
      }))}
      className="ui-choice-group nl-kind-filter"
    />
  );
}

export type NewItemKind = 'note' | 'meeting' | 'brainstorm';

export interface NewNoteMenuProps {
  readonly isPhone: boolean;
  readonly onPick: (kind: NewItemKind) => void;
  readonly onClose: () => void;
}

export function NewNoteMenu(props: NewNoteMenuProps) {
  const { t } = useTranslator();
  const first = useRef<HTMLButtonElement>(null);
  useEffect(() => first.current?.focus(), []);
  const items: [NewItemKind, TextKey][] = [
    ['note', 'meetings.new.note'],
    ['meeting', 'meetings.new.meeting'],
    ['brainstorm', 'brainstorm.new'],
  ];
  return (
    <>
      <button type="button" className="nl-menu-backdrop" tabIndex={-1} aria-hidden="true" onClick={props.onClose} />
      <div
        role="menu"
        className="nl-menu"
        data-layout={props.isPhone ? 'phone' : 'desktop'}
        onKeyDown={(event) => {
          if (event.key === 'Escape') props.onClose();
        }}
      >
        {items.map(([kind, key], index) => (
          <button
            key={kind}
            ref={index === 0 ? first : undefined}
            type="button"
            role="menuitem"
            className="btn btn-ghost nl-menu-item"
            onClick={() => props.onPick(kind)}
          >
            {t(key)}
          </button>
        ))}
      </div>
    </>
  );
}

export interface NotesListProps {
  readonly rows: readonly NoteListRow[] | null;
  readonly failed: boolean;
  readonly selectedId: string | null;
  readonly isPhone: boolean;
  readonly onOpen: (id: string) => void;
  readonly onNew: () => void;
  readonly onRetry: () => void;
  readonly meetings?: ReadonlyMap<string, MeetingTimes>;
  readonly emptyText?: string;
  /** Items whose edit waits on a refused save. */
  readonly unsaved?: ReadonlySet<string>;
}

function Skeleton() {
  return (
    <div className="nl-root" aria-busy="true">
      {['60%', '50%', '40%'].map((width) => (
        <div key={width} className="nl-skeleton-row">
          <span className="nl-bar" style={{ width }} />
          <span className="nl-line" style={{ width: '85%' }} />
          <span className="nl-line" style={{ width: '35%' }} />
        </div>
      ))}
    </div>
  );
}

/** The rows in the order `ids` gives; rows it does not know come after, in their own order. */
export function rowsInOrder<T extends { readonly id: string }>(rows: readonly T[], ids: readonly string[]): T[] {
  const place = new Map(ids.map((id, index) => [id, index]));
  const at = (row: T) => place.get(row.id) ?? ids.length;
  return rows
    .map((row, index) => ({ row, index }))
    .sort((a, b) => at(a.row) - at(b.row) || a.index - b.index)
    .map(({ row }) => row);
}

/**
 * Keeps the rows' order still while the pointer is over the list or a press on it is in
 * progress: a save that lands just then moves its note to the top, and the row under the
 * pointer would change between the press and the click. The new order shows once it leaves.
 */
function useStillOrder(rows: readonly NoteListRow[] | null) {
  const [still, setStill] = useState<readonly string[] | null>(null);
  const shown = rows === null || still === null ? rows : rowsInOrder(rows, still);
  const shownIds = useRef<readonly string[]>([]);
  useLayoutEffect(() => {
    shownIds.current = (shown ?? []).map((row) => row.id);
  });
  const over = useRef(false);
  const pressed = useRef(false);
  const hold = () => setStill((held) => held ?? shownIds.current);
  const release = () => {
    if (!over.current && !pressed.current) setStill(null);
  };
  useEffect(() => {
    const up = () => {
      if (!pressed.current) return;
      pressed.current = false;
      // After the click that this press makes.
      setTimeout(release, 0);
    };
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', up);
    return () => {
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', up);
    };
  }, []);
  const handlers: Record<'onPointerEnter' | 'onPointerLeave' | 'onPointerDown', PointerEventHandler> = {
    onPointerEnter: () => {
      over.current = true;
      hold();
    },
    onPointerLeave: () => {
      over.current = false;
      release();
    },
    onPointerDown: () => {
      pressed.current = true;
      hold();
    },
  };
  return { shown, handlers };
}

export function NotesList(props: NotesListProps) {
  const { t, tFormat, locale } = useTranslator();
  const { shown: rows, handlers } = useStillOrder(props.rows);
  if (rows === null || rows.length === 0) {
    if (props.failed) {
      return <LoadErrorView onReload={props.onRetry} messageKey="notes.list.error" actionKey="states.error.retry" />;
    }
    if (rows === null) return <Skeleton />;
  }
  const newButton = (
    <Button variant="primary" onPress={props.onNew}>
      {t('notes.list.new')}
    </Button>
  );
  return (
    <div className="nl-root">
      {!props.isPhone ? <div className="nl-toolbar">{newButton}</div> : null}
      {rows.length === 0 ? (
        <div className="nl-empty">
          <p className="nl-empty-text">{props.emptyText ?? t('notes.list.empty')}</p>
          {newButton}
        </div>
      ) : (
        <ul className="nl-list" {...handlers}>
          {rows.map((row) => {
            const meeting = props.meetings?.get(row.id);
            const range = meeting ? formatMeetingRange(meeting, locale) : null;
            return (
              <li key={row.id}>
                <button
                  type="button"
                  className="nl-row"
                  aria-current={row.id === props.selectedId ? 'true' : undefined}
                  onClick={() => props.onOpen(row.id)}
                >
                  <span className="nl-head">
                    <span className="nl-title" dir="auto">
                      {row.title.trim() === '' ? t('notes.list.untitled') : row.title}
                    </span>
                    {meeting ? <span className="nl-tag nl-tag-meeting">{t('meetings.row.tag')}</span> : null}
                    {row.twoVersions ? <span className="nl-tag">{t('notes.row.twoVersions')}</span> : null}
                    {props.unsaved?.has(row.id) ? (
                      <span className="nl-tag nl-tag-unsaved">{t('notes.row.notSaved')}</span>
                    ) : null}
                  </span>
                  {row.excerpt !== '' ? (
                    <span className="nl-excerpt" dir="auto">
                      {row.excerpt}
                    </span>
                  ) : null}
                  <span className="nl-meta">
                    {range !== null ? <span dir="ltr">{range}</span> : null}
                    {row.projectName !== null ? (
                      <span className="nl-project" dir="auto">
                        {row.projectName}
                      </span>
                    ) : null}
                    {row.editedAt !== null ? (
                      <span className="nl-date">
                        {tFormat('notes.row.edited', { date: formatLocalDate(row.editedAt, 'shortdate', locale) })}
                      </span>
                    ) : null}
                  </span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {props.isPhone && rows.length > 0 ? (
        <Button variant="primary" className="nl-fab" aria-label={t('notes.list.new')} onPress={props.onNew}>
          <PlusIcon />
        </Button>
      ) : null}
    </div>
  );
}
