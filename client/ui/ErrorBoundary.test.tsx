// @vitest-environment jsdom
// A render failure stays inside its boundary: the message and a reload stand in its place, and
// the reload draws the content again (or calls the page's own reload when one is given).
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ErrorBoundary } from './ErrorBoundary';

afterEach(cleanup);

let broken = true;
function Fragile() {
  if (broken) throw new RangeError('invalid date');
  return <p>Drawn</p>;
}

describe('the error boundary', () => {
  it('shows its message instead of a blank page and draws again on reload', () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    broken = true;
    render(
      <div>
        <p>Beside</p>
        <ErrorBoundary message="Something went wrong on this screen." actionLabel="Reload">
          <Fragile />
        </ErrorBoundary>
      </div>,
    );
    expect(screen.getByRole('alert').textContent).toContain('Something went wrong on this screen.');
    expect(screen.getByText('Beside')).toBeTruthy();
    broken = false;
    fireEvent.click(screen.getByRole('button', { name: 'Reload' }));
    expect(screen.getByText('Drawn')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
    logged.mockRestore();
  });

  it('leaves the reload to the page, and draws again once the page read its data again', () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    broken = true;
    const onReload = vi.fn();
    const frame = (token: number) => (
      <ErrorBoundary message="Broken" actionLabel="Reload" onReload={onReload} reloadToken={token}>
        <Fragile />
      </ErrorBoundary>
    );
    const { rerender } = render(frame(0));
    fireEvent.click(screen.getByRole('button', { name: 'Reload' }));
    expect(onReload).toHaveBeenCalledOnce();
    expect(screen.getByRole('alert')).toBeTruthy();
    // The data read again mends what failed: the content draws.
    broken = false;
    rerender(frame(1));
    expect(screen.getByText('Drawn')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
    logged.mockRestore();
  });

  it('offers a second action beside the reload', () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    broken = true;
    const onClose = vi.fn();
    render(
      <ErrorBoundary message="Broken" actionLabel="Reload" secondary={{ label: 'Close', onPress: onClose }}>
        <Fragile />
      </ErrorBoundary>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledOnce();
    logged.mockRestore();
  });
});
