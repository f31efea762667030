// @vitest-environment jsdom
// The autosave's rules on a fake clock with a save that answers when the test says: the pause,
// saves that never overlap, the saves on close and on leaving, and what a failure does next.
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { HostRejection } from '../host';
import { flushBeforeLeaving } from '../host/pageLeave';
import { useKeptEdit, waitingSaves } from './pendingSaves';
import { NOTE_SAVE_DELAY_MS, AUTOSAVE_RETRY_MS, useAutosave } from './useAutosave';

const kDelayMs = NOTE_SAVE_DELAY_MS;
let items = 0;

// A pending count the hook saves; each save waits until the test answers it.
function harness() {
  items += 1;
  const key = `item:${items}`;
  let pending = 0;
  const answers: { ok: () => void; fail: (error: Error) => void }[] = [];
  const stored: number[] = [];
  const onSaved = vi.fn();
  const view = renderHook(() =>
    useAutosave({
      key,
      itemId: String(items),
      hasPending: () => pending > 0,
      saveOnce: () => {
        const taken = pending;
        pending = 0;
        return new Promise<void>((resolve, reject) => {
          answers.push({
            ok: () => {
              stored.push(taken);
              resolve();
            },
            fail: (error) => {
              pending += taken;
              reject(error);
            },
          });
        });
      },
      onSaved,
      failureText: 'failed to save',
    }),
  );
  const change = () => {
    pending += 1;
    act(() => view.result.current.schedule());
  };
  // 'ok', or the error the save fails with.
  const answer = async (how: 'ok' | Error) => {
    const next = answers.shift();
    if (next === undefined) throw new Error('no save runs');
    await act(async () => (how === 'ok' ? next.ok() : next.fail(how)));
  };
  const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
  return { key, view, change, answer, wait, stored, onSaved, runs: () => answers.length, pending: () => pending };
}

let warn: MockInstance<typeof console.warn>;
beforeEach(() => {
  vi.useFakeTimers();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  warn.mockRestore();
});

describe('useAutosave', () => {
  it('saves once after a pause in typing; every change within the pause moves the save back', async () => {
    const editor = harness();
    editor.change();
    await editor.wait(kDelayMs - 1);
    editor.change();
    await editor.wait(kDelayMs - 1);
    expect(editor.runs()).toBe(0);
    await editor.wait(1);
    expect(editor.runs()).toBe(1);
    await editor.answer('ok');
    expect(editor.stored).toEqual([2]);
    expect(editor.onSaved).toHaveBeenCalledTimes(1);
  });

  it('runs one save at a time and once more for a change made during it', async () => {
    const editor = harness();
    editor.change();
    const first = editor.view.result.current.save();
    expect(editor.view.result.current.saving()).toBe(true);
    editor.change();
    const second = editor.view.result.current.save();
    expect(editor.runs()).toBe(1);
    await editor.answer('ok');
    expect(editor.runs()).toBe(1);
    await editor.answer('ok');
    await Promise.all([first, second]);
    expect(editor.stored).toEqual([1, 1]);
    expect(editor.view.result.current.saving()).toBe(false);
  });

  it.each([
    { when: 'the editor closes', leave: (editor: ReturnType<typeof harness>) => editor.view.unmount() },
    { when: 'the page goes away', leave: () => void flushBeforeLeaving() },
  ])('saves what is pending at once when $when', async ({ leave }) => {
    const editor = harness();
    editor.change();
    act(() => leave(editor));
    expect(editor.runs()).toBe(1);
    await editor.answer('ok');
    expect(editor.stored).toEqual([1]);
    await editor.wait(kDelayMs);
    expect(editor.runs()).toBe(0);
  });

  it.each([
    { cause: 'a full disk', error: new HostRejection('database or disk is full', 'full'), failure: 'diskFull', again: true },
    {
      cause: 'a read-only file',
      error: new HostRejection('attempt to write a readonly database', 'read_only'),
      failure: 'readOnly',
      again: true,
    },
    { cause: 'any other failure', error: new Error('database is locked'), failure: 'other', again: false },
  ])('after $cause names it and keeps what was pending', async ({ error, failure, again }) => {
    const editor = harness();
    editor.change();
    await editor.wait(kDelayMs);
    await editor.answer(error);
    expect(editor.view.result.current.failure).toBe(failure);
    expect(editor.pending()).toBe(1);
    // A cause the user can mend is tried again by itself, and logged once however often it fails.
    await editor.wait(AUTOSAVE_RETRY_MS);
    expect(editor.runs()).toBe(again ? 1 : 0);
    if (again) {
      await editor.answer(error);
      await editor.wait(AUTOSAVE_RETRY_MS);
      await editor.answer('ok');
      expect(warn).toHaveBeenCalledTimes(1);
    } else {
      // Else the next change, a focus loss or the retry button saves it.
      act(() => void editor.view.result.current.save());
      await editor.answer('ok');
    }
    expect(editor.stored).toEqual([1]);
    expect(editor.view.result.current.failure).toBeNull();
    await editor.wait(AUTOSAVE_RETRY_MS);
    expect(editor.runs()).toBe(0);
  });

  it('saves at once when asked while a refused save waits for its next try, and goes on trying once closed until there is room', async () => {
    const full = () => new HostRejection('database or disk is full', 'full');
    const editor = harness();
    editor.change();
    await editor.wait(kDelayMs);
    await editor.answer(full());
    act(() => void editor.view.result.current.save());
    expect(editor.runs()).toBe(1);
    await editor.answer(full());
    editor.view.unmount();
    // The close asks once more, and the closed editor's edit waits, named as waiting.
    await editor.answer(full());
    expect(waitingSaves()).toEqual([{ key: editor.key, itemId: editor.key.slice('item:'.length), failure: 'diskFull' }]);
    await editor.wait(AUTOSAVE_RETRY_MS);
    await editor.answer(full());
    await editor.wait(AUTOSAVE_RETRY_MS);
    await editor.answer('ok');
    expect(editor.stored).toEqual([1]);
    expect(editor.onSaved).toHaveBeenCalledTimes(1);
    expect(waitingSaves()).toEqual([]);
    await editor.wait(AUTOSAVE_RETRY_MS * 3);
    expect(editor.runs()).toBe(0);
  });

  it('hands an edit that waits to the next editor of the same item, and forgets an item with nothing left', async () => {
    const kept = (key: string) =>
      renderHook(() => {
        const edit = useKeptEdit(key, 'n1', () => ({ text: '' }));
        const autosave = useAutosave({
          key,
          itemId: 'n1',
          hasPending: () => edit.text !== '',
          saveOnce: () => Promise.reject(new HostRejection('attempt to write a readonly database', 'read_only')),
          onSaved: () => undefined,
          failureText: 'failed to save',
        });
        return { edit, autosave };
      });
    const first = kept('note:n1');
    first.result.current.edit.text = 'typed on a read-only file';
    await act(() => first.result.current.autosave.save());
    first.unmount();
    await act(() => vi.advanceTimersByTimeAsync(0));
    const again = kept('note:n1');
    expect(again.result.current.edit.text).toBe('typed on a read-only file');
    expect(again.result.current.autosave.failure).toBe('readOnly');
    again.unmount();

    const clean = kept('note:n2');
    clean.unmount();
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(kept('note:n2').result.current.edit.text).toBe('');
  });
});
