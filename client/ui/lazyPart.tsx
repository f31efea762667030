// A sheet or page that shows only on demand: its code (the pickers, mostly) loads at its first
// draw, so that the start-up script does not carry it. Until then it draws nothing.
import { createElement, lazy, Suspense, type ComponentType } from 'react';

export function lazyPart<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  const Lazy = lazy(async () => ({ default: await load() }));
  function LazyPart(props: P) {
    return <Suspense fallback={null}>{createElement(Lazy, props)}</Suspense>;
  }
  return LazyPart;
}
