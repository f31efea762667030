// The sign-in client's popup navigator on the desktop: the identity provider's pages open in
// the system browser, and the redirect comes back through the host's loopback listener.
import type { INavigator, IWindow, NavigateParams, NavigateResponse } from 'oidc-client-ts';
import { reportFailure } from '../data/reportFailure';
import { invoke, listen } from '../host';
import { LOOPBACK_PORT } from './config';

export interface LoopbackNavigatorDeps {
  openExternalUrl(url: string): Promise<void>;
  /** Resolves to the port in use; `state` is the waiting request's, so another answer is told it is none. */
  startLoopbackServer(port: number, state: string | null): Promise<number>;
  /** The callback receives the full address the browser requested; resolves to the unsubscribe. */
  onLoopbackUrl(callback: (url: string) => void): Promise<() => void>;
  cancelLoopbackServer(port: number): Promise<void>;
}

export const desktopLoopbackDeps: LoopbackNavigatorDeps = {
  async openExternalUrl(url) {
    await invoke('plugin:opener|open_url', { url });
  },
  startLoopbackServer: (port, state) =>
    invoke<number>('plugin:oauth|start', { config: { ports: [port], ...(state !== null ? { state } : {}) } }),
  onLoopbackUrl: (callback) => listen<string>('oauth://url', (event) => callback(event.payload)),
  async cancelLoopbackServer(port) {
    await invoke('plugin:oauth|cancel', { port });
  },
};

/** How long a sign-in waits for the browser's answer before it gives up. */
export const SIGN_IN_WAIT_MS = 10 * 60_000;

/** Why a sign-in through the browser ended without an answer the client could use. */
export type SignInStop = 'port-in-use' | 'timed-out' | 'superseded';

export class SignInStopped extends Error {
  override readonly name = 'SignInStopped';
  constructor(
    readonly stop: SignInStop,
    message: string,
    options?: { cause?: unknown },
  ) {
    super(message, options);
  }
}

// The host's refusal when another program holds the port (see the loopback listener).
function isPortInUse(error: unknown): boolean {
  const text = error instanceof Error ? error.message : String(error);
  return /\bport \d+ is in use\b/.test(text);
}

function stateOf(address: string): string | null {
  try {
    return new URL(address).searchParams.get('state');
  } catch {
    return null;
  }
}

/** What a loopback answer that is not the waiting attempt's was, for the log: never its address. */
function foreignKind(address: string, expected: string | null): string {
  const state = stateOf(address);
  if (expected === null) return 'an answer while no state was expected';
  return state === null ? 'an answer without a state' : 'an answer with another state';
}

export class LoopbackNavigator implements INavigator {
  // The sign-in that waits for the browser, if any: a new one ends it first.
  private waiting: { end: (reason: SignInStopped) => void; ended: Promise<void> } | null = null;

  constructor(
    private readonly deps: LoopbackNavigatorDeps,
    private readonly waitMs: number = SIGN_IN_WAIT_MS,
  ) {}

  prepare(): Promise<IWindow> {
    return Promise.resolve({
      navigate: (params: NavigateParams) => this.navigate(params),
      close() {},
    });
  }

  private async navigate(params: NavigateParams): Promise<NavigateResponse> {
    const { deps } = this;
    const earlier = this.waiting;
    if (earlier) {
      earlier.end(new SignInStopped('superseded', 'a new sign-in replaced this one'));
      await earlier.ended;
    }
    let markEnded: () => void = () => undefined;
    const ended = new Promise<void>((resolve) => (markEnded = resolve));
    let settle: (url: string) => void = () => undefined;
    let reject: (error: SignInStopped) => void = () => undefined;
    const answer = new Promise<string>((resolve, rejectAnswer) => {
      settle = resolve;
      reject = rejectAnswer;
    });
    // Awaited below; a stop that comes before that must not count as unhandled.
    answer.catch(() => undefined);
    // Set by `fail`, which runs while this awaits: the check below must not read it as null.
    let stopped = null as SignInStopped | null;
    const fail = (error: SignInStopped): void => {
      stopped ??= error;
      reject(error);
    };
    const mine = { end: fail, ended };
    this.waiting = mine;
    let port: number | undefined;
    let unsubscribe: (() => void) | undefined;
    let timer: ReturnType<typeof setTimeout> | undefined;
    try {
      try {
        port = await deps.startLoopbackServer(LOOPBACK_PORT, stateOf(params.url));
      } catch (error) {
        if (isPortInUse(error)) {
          throw new SignInStopped('port-in-use', `port ${LOOPBACK_PORT} is in use`, { cause: error });
        }
        throw error;
      }
      // Only the answer to this sign-in's own request is taken: another one (an older tab's, or
      // any local program's or web page's) would sign in with a request the user did not make,
      // or end the user's wait for nothing. It is passed over and the wait goes on.
      const expected = stateOf(params.url);
      unsubscribe = await deps.onLoopbackUrl((url) => {
        if (expected !== null && stateOf(url) === expected) settle(url);
        else reportFailure('sign-in: passed over a loopback answer of no waiting sign-in', foreignKind(url, expected));
      });
      timer = setTimeout(
        () => fail(new SignInStopped('timed-out', `no answer from the browser within ${this.waitMs} ms`)),
        this.waitMs,
      );
      // Ended by a newer sign-in before the browser was opened: open none.
      if (stopped !== null) throw stopped;
      const answered = answer.then(() => undefined);
      // Only raced: the answer's failure reaches the caller through `answer`.
      answered.catch(() => undefined);
      await Promise.race([deps.openExternalUrl(params.url), answered]);
      return { url: await answer };
    } finally {
      clearTimeout(timer);
      unsubscribe?.();
      // The sign-in's own outcome stands; a listener that would not stop ends with the program.
      if (port !== undefined) await deps.cancelLoopbackServer(port).catch(() => undefined);
      if (this.waiting === mine) this.waiting = null;
      markEnded();
    }
  }

  callback(): Promise<void> {
    return Promise.reject(new Error('LoopbackNavigator.callback() is unreachable in the desktop loopback flow'));
  }
}
