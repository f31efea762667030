// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test } from 'vitest';
import { installFakeScreen, type FakeScreen } from '../test-support/fakeMediaQuery';
import { useIsPhone } from './layout';

function LayoutProbe() {
  return <p>{useIsPhone() ? 'phone' : 'desktop'}</p>;
}

let fake: FakeScreen | null = null;

afterEach(() => {
  cleanup();
  fake?.restore();
  fake = null;
});

describe('the phone layout follows the window width', () => {
  test.each([
    { width: 360, layout: 'phone' },
    { width: 767, layout: 'phone' },
    { width: 768, layout: 'desktop' },
    { width: 1280, layout: 'desktop' },
  ])('a $width px window starts in the $layout layout', ({ width, layout }) => {
    fake = installFakeScreen(width);
    render(<LayoutProbe />);
    expect(screen.getByText(layout)).toBeTruthy();
  });

  test('crossing 768 px re-renders at once, both ways', () => {
    fake = installFakeScreen(1024);
    render(<LayoutProbe />);
    act(() => fake!.setWidth(767));
    expect(screen.getByText('phone')).toBeTruthy();
    act(() => fake!.setWidth(768));
    expect(screen.getByText('desktop')).toBeTruthy();
  });

  test('unmounting stops listening to the window', () => {
    fake = installFakeScreen(500);
    const { unmount } = render(<LayoutProbe />);
    expect(fake.listenerCount()).toBeGreaterThan(0);
    unmount();
    expect(fake.listenerCount()).toBe(0);
  });

  test('without a media-query facility the desktop layout is used', () => {
    // jsdom has no matchMedia of its own.
    expect(typeof window.matchMedia).toBe('undefined');
    render(<LayoutProbe />);
    expect(screen.getByText('desktop')).toBeTruthy();
  });
});
