// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import '../test-support/jsdomGaps';
import { useWithdrawUndo, type UndoWithdrawer } from '../ui/undoContext';
import { UNDO_TOAST_MS, UndoToastProvider, useUndo, type UndoNotifier } from './undo';

// What a screen would call; taken from the context after each render.
const screenSide: { notify: UndoNotifier; withdraw: UndoWithdrawer } = { notify: () => {}, withdraw: () => {} };

function notify(message: string, restore: () => Promise<unknown>, about?: string) {
  screenSide.notify(message, restore, about);
}

function Grab() {
  const notifier = useUndo();
  const withdraw = useWithdrawUndo();
  useEffect(() => {
    screenSide.notify = notifier;
    screenSide.withdraw = withdraw;
  }, [notifier, withdraw]);
  return null;
}

function renderProvider(onRestored = vi.fn()) {
  render(
    <UndoToastProvider onRestored={onRestored}>
      <Grab />
    </UndoToastProvider>,
  );
  return onRestored;
}

function noticeText(): string | null {
  return document.querySelector('.undo-toast-message')?.textContent ?? null;
}

function pressUndo() {
  fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
}

// Lets a restore's promise settle and React apply what follows it.
async function settle() {
  await act(async () => {
    await Promise.resolve();
  });
}

function deferred() {
  let resolve!: () => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<void>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  screenSide.notify = () => {};
  screenSide.withdraw = () => {};
});

describe('the undo notice', () => {
  test('shows its message in a polite status for 5 s, then goes', () => {
    renderProvider();
    // The live region is there, empty, before the first notice, so that readers announce it.
    const status = screen.getByRole('status');
    expect(status.getAttribute('aria-live')).toBe('polite');
    expect(status.textContent).toBe('');
    act(() => notify('Task deleted', async () => {}));
    expect(screen.getByRole('status')).toBe(status);
    expect(noticeText()).toBe('Task deleted');
    act(() => {
      vi.advanceTimersByTime(UNDO_TOAST_MS - 1);
    });
    expect(noticeText()).toBe('Task deleted');
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(noticeText()).toBeNull();
    expect(status.isConnected).toBe(true);
  });

  test.each([
    ['hovered', (toast: Element) => fireEvent.pointerEnter(toast), (toast: Element) => fireEvent.pointerLeave(toast)],
    ['focused', (toast: Element) => fireEvent.focus(toast), (toast: Element) => fireEvent.blur(toast)],
  ] as const)('stays while %s and runs its 5 s afresh once left', (_, enter, leave) => {
    renderProvider();
    act(() => notify('Task deleted', async () => {}));
    const wrapper = document.querySelector('.undo-toast-wrapper')!;
    act(() => {
      vi.advanceTimersByTime(4000);
    });
    act(() => {
      enter(wrapper.querySelector('.undo-toast-action') ?? wrapper);
    });
    act(() => {
      vi.advanceTimersByTime(60_000);
    });
    expect(noticeText()).toBe('Task deleted');
    act(() => {
      leave(wrapper.querySelector('.undo-toast-action') ?? wrapper);
    });
    act(() => {
      vi.advanceTimersByTime(UNDO_TOAST_MS - 1);
    });
    expect(noticeText()).toBe('Task deleted');
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(noticeText()).toBeNull();
  });

  test.each([
    ['focused', (button: HTMLElement) => button.focus()],
    ['under the pointer', (button: HTMLElement) => fireEvent.pointerEnter(button)],
  ] as const)('a notice undone from its button %s leaves no hold behind: the next one goes after its 5 s', async (_, hold) => {
    renderProvider();
    act(() => notify('Plan committed', async () => {}));
    act(() => {
      hold(screen.getByRole('button', { name: 'Undo' }));
    });
    pressUndo();
    await settle();
    expect(noticeText()).toBeNull();
    // The button went with its notice, without a blur or a pointer leave.
    act(() => notify('Plan committed', async () => {}));
    act(() => {
      vi.advanceTimersByTime(UNDO_TOAST_MS);
    });
    expect(noticeText()).toBeNull();
  });

  test('Ctrl+Z undoes the latest notice, but not while typing in a text box', async () => {
    const restore = vi.fn(async () => {});
    renderProvider();
    const box = document.body.appendChild(document.createElement('input'));
    act(() => notify('Task deleted', restore));
    fireEvent.keyDown(box, { key: 'z', ctrlKey: true });
    expect(restore).not.toHaveBeenCalled();
    fireEvent.keyDown(document.body, { key: 'z', ctrlKey: true, shiftKey: true });
    expect(restore).not.toHaveBeenCalled();
    fireEvent.keyDown(document.body, { key: 'z', ctrlKey: true });
    await settle();
    expect(restore).toHaveBeenCalledTimes(1);
    expect(noticeText()).toBeNull();
    // Without a notice the key does nothing.
    fireEvent.keyDown(document.body, { key: 'z', ctrlKey: true });
    expect(restore).toHaveBeenCalledTimes(1);
    box.remove();
  });

  test('a second notice replaces the first, keeps its own 5 s and undoes only its own item', async () => {
    const first = vi.fn(async () => {});
    const second = vi.fn(async () => {});
    const onRestored = renderProvider();
    act(() => notify('first deleted', first));
    act(() => {
      vi.advanceTimersByTime(3000);
    });
    act(() => notify('second deleted', second));
    expect(noticeText()).toBe('second deleted');
    // The first notice's time runs out here; the second must stay.
    act(() => {
      vi.advanceTimersByTime(2500);
    });
    expect(noticeText()).toBe('second deleted');
    pressUndo();
    await settle();
    expect(second).toHaveBeenCalledTimes(1);
    expect(first).not.toHaveBeenCalled();
    expect(onRestored).toHaveBeenCalledTimes(1);
    expect(noticeText()).toBeNull();
  });

  test('pressing Undo twice while the restore runs restores once', async () => {
    const pending = deferred();
    const restore = vi.fn(() => pending.promise);
    const onRestored = renderProvider();
    act(() => notify('Task deleted', restore));
    pressUndo();
    pressUndo();
    pending.resolve();
    await settle();
    expect(restore).toHaveBeenCalledTimes(1);
    expect(onRestored).toHaveBeenCalledTimes(1);
  });

  test('a failed restore says so for a fresh 5 s and Undo tries the same restore again', async () => {
    let attempts = 0;
    const restore = vi.fn(async () => {
      attempts += 1;
      if (attempts === 1) throw new Error('disk full');
    });
    const onRestored = renderProvider();
    act(() => notify('Task deleted', restore));
    act(() => {
      vi.advanceTimersByTime(4000);
    });
    pressUndo();
    await settle();
    expect(noticeText()).toBe("Couldn't save this. Try again.");
    expect(onRestored).not.toHaveBeenCalled();
    // Past the first notice's 5 s: the failed notice has its own.
    act(() => {
      vi.advanceTimersByTime(4999);
    });
    expect(noticeText()).toBe("Couldn't save this. Try again.");
    pressUndo();
    await settle();
    expect(restore).toHaveBeenCalledTimes(2);
    expect(onRestored).toHaveBeenCalledTimes(1);
    expect(noticeText()).toBeNull();
  });

  test('a failed notice left alone goes after its 5 s', async () => {
    renderProvider();
    act(() =>
      notify('Task deleted', async () => {
        throw new Error('locked');
      }),
    );
    pressUndo();
    await settle();
    act(() => {
      vi.advanceTimersByTime(UNDO_TOAST_MS);
    });
    expect(noticeText()).toBeNull();
  });

  test('a restore that fails after its notice has gone shows nothing', async () => {
    const pending = deferred();
    renderProvider();
    act(() => notify('Task deleted', () => pending.promise));
    pressUndo();
    act(() => {
      vi.advanceTimersByTime(UNDO_TOAST_MS);
    });
    pending.reject(new Error('late'));
    await settle();
    expect(noticeText()).toBeNull();
  });

  test('goes when the record it would bring back came back another way, and only then', async () => {
    const restore = vi.fn(async () => {});
    const onRestored = renderProvider();
    act(() => notify('Task deleted', restore, 'task-b'));
    act(() => screenSide.withdraw('task-a'));
    expect(noticeText()).toBe('Task deleted');
    act(() => screenSide.withdraw('task-b'));
    expect(noticeText()).toBeNull();
    expect(restore).not.toHaveBeenCalled();
    expect(onRestored).not.toHaveBeenCalled();
    // Nothing left for Ctrl+Z either.
    fireEvent.keyDown(document.body, { key: 'z', ctrlKey: true });
    await settle();
    expect(restore).not.toHaveBeenCalled();

    // A failed notice is still about its record; one naming none stays.
    act(() =>
      notify(
        'Task deleted',
        async () => {
          throw new Error('locked');
        },
        'task-c',
      ),
    );
    pressUndo();
    await settle();
    expect(noticeText()).toBe("Couldn't save this. Try again.");
    act(() => screenSide.withdraw('task-c'));
    expect(noticeText()).toBeNull();
    act(() => notify('Plan committed', async () => {}));
    act(() => screenSide.withdraw('task-c'));
    expect(noticeText()).toBe('Plan committed');
  });

  test('the separator is hidden from assistive technology', () => {
    renderProvider();
    act(() => notify('Task deleted', async () => {}));
    expect(screen.getByText('·').getAttribute('aria-hidden')).toBe('true');
  });

  test('outside a provider the notifier does nothing', () => {
    render(<Grab />);
    expect(() => notify('Task deleted', async () => {})).not.toThrow();
    expect(() => screenSide.withdraw('task-a')).not.toThrow();
    expect(noticeText()).toBeNull();
  });
});
