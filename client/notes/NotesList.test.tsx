// @vitest-environment jsdom
// The notes list keeps its order still under the pointer: a save that moves a note to the top
// just as the user reaches for a row must not put another note under the click.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TranslatorProvider } from '../i18n/translator';
import '../test-support/jsdomGaps';
import { UiProvider } from '../ui/UiProvider';
import type { NoteListRow } from './noteRepository';
import { NotesList, rowsInOrder } from './NotesList';

afterEach(cleanup);

const row = (id: string, editedAt: string): NoteListRow => ({
  id,
  workspaceId: 'w',
  title: `Note ${id}`,
  projectName: null,
  excerpt: '',
  editedAt,
  twoVersions: false,
});

function list(unsaved = new Set<string>()) {
  const onOpen = vi.fn();
  const view = (rows: NoteListRow[]) => (
    <UiProvider locale="en">
      <TranslatorProvider locale="en">
        <NotesList
          rows={rows}
          failed={false}
          selectedId={null}
          isPhone={false}
          onOpen={onOpen}
          onNew={() => undefined}
          onRetry={() => undefined}
          unsaved={unsaved}
        />
      </TranslatorProvider>
    </UiProvider>
  );
  const first = [row('a', '2026-05-02T10:00:00.000Z'), row('b', '2026-05-01T10:00:00.000Z')];
  const { rerender } = render(view(first));
  // A save of b lands: b moves to the top.
  const saved = () => rerender(view([row('b', '2026-05-03T10:00:00.000Z'), row('a', '2026-05-02T10:00:00.000Z')]));
  const titles = () => screen.getAllByRole('button', { name: /^Note/ }).map((button) => button.querySelector('.nl-title')?.textContent);
  return { onOpen, saved, titles, list: () => screen.getByRole('list') };
}

describe('NotesList', () => {
  it('keeps its order while the pointer is over it and shows the new order once it leaves', () => {
    const notes = list();
    fireEvent.pointerEnter(notes.list());
    notes.saved();
    expect(notes.titles()).toEqual(['Note a', 'Note b']);
    fireEvent.pointerLeave(notes.list());
    expect(notes.titles()).toEqual(['Note b', 'Note a']);
  });

  it('keeps its order through a press until its click has opened the row pressed', async () => {
    vi.useFakeTimers();
    try {
      const notes = list();
      const top = screen.getByRole('button', { name: /^Note a/ });
      fireEvent.pointerDown(top);
      notes.saved();
      // The pointer slides off the list while held: the press still keeps the order.
      fireEvent.pointerLeave(notes.list());
      expect(notes.titles()).toEqual(['Note a', 'Note b']);
      fireEvent.pointerUp(window);
      fireEvent.click(screen.getAllByRole('button', { name: /^Note/ })[0] as HTMLElement);
      expect(notes.onOpen).toHaveBeenCalledWith('a');
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(notes.titles()).toEqual(['Note b', 'Note a']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('marks an item whose edit is not saved yet', () => {
    list(new Set(['b']));
    expect(screen.getByRole('button', { name: /Note b/ }).textContent).toContain('Not saved yet');
    expect(screen.getByRole('button', { name: /Note a/ }).textContent).not.toContain('Not saved yet');
  });

  it('puts rows it holds no place for after the held ones, in their own order', () => {
    const rows = ['c', 'a', 'd', 'b'].map((id) => row(id, ''));
    expect(rowsInOrder(rows, ['a', 'b', 'x']).map((r) => r.id)).toEqual(['a', 'b', 'c', 'd']);
  });
});
