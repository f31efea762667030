// The Notes view: the list of notes, meetings and brainstorms with its kind filter, and
// the open item. Plain notes open here in the note editor; meetings and brainstorms are
// created and shown by the editors the shell hands in.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { useTranslator } from '../i18n/translator';
import { Button } from '../ui';
import { ConflictPair } from './ConflictPair';
import { NoteEditor } from './NoteEditor';
import { filterNoteRows, selectionFor, type NoteCounts, type NotesListFilter, type NotesSelection } from './noteListModel';
import { brainstormNoteRows, loadNoteCounts } from './noteListRepository';
import { NewNoteMenu, NoteKindFilter, NotesList, type NewItemKind } from './NotesList';
import { useNotesListRequest } from './notesListRequest';
import {
  createNote,
  keepBothVersions,
  keepConflictVersion,
  listNotes,
  type NoteBlockView,
  type NoteListRow,
} from './noteRepository';
import { reportFailure } from '../data/reportFailure';
import { useLatestRun } from '../data/useLatestLoad';
import { useWaitingSaves } from '../data/pendingSaves';
import { useScreenProps, type ScreenOwnProps } from '../screens/screenEnvironment';

export interface NotesScreenProps {
  readonly adapter: DatabaseAdapter;
  readonly isPhone: boolean;
  /** Where new items go; null creates none. */
  readonly workspaceId: string | null;
  readonly reloadToken: number;
  readonly onWrote: () => void;
  /** Creates a meeting or a brainstorm with the given id; absent, those kinds create nothing. */
  readonly createItem?: (kind: 'meeting' | 'brainstorm', id: string, workspaceId: string | null) => Promise<void>;
  /**
   * The editor of an open meeting or brainstorm, given the renderer of conflict pairs and
   * the close action; absent or null, a meeting opens as a plain note.
   */
  readonly renderOpenItem?: (
    selection: NotesSelection,
    tools: {
      readonly renderPair: (copy: NoteBlockView, original: NoteBlockView) => ReactNode;
      readonly close: () => void;
    },
  ) => ReactNode | null;
}

const kKindOfFilter: Readonly<Record<Exclude<NotesListFilter, 'all'>, NewItemKind>> = {
  notes: 'note',
  meetings: 'meeting',
  brainstorms: 'brainstorm',
};

export function NotesScreen(own: ScreenOwnProps<NotesScreenProps>) {
  const props = useScreenProps(own);
  const { t } = useTranslator();
  const { adapter, reloadToken, onWrote } = props;
  const [rows, setRows] = useState<readonly NoteListRow[] | null>(null);
  const [counts, setCounts] = useState<NoteCounts | null>(null);
  const [failed, setFailed] = useState(false);
  const [filter, setFilter] = useState<NotesListFilter>('all');
  const [menuOpen, setMenuOpen] = useState(false);
  const [selection, setSelection] = useState<NotesSelection | null>(null);

  const load = useCallback(
    () => Promise.all([listNotes(adapter), brainstormNoteRows(adapter), loadNoteCounts(adapter)]),
    [adapter],
  );
  const { rerun: retry } = useLatestRun(
    load,
    reloadToken,
    ([notes, brainstorms, loadedCounts]) => {
      setRows([...notes, ...brainstorms]);
      setCounts(loadedCounts);
      setFailed(false);
    },
    (error) => {
      reportFailure('failed to load notes', error);
      setFailed(true);
    },
  );

  const create = (kind: NewItemKind) => {
    const id = newUuidV7();
    const made =
      kind === 'note'
        ? createNote(adapter, { noteId: id, workspaceId: props.workspaceId })
        : // A brainstorm needs a workspace; without one nothing is made.
          kind === 'brainstorm' && props.workspaceId === null
          ? null
          : (props.createItem?.(kind, id, props.workspaceId) ?? null);
    if (made === null) return;
    made.then(
      () => {
        setSelection({ id, type: kind });
        onWrote();
      },
      (error: unknown) => {
        reportFailure('failed to create a note', error);
        setFailed(true);
      },
    );
  };

  const onNew = () => {
    if (filter === 'all') setMenuOpen(true);
    else create(kKindOfFilter[filter]);
  };

  const close = useCallback(() => setSelection(null), []);
  const openId = selection?.id ?? null;
  const renderPair = useCallback(
    (copy: NoteBlockView, original: NoteBlockView) => {
      if (openId === null) return null;
      const resolved = (run: Promise<void>) =>
        run.then(onWrote, (error: unknown) => reportFailure('failed to resolve two versions', error));
      return (
        <ConflictPair
          original={original}
          copy={copy}
          layout={props.isPhone ? 'stacked' : 'sideBySide'}
          onKeep={(blockId) => void resolved(keepConflictVersion(adapter, openId, blockId))}
          onKeepBoth={() => void resolved(keepBothVersions(adapter, openId, copy.id))}
        />
      );
    },
    [adapter, openId, onWrote, props.isPhone],
  );

  const screen = useFocusPastFoldedList(openId, props.isPhone);
  const unsaved = useUnsavedItems();
  // Asked for the list while it is folded away (or not there at all, on a phone): the open item
  // closes. Beside a shown list the item stays open.
  useNotesListRequest(
    useCallback(() => {
      const pane = screen.current?.querySelector<HTMLElement>('.nl-pane');
      if (pane === undefined || pane === null || pane.offsetParent === null) close();
    }, [close, screen]),
  );

  const shownRows = rows !== null && counts !== null ? filterNoteRows(rows, filter, counts) : rows;
  const listPane = (
    <div className="nl-pane">
      {counts !== null ? <NoteKindFilter kind={filter} counts={counts.counts} onChange={setFilter} /> : null}
      <NotesList
        rows={shownRows}
        failed={failed}
        selectedId={openId}
        isPhone={props.isPhone}
        onOpen={(id) => setSelection(selectionFor(id, counts))}
        onNew={onNew}
        onRetry={retry}
        meetings={counts?.meetings}
        unsaved={unsaved}
        emptyText={filter === 'meetings' ? t('meetings.list.emptyMeetings') : undefined}
      />
      {menuOpen && filter === 'all' ? (
        <NewNoteMenu
          isPhone={props.isPhone}
          onClose={() => setMenuOpen(false)}
          onPick={(kind) => {
            setMenuOpen(false);
            create(kind);
          }}
        />
      ) : null}
    </div>
  );

  let editor: ReactNode = null;
  if (selection !== null) {
    editor = props.renderOpenItem?.(selection, { renderPair, close }) ?? null;
    if (editor === null && selection.type !== 'brainstorm') {
      editor = (
        <NoteEditor
          adapter={adapter}
          noteId={selection.id}
          reloadToken={reloadToken}
          onWrote={onWrote}
          renderPair={renderPair}
        />
      );
    }
  }

  const backBar = <NotesBackBar onClose={close} />;
  if (props.isPhone) {
    if (selection === null) return <div className="notes-screen is-phone">{listPane}</div>;
    if (selection.type === 'brainstorm')
      return (
        <div className="notes-screen is-phone" key={selection.id}>
          {editor}
        </div>
      );
    return (
      <div className="notes-screen is-phone">
        {backBar}
        <div className="notes-editor-pane" key={selection.id}>
          {editor}
        </div>
      </div>
    );
  }
  // A narrow window folds the list away behind the back bar while an item is open.
  return (
    <div ref={screen} className={selection === null ? 'notes-screen' : 'notes-screen has-open'}>
      {listPane}
      <div className="notes-editor-pane" key={selection?.id ?? 'none'}>
        {selection !== null && selection.type !== 'brainstorm' ? backBar : null}
        {editor}
      </div>
    </div>
  );
}

function NotesBackBar(props: { readonly onClose: () => void }) {
  const { t } = useTranslator();
  return (
    <div className="notes-back-bar">
      <Button variant="ghost" data-back-closes="" onPress={props.onClose}>
        <span className="mirror-rtl" aria-hidden="true">
          ←
        </span>
        {t('projects.back')}
      </Button>
    </div>
  );
}

/** An item opened from a list that then folded away: the focus follows it, to its back bar. */
function useFocusPastFoldedList(openId: string | null, isPhone: boolean) {
  const screen = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (openId === null || isPhone) return;
    const pane = screen.current?.querySelector<HTMLElement>('.nl-pane');
    const focused = document.activeElement;
    const lost = focused === null || focused === document.body || (pane?.contains(focused) ?? false);
    if (!lost || pane === undefined || pane === null || pane.offsetParent !== null) return;
    screen.current?.querySelector<HTMLElement>('.notes-back-bar button')?.focus();
  }, [openId, isPhone]);
  return screen;
}

// The items whose edit waits on a refused save: the list marks them.
function useUnsavedItems(): ReadonlySet<string> {
  const waiting = useWaitingSaves();
  return useMemo(() => new Set(waiting.map((save) => save.itemId)), [waiting]);
}
