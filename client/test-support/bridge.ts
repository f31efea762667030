// Runs the real host command table (quorvane-bridge) for the page's tests:
// one JSON request per line in, one answer per line out.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { dispatchHostEvent, HostRejection, readReply, setHostTransport, type HostArgs, type HostTransport } from '../host';

export const bridgePath = process.env.QUORVANE_BRIDGE ?? resolve(import.meta.dirname, '../../build/bin/quorvane-bridge');

/** Runs a command in a session bus of its own with an unlocked gnome-keyring as its Secret Service. */
export const withKeyringPath = resolve(import.meta.dirname, '../../tests/support/with-keyring.sh');

export interface BridgeOptions {
  /** The credential commands reach a keyring of this bridge's own (else the caller's session bus). */
  keyring?: boolean;
  /** Extra environment of the bridge process, e.g. a session bus address with no service on it. */
  env?: NodeJS.ProcessEnv;
}

interface Pending {
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

export class BridgeHost implements HostTransport {
  readonly dataDir: string;
  private readonly child: ChildProcessWithoutNullStreams;
  private readonly pending = new Map<number, Pending>();
  private nextId = 1;
  private exited = false;

  /** Starts a host over a fresh data folder (or the given one, to reopen a database). */
  constructor(dataDir?: string, options: BridgeOptions = {}) {
    this.dataDir = dataDir ?? mkdtempSync(join(tmpdir(), 'quorvane-test-'));
    const command = [bridgePath, '--data-dir', this.dataDir];
    const env = { ...process.env, ...options.env };
    this.child = options.keyring
      ? spawn(withKeyringPath, command, { stdio: ['pipe', 'pipe', 'pipe'], env })
      : spawn(command[0]!, command.slice(1), { stdio: ['pipe', 'pipe', 'pipe'], env });
    this.child.stderr.on('data', (chunk: Buffer) => process.stderr.write(chunk));
    this.child.on('exit', () => {
      this.exited = true;
      for (const waiter of this.pending.values()) waiter.reject('quorvane-bridge exited');
      this.pending.clear();
    });
    createInterface({ input: this.child.stdout }).on('line', (line) => this.onLine(line));
  }

  private onLine(line: string): void {
    const message = JSON.parse(line) as {
      id?: number;
      ok?: unknown;
      err?: string;
      code?: string;
      event?: string;
      payload?: unknown;
    };
    if (message.event !== undefined) {
      dispatchHostEvent(message.event, message.payload);
      return;
    }
    const waiter = message.id === undefined ? undefined : this.pending.get(message.id);
    if (!waiter || message.id === undefined) return;
    this.pending.delete(message.id);
    // The web view's reply with an id in front: read the same way.
    try {
      waiter.resolve('err' in message ? readReply(message) : (message.ok ?? null));
    } catch (reason: unknown) {
      waiter.reject(reason);
    }
  }

  call(command: string, args: HostArgs): Promise<unknown> {
    // A call still in flight when a test closes the host is refused like a host failure,
    // not written to a closed pipe (which throws outside every test).
    if (this.exited || this.child.stdin.writableEnded)
      return Promise.reject(new HostRejection('quorvane-bridge exited', 'unavailable'));
    const id = this.nextId++;
    return new Promise((resolvePromise, rejectPromise) => {
      this.pending.set(id, { resolve: resolvePromise, reject: rejectPromise });
      this.child.stdin.write(`${JSON.stringify({ id, cmd: command, args })}\n`);
    });
  }

  /** Stops the process; keeps the data folder when asked, to start another host on it. */
  async close(options: { keepData?: boolean } = {}): Promise<void> {
    if (!this.exited) {
      const done = new Promise((r) => this.child.once('exit', r));
      this.child.stdin.end();
      await done;
    }
    if (!options.keepData) rmSync(this.dataDir, { recursive: true, force: true });
  }
}

/** Starts a bridge and makes it the page's host for the calling test file. */
export function startBridgeHost(dataDir?: string, options: BridgeOptions = {}): BridgeHost {
  const host = new BridgeHost(dataDir, options);
  setHostTransport(host);
  return host;
}
