// @vitest-environment jsdom
// The note editor's autosave over the real host commands: one save after the typing stops,
// never two at once, a failed save sent again whole, edits that arrive from elsewhere
// while the user types left as they are, and the pending edit saved when the page goes away.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DatabaseAdapter, SqlStatement } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { flushBeforeLeaving } from '../host/pageLeave';
import { TranslatorProvider } from '../i18n/translator';
import { failingNthWrite } from '../test-support/failingWrites';
import { heldReads } from '../test-support/heldReads';
import { seededDatabasePerFile } from '../test-support/seededDatabase';
import { whileDiskFull } from '../test-support/testDatabase';
import '../test-support/jsdomGaps';
import { UiProvider } from '../ui/UiProvider';
import { NoteEditor } from './NoteEditor';
import { createProject } from '../projects/projectRepository';
import { createNote, loadNote, saveNoteBody, updateNoteBlock } from './noteRepository';
import { setNoteProject } from './noteTaskLinkRepository';

const seeded = seededDatabasePerFile();
afterEach(cleanup);

/** Counts batches and how many run at once; a gate, while set, holds every batch back. */
function watchedAdapter(inner: DatabaseAdapter) {
  let running = 0;
  let gate: Promise<void> | null = null;
  const watch = { batches: 0, most: 0, hold: () => {}, release: () => {} };
  watch.hold = () => {
    gate = new Promise((resolve) => (watch.release = resolve));
  };
  const adapter: DatabaseAdapter = {
    ...inner,
    open: () => inner.open(),
    execute: (sql, params) => inner.execute(sql, params),
    select: (sql, params) => inner.select(sql, params),
    writeAtomic: async (statements: readonly SqlStatement[]) => {
      running += 1;
      watch.most = Math.max(watch.most, running);
      try {
        if (gate) await gate;
        watch.batches += 1;
        await inner.writeAtomic(statements);
      } finally {
        running -= 1;
      }
    },
  };
  return { adapter, watch };
}

async function noteWith(paragraphs: string[]): Promise<string> {
  const noteId = newUuidV7();
  await createNote(seeded().adapter, { noteId, workspaceId: seeded().work });
  if (paragraphs.length > 0) await saveNoteBody(seeded().adapter, noteId, { paragraphs }, 'Desk');
  return noteId;
}

function renderEditor(adapter: DatabaseAdapter, noteId: string, reloadToken = 0) {
  const onWrote = vi.fn();
  const view = (token: number) => (
    <UiProvider locale="en">
      <TranslatorProvider locale="en">
        <NoteEditor adapter={adapter} noteId={noteId} reloadToken={token} onWrote={onWrote} renderPair={() => <p>pair</p>} />
      </TranslatorProvider>
    </UiProvider>
  );
  const result = render(view(reloadToken));
  return { onWrote, rerender: (token: number) => result.rerender(view(token)), unmount: result.unmount };
}

const areas = () => screen.getAllByRole<HTMLTextAreaElement>('textbox', { name: 'Write a note' });
const type = (index: number, text: string) => fireEvent.change(areas()[index] as HTMLElement, { target: { value: text } });

async function storedTexts(noteId: string): Promise<string[]> {
  const note = await loadNote(seeded().adapter, noteId);
  return (note?.blocks ?? []).filter((block) => block.conflictOf === null).map((block) => block.text);
}

describe('NoteEditor', () => {
  it('opens with its links, read once beside the note after its blocks, and again on a reload', async () => {
    const noteId = await noteWith(['one']);
    const projectId = newUuidV7();
    await createProject(seeded().adapter, {
      id: projectId,
      workspaceId: seeded().work,
      name: 'Garden',
      color: '#000000',
      createdAt: '2026-01-01T00:00:00.000Z',
    });
    await setNoteProject(seeded().adapter, noteId, projectId);
    const asked: string[] = [];
    const adapter: DatabaseAdapter = {
      ...seeded().adapter,
      select: (sql, params) => {
        asked.push(sql);
        return seeded().adapter.select(sql, params);
      },
    };
    const projectReads = () => asked.filter((sql) => sql.startsWith('SELECT project_id FROM note')).length;
    const { rerender } = renderEditor(adapter, noteId);
    await waitFor(() => expect(screen.getByRole<HTMLInputElement>('combobox', { name: 'Project' }).value).toBe('Garden'));
    expect(areas().map((area) => area.value)).toEqual(['one']);
    // The host answers in the order asked: the note's blocks come before the links.
    const blocksAt = asked.findIndex((sql) => sql.includes('FROM note_block b'));
    expect(blocksAt).toBeGreaterThanOrEqual(0);
    expect(asked.findIndex((sql) => sql.startsWith('SELECT project_id FROM note'))).toBeGreaterThan(blocksAt);
    expect(projectReads()).toBe(1);

    await setNoteProject(seeded().adapter, noteId, null);
    rerender(1);
    await waitFor(() => expect(screen.getByRole<HTMLInputElement>('combobox', { name: 'Project' }).value).toBe(''));
    expect(projectReads()).toBe(2);
  });

  it('saves once when the typing stops, and at once when it closes', async () => {
    const noteId = await noteWith(['one']);
    const { adapter, watch } = watchedAdapter(seeded().adapter);
    const editor = renderEditor(adapter, noteId);
    await waitFor(() => expect(areas()[0]?.value).toBe('one'));
    type(0, 'one t');
    type(0, 'one tw');
    type(0, 'one two');
    await waitFor(() => expect(editor.onWrote).toHaveBeenCalledTimes(1));
    // One batch: the block update and the note's edited time together.
    expect(watch.batches).toBe(1);
    expect(await storedTexts(noteId)).toEqual(['one two']);

    type(0, 'one two three');
    editor.unmount();
    await waitFor(async () => expect(await storedTexts(noteId)).toEqual(['one two three']));
  });

  it('runs one save at a time and once more with the newest text', async () => {
    const noteId = await noteWith(['one']);
    const { adapter, watch } = watchedAdapter(seeded().adapter);
    renderEditor(adapter, noteId);
    await waitFor(() => expect(areas()[0]?.value).toBe('one'));
    watch.hold();
    type(0, 'first edit');
    fireEvent.blur(areas()[0] as HTMLElement);
    type(0, 'second edit');
    fireEvent.blur(areas()[0] as HTMLElement);
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 50));
      watch.release();
    });
    await waitFor(async () => expect(await storedTexts(noteId)).toEqual(['second edit']));
    expect(watch.most).toBe(1);
  });

  it('shows a failed save and sends the whole edit again with the next change', async () => {
    const noteId = await noteWith(['one', 'two']);
    const failing = failingNthWrite(seeded().adapter);
    renderEditor(failing, noteId);
    await waitFor(() => expect(areas()).toHaveLength(2));
    failing.failWrite(1);
    type(0, 'one changed');
    fireEvent.blur(areas()[0] as HTMLElement);
    await screen.findByText("Couldn't save this. Try again.");
    type(1, 'two changed');
    await waitFor(async () => expect(await storedTexts(noteId)).toEqual(['one changed', 'two changed']));
    await waitFor(() => expect(screen.queryByText("Couldn't save this. Try again.")).toBeNull());
  });

  it('saves again at once from the button under a failed save', async () => {
    const noteId = await noteWith(['one']);
    const failing = failingNthWrite(seeded().adapter);
    renderEditor(failing, noteId);
    await waitFor(() => expect(areas()).toHaveLength(1));
    failing.failWrite(1);
    type(0, 'one changed');
    fireEvent.blur(areas()[0] as HTMLElement);
    await screen.findByText("Couldn't save this. Try again.");
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await waitFor(async () => expect(await storedTexts(noteId)).toEqual(['one changed']));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });

  it('names a full disk, and saves by itself once there is room again', async () => {
    const { db, adapter } = seeded();
    const noteId = await noteWith(['one']);
    renderEditor(adapter, noteId);
    await waitFor(() => expect(areas()).toHaveLength(1));
    const long = `one ${'and more '.repeat(50_000)}`;
    // The file may not grow: a long paragraph needs more pages than the free ones.
    await whileDiskFull(db, async () => {
      type(0, long);
      fireEvent.blur(areas()[0] as HTMLElement);
      expect(
        await screen.findByText(
          "Couldn't save this: the disk is full. Free up some space on this computer; it is saved by itself once there is room.",
        ),
      ).toBeTruthy();
      expect(await storedTexts(noteId)).toEqual(['one']);
    });
    // No key is pressed again: the refused save is tried again by itself.
    await waitFor(async () => expect(await storedTexts(noteId)).toEqual([long]), { timeout: 15_000 });
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });

  it('keeps an edit refused for a full disk after the note is left, shows it when opened again, and stores it once there is room', async () => {
    const { db, adapter } = seeded();
    const noteId = await noteWith(['one', 'two']);
    const first = renderEditor(adapter, noteId);
    await waitFor(() => expect(areas()).toHaveLength(2));
    const long = `two ${'and more '.repeat(150_000)}`;
    await whileDiskFull(db, async () => {
      type(1, long);
      fireEvent.blur(areas()[1] as HTMLElement);
      await screen.findByRole('alert');
      // Left for another item while the disk is still full.
      first.unmount();
      await new Promise((resolve) => setTimeout(resolve, 100));
      const again = renderEditor(adapter, noteId);
      await waitFor(() => expect(areas().map((area) => area.value)).toEqual(['one', long]));
      expect(await screen.findByRole('alert')).toBeTruthy();
      expect(await storedTexts(noteId)).toEqual(['one', 'two']);
      again.unmount();
      // The close's own save is refused too before the room comes back.
      await new Promise((resolve) => setTimeout(resolve, 300));
    });
    // No editor is open: the kept edit is tried again by itself.
    await waitFor(async () => expect(await storedTexts(noteId)).toEqual(['one', long]), { timeout: 15_000 });
  });

  it('keeps the typing and an edit pulled meanwhile when a reload comes while the user types', async () => {
    const noteId = await noteWith(['one', 'two']);
    const editor = renderEditor(seeded().adapter, noteId);
    await waitFor(() => expect(areas()).toHaveLength(2));
    type(0, 'one typed');
    // Another device's edit of the second paragraph, and its version of the first as a copy.
    const [first, second] = (await loadNote(seeded().adapter, noteId))?.blocks ?? [];
    await updateNoteBlock(seeded().adapter, second?.id as string, { text: 'two from the laptop' });
    await seeded().adapter.execute(
      "INSERT INTO note_block (id, workspace_id, note_id, kind, text, order_key, conflict_of) VALUES (?, ?, ?, 'text', ?, NULL, ?)",
      [newUuidV7(), seeded().work, noteId, 'one from the laptop', first?.id],
    );
    editor.rerender(1);
    await screen.findByText('pair');
    expect(areas().map((area) => area.value)).toEqual(['one typed', 'two']);
    await waitFor(async () => expect(await storedTexts(noteId)).toEqual(['one typed', 'two from the laptop']));
  });

  it('keeps a paragraph made by a key that comes just as a reload is answered, and its focus', async () => {
    const noteId = await noteWith(['one']);
    const held = heldReads(seeded().adapter);
    const editor = renderEditor(held, noteId);
    await waitFor(() => expect(areas()).toHaveLength(1));
    const enter = (index: number) => {
      const area = areas()[index] as HTMLTextAreaElement;
      area.setSelectionRange(area.value.length, area.value.length);
      fireEvent.keyDown(area, { key: 'Enter' });
    };
    enter(0);
    fireEvent.blur(areas()[0] as HTMLElement);
    await waitFor(async () => expect(await storedTexts(noteId)).toEqual(['one', '']));
    // A reload from elsewhere (the save's own token, 1, reads nothing); the next Enter comes
    // before its answer is drawn.
    held.hold('edited_at FROM note WHERE', 'FROM note_block b');
    editor.rerender(2);
    await waitFor(() => expect(held.waiting).toBe(2));
    await act(async () => {
      held.release();
      await new Promise((resolve) => setTimeout(resolve, 0));
      enter(1);
    });
    expect(areas().map((area) => area.value)).toEqual(['one', '', '']);
    expect(document.activeElement).toBe(areas()[2]);
    fireEvent.blur(areas()[2] as HTMLElement);
    await waitFor(async () => expect(await storedTexts(noteId)).toEqual(['one', '', '']));
  });

  it('reads the note again for a change from elsewhere, not for the token of its own save', async () => {
    const noteId = await noteWith(['one']);
    let reads = 0;
    const counting: DatabaseAdapter = {
      ...seeded().adapter,
      open: () => seeded().adapter.open(),
      execute: (sql, params) => seeded().adapter.execute(sql, params),
      writeAtomic: (statements) => seeded().adapter.writeAtomic(statements),
      select: (sql, params) => {
        if (sql.includes('FROM note_block b')) reads += 1;
        return seeded().adapter.select(sql, params);
      },
    };
    const editor = renderEditor(counting, noteId);
    await waitFor(() => expect(areas()).toHaveLength(1));
    const area = areas()[0] as HTMLTextAreaElement;
    area.setSelectionRange(3, 3);
    fireEvent.keyDown(area, { key: 'Enter' });
    type(1, 'two');
    fireEvent.blur(areas()[1] as HTMLElement);
    await waitFor(() => expect(editor.onWrote).toHaveBeenCalledTimes(1));
    expect(await storedTexts(noteId)).toEqual(['one', 'two']);
    // The root moves the token by one for the save: nothing is read, the edit time shows, and
    // the new paragraph holds its block, so a copy of it pulled later shows under it.
    const before = reads;
    editor.rerender(1);
    await screen.findByText(/^Edited /u);
    expect(reads).toBe(before);
    const two = (await loadNote(seeded().adapter, noteId))?.blocks[1]?.id as string;
    await seeded().adapter.execute(
      "INSERT INTO note_block (id, workspace_id, note_id, kind, text, order_key, conflict_of) VALUES (?, ?, ?, 'text', ?, NULL, ?)",
      [newUuidV7(), seeded().work, noteId, 'two from the laptop', two],
    );
    editor.rerender(2);
    await screen.findByText('pair');
    expect(reads).toBe(before + 1);
    expect(areas().map((shown) => shown.value)).toEqual(['one', 'two']);
  });

  it('adds paragraphs typed after a save once, not again with every later save', async () => {
    const noteId = await noteWith([]);
    renderEditor(seeded().adapter, noteId);
    await waitFor(() => expect(areas()).toHaveLength(1));
    type(0, 'first');
    fireEvent.blur(areas()[0] as HTMLElement);
    await waitFor(async () => expect(await storedTexts(noteId)).toEqual(['first']));
    type(0, 'first!');
    fireEvent.blur(areas()[0] as HTMLElement);
    await waitFor(async () => expect(await storedTexts(noteId)).toEqual(['first!']));
  });

  it('saves the pending edit when the page goes away, waiting for a save that already runs', async () => {
    const noteId = await noteWith(['one']);
    const { adapter, watch } = watchedAdapter(seeded().adapter);
    renderEditor(adapter, noteId);
    await waitFor(() => expect(areas()[0]?.value).toBe('one'));
    type(0, 'one, typed');
    await act(() => flushBeforeLeaving());
    expect(await storedTexts(noteId)).toEqual(['one, typed']);

    // A save held back in the database: leaving waits for it and for the edit typed during it.
    watch.hold();
    type(0, 'one, typed again');
    fireEvent.blur(areas()[0] as HTMLElement);
    type(0, 'one, typed last');
    let left = false;
    const leaving = flushBeforeLeaving().then(() => (left = true));
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 50));
      expect(left).toBe(false);
      watch.release();
      await leaving;
    });
    expect(await storedTexts(noteId)).toEqual(['one, typed last']);
  });
});
