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

  it('leaves the reload to the page when asked to', () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    broken = true;
    const onReload = vi.fn();
    render(
      <ErrorBoundary message="Broken" actionLabel="Reload" onReload={onReload}>
        <Fragile />
      </ErrorBoundary>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Reload' }));
    expect(onReload).toHaveBeenCalledOnce();
    expect(screen.getByRole('alert')).toBeTruthy();
    logged.mockRestore();
  });
});
