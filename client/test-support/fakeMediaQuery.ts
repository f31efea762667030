// A window width for tests under jsdom, which has no layout: answers the layout query as
// a browser of that width would, and tells subscribers when the width changes.
import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach } from 'vitest';

type Listener = (event: MediaQueryListEvent) => void;

const MIN_WIDTH = /^\(min-width:\s*(\d+)px\)$/;

function evaluate(query: string, width: number): boolean {
  const negated = query.startsWith('not all and ');
  const condition = negated ? query.slice('not all and '.length) : query;
  const match = MIN_WIDTH.exec(condition);
  if (!match) throw new Error(`unsupported media query in tests: ${query}`);
  const result = width >= Number(match[1]);
  return negated ? !result : result;
}

export interface FakeScreen {
  /** Resizes the window; listeners of queries whose answer changes are told. */
  setWidth(width: number): void;
  listenerCount(): number;
  restore(): void;
}

export function installFakeScreen(initialWidth: number): FakeScreen {
  let width = initialWidth;
  const queries: { query: string; matches: boolean; listeners: Set<Listener> }[] = [];
  const original = Object.getOwnPropertyDescriptor(window, 'matchMedia');

  Object.defineProperty(window, 'matchMedia', {
    configurable: true,
    writable: true,
    value: (query: string): MediaQueryList => {
      const entry = { query, matches: evaluate(query, width), listeners: new Set<Listener>() };
      queries.push(entry);
      return {
        media: query,
        get matches() {
          return evaluate(query, width);
        },
        onchange: null,
        addEventListener: (_type: string, listener: Listener) => entry.listeners.add(listener),
        removeEventListener: (_type: string, listener: Listener) => entry.listeners.delete(listener),
        addListener: (listener: Listener) => entry.listeners.add(listener),
        removeListener: (listener: Listener) => entry.listeners.delete(listener),
        dispatchEvent: () => true,
      } as unknown as MediaQueryList;
    },
  });

  return {
    setWidth(next) {
      width = next;
      for (const entry of queries) {
        const matches = evaluate(entry.query, width);
        if (matches === entry.matches) continue;
        entry.matches = matches;
        for (const listener of [...entry.listeners]) listener({ matches, media: entry.query } as MediaQueryListEvent);
      }
    },
    listenerCount: () => queries.reduce((sum, entry) => sum + entry.listeners.size, 0),
    restore() {
      if (original) Object.defineProperty(window, 'matchMedia', original);
      else delete (window as { matchMedia?: unknown }).matchMedia;
    },
  };
}

/**
 * A fresh fake screen of `initialWidth` for every test of the calling file. After each test the
 * rendered trees unmount first, so that their listeners leave, and then the window gets its own
 * media queries back.
 */
export function fakeScreenForEachTest(initialWidth: number): Pick<FakeScreen, 'setWidth' | 'listenerCount'> {
  let current: FakeScreen | undefined;
  beforeEach(() => {
    current = installFakeScreen(initialWidth);
  });
  afterEach(() => {
    cleanup();
    current?.restore();
    current = undefined;
  });
  const installed = (): FakeScreen => {
    if (!current) throw new Error('the fake screen exists only while a test runs');
    return current;
  };
  return {
    setWidth: (width) => installed().setWidth(width),
    listenerCount: () => installed().listenerCount(),
  };
}
