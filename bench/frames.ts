// Frame gaps in the page: the time between one requestAnimationFrame callback and the next, the
// longest of which is the longest the page held the screen. Figures only.

interface FrameRecorder {
  begin(): void;
  /** The gaps since `begin`, in ms, oldest first. */
  end(): number[];
}

/** Puts `window.benchFrames` in the page, once. */
export function installFrameRecorder(browser: WebdriverIO.Browser): Promise<unknown> {
  return browser.execute(() => {
    const w = window as unknown as { benchFrames?: FrameRecorder };
    if (w.benchFrames) return;
    let gaps: number[] = [];
    let last = 0;
    let running = false;
    const tick = (now: number) => {
      if (!running) return;
      if (last !== 0) gaps.push(now - last);
      last = now;
      requestAnimationFrame(tick);
    };
    w.benchFrames = {
      begin() {
        gaps = [];
        last = performance.now();
        if (!running) {
          running = true;
          requestAnimationFrame(tick);
        }
      },
      end() {
        running = false;
        // The gap still open counts too: a frame that has not come yet is being held.
        gaps.push(performance.now() - last);
        return gaps;
      },
    };
  });
}

/**
 * Waits until no host call has been in flight nor answered for `quietMs`, then one frame more;
 * after 30 s it gives up, so that a page that never goes quiet is reported rather than waited on.
 */
export async function quietHost(browser: WebdriverIO.Browser, quietMs = 300): Promise<void> {
  const quiet = await browser.executeAsync((quietFor: number, done: (quiet: boolean) => void) => {
    const activity = (window as unknown as { benchHost: { inFlight: number; last: number } }).benchHost;
    const began = performance.now();
    const check = () => {
      if (activity.inFlight === 0 && performance.now() - activity.last >= quietFor) requestAnimationFrame(() => done(true));
      else if (performance.now() - began > 30_000) done(false);
      else setTimeout(check, 50);
    };
    check();
  }, quietMs);
  if (!quiet) console.log('the host did not go quiet within 30 s');
}

export const median = (values: readonly number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length === 0 ? 0 : sorted.length % 2 === 1 ? sorted[mid]! : (sorted[mid - 1]! + sorted[mid]!) / 2;
};
