// The note editor's load and autosave: 600 ms after the last change, at once on focus
// loss and on close (the saves' rules are the shared autosave's).
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import type { DatabaseAdapter } from '../data/adapter';
import { useKeptEdit } from '../data/pendingSaves';
import { useAutosave, type AutosaveFailure } from '../data/useAutosave';
import { getDeviceLabel } from './deviceLabel';
import { normalizeText } from '../data/text';
import {
  loadNote,
  saveNoteBody,
  type LoadedParagraph,
  type NoteBlockView,
  type OpenNote,
  type SavedBody,
} from './noteRepository';
import { reuseBlocks } from './paragraphRows';

interface PendingEdit {
  title: string;
  paragraphs: string[];
}

/** What the user's edit is measured against: the texts last loaded or saved. */
interface Baseline {
  title: string;
  paragraphs: LoadedParagraph[];
}

export interface NoteEditorState {
  readonly note: OpenNote | null;
  readonly loadFailed: boolean;
  readonly title: string;
  readonly blocks: readonly NoteBlockView[];
  /** Null, or why the last save failed; a full disk or a read-only file is tried again by itself. */
  readonly saveFailure: AutosaveFailure | null;
  readonly retry: () => void;
  readonly changeTitle: (title: string) => void;
  readonly changeParagraphs: (texts: string[]) => void;
  readonly saveNow: () => void;
}

const mainsOf = (blocks: readonly NoteBlockView[]) => blocks.filter((block) => block.conflictOf === null);

/** What an editor of the note keeps while a save of it waits, also after it closed. */
interface KeptNoteEdit {
  readonly pending: { current: PendingEdit };
  readonly baseline: { current: Baseline | null };
  readonly dirty: { current: boolean };
}

/**
 * A kept edit shown over the loaded note: each paragraph keeps the loaded block whose text it
 * still has (in order, so its conflict copies stay beside it); the others are not stored yet.
 */
export function draftBlocks(paragraphs: readonly string[], loaded: readonly NoteBlockView[]): NoteBlockView[] {
  const mains = mainsOf(loaded);
  let from = 0;
  return paragraphs.map((text, k): NoteBlockView => {
    const at = mains.findIndex((block, n) => n >= from && block.text === text);
    if (at >= 0) {
      from = at + 1;
      return mains[at] as NoteBlockView;
    }
    return { id: `draft-${k}`, text, conflictOf: null, deviceLabel: null, mine: true };
  });
}

/** The shown blocks after a save of these paragraphs: the ones it wrote are this device's. */
function savedBlocks(
  shown: readonly NoteBlockView[],
  paragraphs: readonly LoadedParagraph[],
  label: string | null,
): readonly NoteBlockView[] {
  const byId = new Map(shown.map((block) => [block.id, block]));
  const deviceLabel = label === null ? null : normalizeText(label);
  const mains = paragraphs.map((paragraph): NoteBlockView => {
    const old = byId.get(paragraph.id);
    if (old !== undefined && old.conflictOf === null && old.text === paragraph.text) return old;
    return { id: paragraph.id, text: paragraph.text, conflictOf: null, deviceLabel, mine: true };
  });
  return reuseBlocks(shown, [...mains, ...shown.filter((block) => block.conflictOf !== null)]);
}

export function useNoteEditor(props: {
  readonly adapter: DatabaseAdapter;
  readonly noteId: string;
  readonly reloadToken: number;
  readonly onWrote: () => void;
}): NoteEditorState {
  const [note, setNote] = useState<OpenNote | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [retries, setRetries] = useState(0);
  const [title, setTitle] = useState('');
  const [blocks, setBlocks] = useState<readonly NoteBlockView[]>([]);

  const key = `note:${props.noteId}`;
  const {
    pending: pendingRef,
    baseline: baselineRef,
    dirty: dirtyRef,
  } = useKeptEdit<KeptNoteEdit>(key, props.noteId, () => ({
    pending: { current: { title: '', paragraphs: [''] } },
    baseline: { current: null },
    dirty: { current: false },
  }));
  // Whether this editor has shown the note yet: an edit kept from an earlier one shows first.
  const drawnOnce = useRef(false);
  // The reload token that the editor's own last save moves the screens to, with what that save
  // stored: a reload to that token brings nothing else (any other change moves it further), so
  // the note is not read again for it, which in a long note is most of a save's cost.
  const ownWrite = useRef<{ token: number; saved: SavedBody; label: string | null } | null>(null);
  const lastSave = useRef<{ saved: SavedBody; label: string | null } | null>(null);
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });

  const autosave = useAutosave({
    key,
    itemId: props.noteId,
    hasPending: () => dirtyRef.current,
    saveOnce: async () => {
      dirtyRef.current = false;
      const edit = { title: pendingRef.current.title, paragraphs: [...pendingRef.current.paragraphs] };
      const { adapter: db, noteId: id } = latest.current;
      try {
        const label = await getDeviceLabel();
        const loaded = baselineRef.current ?? undefined;
        const saved = await saveNoteBody(db, id, { ...edit, loaded }, label);
        // The next save measures the user's edit against what this one wrote.
        baselineRef.current = { title: edit.title, paragraphs: saved.paragraphs ?? loaded?.paragraphs ?? [] };
        lastSave.current = { saved, label };
      } catch (error) {
        dirtyRef.current = true;
        throw error;
      }
    },
    onSaved: () => {
      const { reloadToken: token, onWrote } = latest.current;
      const save = lastSave.current;
      // A second save before the screens drew the first one's token counts on from it.
      const from = Math.max(token, ownWrite.current?.token ?? token);
      ownWrite.current = save ? { token: from + 1, ...save } : null;
      onWrote();
    },
    failureText: 'failed to save note',
  });

  const { adapter, noteId, reloadToken } = props;
  const { saving } = autosave;
  const readFor = useRef<{ adapter: DatabaseAdapter; noteId: string; retries: number } | null>(null);
  useEffect(() => {
    let cancelled = false;
    const read = readFor.current;
    readFor.current = { adapter, noteId, retries };
    const own = ownWrite.current;
    if (
      own !== null &&
      own.token === reloadToken &&
      read?.adapter === adapter &&
      read.noteId === noteId &&
      read.retries === retries
    ) {
      ownWrite.current = null;
      const { saved, label } = own;
      if (saved.editedAt !== null) setNote((shown) => (shown === null ? shown : { ...shown, editedAt: saved.editedAt }));
      // As the note would read now: the saved paragraphs with their blocks; while the user
      // types on (by the time it is drawn), the typing stays, as with any reload.
      const paragraphs = saved.paragraphs;
      if (paragraphs !== null) {
        setBlocks((shown) => (dirtyRef.current || saving() ? shown : savedBlocks(shown, paragraphs, label)));
      }
      return;
    }
    loadNote(adapter, noteId).then(
      (loaded) => {
        if (cancelled) return;
        if (loaded === null) {
          setLoadFailed(true);
          return;
        }
        if (dirtyRef.current || saving()) {
          setLoadFailed(false);
          setNote(loaded);
          if (!drawnOnce.current) {
            // Opened again while a save of it waits: what was typed, not what is stored.
            drawnOnce.current = true;
            const copies = loaded.blocks.filter((block) => block.conflictOf !== null);
            setTitle(pendingRef.current.title);
            setBlocks([...draftBlocks(pendingRef.current.paragraphs, loaded.blocks), ...copies]);
            return;
          }
          // The user's typing stays; only the conflict copies are new.
          setBlocks((shown) =>
            reuseBlocks(shown, [...mainsOf(shown), ...loaded.blocks.filter((block) => block.conflictOf !== null)]),
          );
          return;
        }
        drawnOnce.current = true;
        const mains = mainsOf(loaded.blocks);
        pendingRef.current = {
          title: loaded.title,
          paragraphs: mains.length === 0 ? [''] : mains.map((block) => block.text),
        };
        baselineRef.current = { title: loaded.title, paragraphs: mains.map(({ id, text }) => ({ id, text })) };
        // Drawn at once: a key pressed before a scheduled drawing would change the paragraphs
        // after this answer found nothing pending, and the drawing would then drop what it
        // made. The first answer also replaces the skeleton before another frame of it.
        flushSync(() => {
          setLoadFailed(false);
          setNote(loaded);
          setTitle(loaded.title);
          setBlocks((shown) => reuseBlocks(shown, loaded.blocks));
        });
      },
      () => {
        if (!cancelled) setLoadFailed(true);
      },
    );
    return () => {
      cancelled = true;
    };
  }, [adapter, noteId, reloadToken, retries, saving, pendingRef, baselineRef, dirtyRef]);

  const schedule = () => {
    dirtyRef.current = true;
    autosave.schedule();
  };

  return {
    note,
    loadFailed,
    title,
    blocks,
    saveFailure: autosave.failure,
    retry: () => setRetries((n) => n + 1),
    changeTitle: (next) => {
      setTitle(next);
      pendingRef.current = { ...pendingRef.current, title: next };
      schedule();
    },
    changeParagraphs: (texts) => {
      pendingRef.current = { ...pendingRef.current, paragraphs: texts };
      schedule();
    },
    saveNow: () => void autosave.save(),
  };
}
