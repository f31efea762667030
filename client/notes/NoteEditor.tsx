// An open note: its title, links and paragraphs, saved by themselves as the user types.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { formatLocalDate } from '../i18n/locale';
import { useTranslator } from '../i18n/translator';
import { LoadErrorView } from '../screens/loadState';
import { NoteLinksField, readNoteLinksEarly } from './NoteLinksField';
import type { NoteBlockView } from './noteRepository';
import { ParagraphEditor, partlyHidden } from './ParagraphEditor';
import { SaveFailureNotice } from './SaveFailureNotice';
import { useNoteEditor } from './useNoteEditor';

export interface NoteEditorProps {
  readonly adapter: DatabaseAdapter;
  readonly noteId: string;
  readonly reloadToken: number;
  readonly onWrote: () => void;
  readonly renderPair: (copy: NoteBlockView, original: NoteBlockView) => ReactNode;
}

export function NoteEditor(props: NoteEditorProps) {
  const { t, tFormat, locale } = useTranslator();
  const editor = useNoteEditor(props);
  const { note } = editor;
  // After the note's own load has asked for its rows (the hook's effect runs first).
  const { adapter, noteId } = props;
  const [openToken] = useState(props.reloadToken);
  useEffect(() => readNoteLinksEarly(adapter, noteId, openToken), [adapter, noteId, openToken]);
  // The edit time's line comes in above the paragraphs after the first save and moves them down:
  // the one being typed in stays in view.
  const root = useRef<HTMLDivElement | null>(null);
  const editedAt = note?.editedAt ?? null;
  useLayoutEffect(() => {
    const typing = document.activeElement;
    if (typing instanceof HTMLTextAreaElement && root.current?.contains(typing) && partlyHidden(typing)) {
      typing.scrollIntoView({ block: 'nearest' });
    }
  }, [editedAt]);

  if (note === null) {
    if (editor.loadFailed) {
      return <LoadErrorView onReload={editor.retry} messageKey="notes.list.error" actionKey="states.error.retry" />;
    }
    return (
      <div className="ne-root ne-skeleton" aria-busy="true">
        <span className="nl-bar" style={{ width: '55%' }} />
        {['100%', '82%', '64%'].map((width) => (
          <span key={width} className="nl-line" style={{ width }} />
        ))}
      </div>
    );
  }

  const ids = new Set(editor.blocks.map((block) => block.id));
  const paired = editor.blocks.some((block) => block.conflictOf !== null && ids.has(block.conflictOf));
  return (
    <div ref={root} className="ne-root">
      {paired ? (
        <p role="status" className="ne-banner">
          {t('notes.conflict.banner')}
        </p>
      ) : null}
      <input
        className="ne-title"
        dir="auto"
        aria-label={t('notes.editor.title')}
        placeholder={t('notes.editor.title')}
        value={editor.title}
        onChange={(event) => editor.changeTitle(event.target.value)}
        onBlur={editor.saveNow}
      />
      {note.editedAt !== null ? (
        <p className="ne-edited">
          {tFormat('notes.row.edited', { date: formatLocalDate(note.editedAt, 'shortdate', locale) })}
        </p>
      ) : null}
      <NoteLinksField
        adapter={props.adapter}
        noteId={props.noteId}
        workspaceId={note.workspaceId}
        reloadToken={props.reloadToken}
        onWrote={props.onWrote}
      />
      <ParagraphEditor
        blocks={editor.blocks}
        placeholder={t('notes.editor.body')}
        onChange={editor.changeParagraphs}
        renderPair={props.renderPair}
        onBlur={editor.saveNow}
      />
      <SaveFailureNotice failure={editor.saveFailure} onRetry={editor.saveNow} />
    </div>
  );
}
