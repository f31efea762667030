// The sign-in client's popup navigator on the desktop: the identity provider's pages open in
// the system browser, and the redirect comes back through the host's loopback listener.
import type { INavigator, IWindow, NavigateParams, NavigateResponse } from 'oidc-client-ts';
import { invoke, listen } from '../host';
import { LOOPBACK_PORT } from './config';

export interface LoopbackNavigatorDeps {
  openExternalUrl(url: string): Promise<void>;
  /** Resolves to the port in use. */
  startLoopbackServer(port: number): Promise<number>;
  /** The callback receives the full address the browser requested; resolves to the unsubscribe. */
  onLoopbackUrl(callback: (url: string) => void): Promise<() => void>;
  cancelLoopbackServer(port: number): Promise<void>;
}

export const desktopLoopbackDeps: LoopbackNavigatorDeps = {
  async openExternalUrl(url) {
    await invoke('plugin:opener|open_url', { url });
  },
  startLoopbackServer: (port) => invoke<number>('plugin:oauth|start', { config: { ports: [port] } }),
  onLoopbackUrl: (callback) => listen<string>('oauth://url', (event) => callback(event.payload)),
  async cancelLoopbackServer(port) {
    await invoke('plugin:oauth|cancel', { port });
  },
};

export class LoopbackNavigator implements INavigator {
  constructor(private readonly deps: LoopbackNavigatorDeps) {}

  prepare(): Promise<IWindow> {
    const deps = this.deps;
    return Promise.resolve({
      async navigate(params: NavigateParams): Promise<NavigateResponse> {
        const port = await deps.startLoopbackServer(LOOPBACK_PORT);
        let unsubscribe: (() => void) | undefined;
        try {
          // The listener only reports the redirect itself; the first one settles the wait,
          // which has no time limit (the user may take long in the browser).
          let settle: (url: string) => void = () => undefined;
          const address = new Promise<string>((resolve) => (settle = resolve));
          unsubscribe = await deps.onLoopbackUrl((url) => settle(url));
          await deps.openExternalUrl(params.url);
          return { url: await address };
        } finally {
          unsubscribe?.();
          await deps.cancelLoopbackServer(port).catch(() => undefined);
        }
      },
      close() {},
    });
  }

  callback(): Promise<void> {
    return Promise.reject(new Error('LoopbackNavigator.callback() is unreachable in the desktop loopback flow'));
  }
}
