// The note editor's load and autosave: 600 ms after the last change, at once on focus
// loss and on close; one save at a time, once more when a change came during it.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import type { DatabaseAdapter } from '../data/adapter';
import { saveBeforeLeaving } from '../host/pageLeave';
import { getDeviceLabel } from './deviceLabel';
import { loadNote, saveNoteBody, type LoadedParagraph, type NoteBlockView, type OpenNote } from './noteRepository';
import { reportFailure } from '../data/reportFailure';

export const NOTE_SAVE_DELAY_MS = 600;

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
  readonly saveFailed: boolean;
  readonly retry: () => void;
  readonly changeTitle: (title: string) => void;
  readonly changeParagraphs: (texts: string[]) => void;
  readonly saveNow: () => void;
}

const mainsOf = (blocks: readonly NoteBlockView[]) => blocks.filter((block) => block.conflictOf === null);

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
  const [saveFailed, setSaveFailed] = useState(false);

  const pending = useRef<PendingEdit>({ title: '', paragraphs: [''] });
  const baseline = useRef<Baseline | null>(null);
  const dirty = useRef(false);
  const saving = useRef(false);
  // The save that runs, so that leaving the page can wait for it.
  const running = useRef<Promise<void> | null>(null);
  const runAgain = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });

  const { adapter, noteId, reloadToken } = props;
  useEffect(() => {
    let cancelled = false;
    loadNote(adapter, noteId).then(
      (loaded) => {
        if (cancelled) return;
        if (loaded === null) {
          setLoadFailed(true);
          return;
        }
        if (dirty.current || saving.current) {
          setLoadFailed(false);
          setNote(loaded);
          // The user's typing stays; only the conflict copies are new.
          setBlocks((shown) => [...mainsOf(shown), ...loaded.blocks.filter((block) => block.conflictOf !== null)]);
          return;
        }
        const mains = mainsOf(loaded.blocks);
        pending.current = { title: loaded.title, paragraphs: mains.length === 0 ? [''] : mains.map((block) => block.text) };
        baseline.current = { title: loaded.title, paragraphs: mains.map(({ id, text }) => ({ id, text })) };
        // Drawn at once: a key pressed before a scheduled drawing would change the paragraphs
        // after this answer found nothing pending, and the drawing would then drop what it
        // made. The first answer also replaces the skeleton before another frame of it.
        flushSync(() => {
          setLoadFailed(false);
          setNote(loaded);
          setTitle(loaded.title);
          setBlocks(loaded.blocks);
        });
      },
      () => {
        if (!cancelled) setLoadFailed(true);
      },
    );
    return () => {
      cancelled = true;
    };
  }, [adapter, noteId, reloadToken, retries]);

  const runSaves = useCallback(async () => {
    saving.current = true;
    do {
      runAgain.current = false;
      dirty.current = false;
      const edit = { title: pending.current.title, paragraphs: [...pending.current.paragraphs] };
      const { adapter: db, noteId: id, onWrote } = latest.current;
      try {
        const label = await getDeviceLabel();
        const loaded = baseline.current ?? undefined;
        const saved = await saveNoteBody(db, id, { ...edit, loaded }, label);
        // The next save measures the user's edit against what this one wrote.
        baseline.current = { title: edit.title, paragraphs: saved ?? loaded?.paragraphs ?? [] };
        setSaveFailed(false);
        onWrote();
      } catch (error) {
        reportFailure('failed to save note', error);
        dirty.current = true;
        setSaveFailed(true);
        runAgain.current = false;
      }
    } while (runAgain.current && dirty.current);
    saving.current = false;
    running.current = null;
  }, []);

  // Answers when what is pending now is stored (or its save failed).
  const save = useCallback((): Promise<void> => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    if (!dirty.current) return running.current ?? Promise.resolve();
    if (running.current !== null) {
      runAgain.current = true;
      return running.current;
    }
    running.current = runSaves();
    return running.current;
  }, [runSaves]);

  const schedule = () => {
    dirty.current = true;
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => void save(), NOTE_SAVE_DELAY_MS);
  };

  // Closing the editor, and the page going away, save what is pending at once.
  useEffect(() => {
    const stop = saveBeforeLeaving(save);
    return () => {
      stop();
      void save();
    };
  }, [save]);

  return {
    note,
    loadFailed,
    title,
    blocks,
    saveFailed,
    retry: () => setRetries((n) => n + 1),
    changeTitle: (next) => {
      setTitle(next);
      pending.current = { ...pending.current, title: next };
      schedule();
    },
    changeParagraphs: (texts) => {
      pending.current = { ...pending.current, paragraphs: texts };
      schedule();
    },
    saveNow: () => void save(),
  };
}
