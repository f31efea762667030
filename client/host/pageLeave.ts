// Saves that must land before the page goes away. Editors register what they hold; it is
// saved when the page is hidden or unloaded, and when the host is about to end the program
// (the host waits a short, bounded moment for the page's answer before it ends the loop).
import { emitToHost, listen, stopWhenMade } from './index';

export const PAGE_FLUSH_EVENT = 'app://flush';
export const PAGE_FLUSHED_EVENT = 'app://flushed';

type Flush = () => Promise<void> | void;

const flushes = new Set<Flush>();

/** Registers a save to run before the page goes away; answers its removal. */
export function saveBeforeLeaving(flush: Flush): () => void {
  flushes.add(flush);
  return () => {
    flushes.delete(flush);
  };
}

/** Runs every registered save at once and settles when all have (a failure is only logged). */
export async function flushBeforeLeaving(): Promise<void> {
  const results = await Promise.allSettled([...flushes].map(async (flush) => flush()));
  for (const result of results) {
    if (result.status === 'rejected') console.warn('failed to save before leaving', result.reason);
  }
}

/** Wires the page's leave signals and the host's end-of-program request to the saves. */
export function installLeaveSaves(target: Window = window): () => void {
  const onHidden = () => {
    if (target.document.visibilityState === 'hidden') void flushBeforeLeaving();
  };
  const onPageHide = () => void flushBeforeLeaving();
  target.document.addEventListener('visibilitychange', onHidden);
  target.addEventListener('pagehide', onPageHide);
  const unlisten = stopWhenMade(
    listen(PAGE_FLUSH_EVENT, () => {
      // A host that cannot be told is already ending the program; the saves were made before.
      void flushBeforeLeaving().then(() => emitToHost(PAGE_FLUSHED_EVENT));
    }),
  );
  return () => {
    target.document.removeEventListener('visibilitychange', onHidden);
    target.removeEventListener('pagehide', onPageHide);
    unlisten();
  };
}
