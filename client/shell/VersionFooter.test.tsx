// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { FOOTER_HOLD_MS, VersionFooter } from './VersionFooter';

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function footer(): HTMLElement {
  return screen.getByRole('contentinfo', { name: 'App version — hold to open the reminder diagnostics probe' });
}

describe('holding the version footer opens the probe', () => {
  test('shows the product version', () => {
    render(<VersionFooter onLongPress={() => {}} />);
    expect(footer().textContent).toBe('Quorvane v0.1.0');
  });

  test.each([
    { held: FOOTER_HOLD_MS - 1, opens: 0 },
    { held: FOOTER_HOLD_MS, opens: 1 },
    { held: 5000, opens: 1 },
  ])('a pointer held $held ms opens it $opens time(s)', ({ held, opens }) => {
    const onLongPress = vi.fn();
    render(<VersionFooter onLongPress={onLongPress} />);
    fireEvent.pointerDown(footer());
    act(() => {
      vi.advanceTimersByTime(held);
    });
    expect(onLongPress).toHaveBeenCalledTimes(opens);
  });

  test.each(['pointerUp', 'pointerLeave', 'pointerCancel'] as const)('%s before 600 ms cancels it', (end) => {
    const onLongPress = vi.fn();
    render(<VersionFooter onLongPress={onLongPress} />);
    fireEvent.pointerDown(footer());
    act(() => {
      vi.advanceTimersByTime(FOOTER_HOLD_MS - 100);
    });
    fireEvent[end](footer());
    act(() => {
      vi.advanceTimersByTime(1000);
    });
    expect(onLongPress).not.toHaveBeenCalled();
  });

  test('pressing again starts the 600 ms afresh', () => {
    const onLongPress = vi.fn();
    render(<VersionFooter onLongPress={onLongPress} />);
    fireEvent.pointerDown(footer());
    act(() => {
      vi.advanceTimersByTime(400);
    });
    fireEvent.pointerDown(footer());
    act(() => {
      vi.advanceTimersByTime(400);
    });
    expect(onLongPress).not.toHaveBeenCalled();
    act(() => {
      vi.advanceTimersByTime(200);
    });
    expect(onLongPress).toHaveBeenCalledTimes(1);
  });

  test('unmounting while held opens nothing', () => {
    const onLongPress = vi.fn();
    const { unmount } = render(<VersionFooter onLongPress={onLongPress} />);
    fireEvent.pointerDown(footer());
    unmount();
    act(() => {
      vi.advanceTimersByTime(1000);
    });
    expect(onLongPress).not.toHaveBeenCalled();
  });
});
