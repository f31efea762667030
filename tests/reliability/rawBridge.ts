// A bare client of quorvane-bridge that writes request lines byte for byte, so tests can
// send what the page's own client never would: broken JSON, invalid UTF-8, NUL bytes.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

export const bridgePath = process.env.QUORVANE_BRIDGE ?? resolve(import.meta.dirname, '../../build/bin/quorvane-bridge');

export interface RawAnswer {
  readonly id: unknown;
  readonly ok?: unknown;
  readonly err?: unknown;
}

export class RawBridge {
  readonly dataDir: string;
  private readonly child: ChildProcessWithoutNullStreams;
  private readonly lines: string[] = [];
  private waiter: (() => void) | undefined;
  private exit: { code: number | null; signal: NodeJS.Signals | null } | undefined;

  constructor(dataDir?: string) {
    this.dataDir = dataDir ?? mkdtempSync(join(tmpdir(), 'quorvane-raw-'));
    this.child = spawn(bridgePath, ['--data-dir', this.dataDir], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.child.stderr.resume();
    this.child.on('exit', (code, signal) => {
      this.exit = { code, signal };
      this.waiter?.();
    });
    createInterface({ input: this.child.stdout, crlfDelay: Infinity }).on('line', (line) => {
      this.lines.push(line);
      this.waiter?.();
    });
  }

  /** How the process ended, or undefined while it runs. */
  get exited(): { code: number | null; signal: NodeJS.Signals | null } | undefined {
    return this.exit;
  }

  /** Writes one request line (a newline is added) and waits for the next answer line. */
  async send(line: string | Buffer, timeoutMs = 10_000): Promise<RawAnswer> {
    const bytes = Buffer.concat([typeof line === 'string' ? Buffer.from(line) : line, Buffer.from('\n')]);
    this.child.stdin.write(bytes);
    return this.next(timeoutMs);
  }

  /** The next answer line; rejects when the process ends or nothing comes in time. */
  async next(timeoutMs = 10_000): Promise<RawAnswer> {
    const deadline = Date.now() + timeoutMs;
    while (this.lines.length === 0) {
      if (this.exit) throw new Error(`quorvane-bridge ended (${this.exit.code ?? this.exit.signal})`);
      const left = deadline - Date.now();
      if (left <= 0) throw new Error('quorvane-bridge gave no answer in time');
      await new Promise<void>((done) => {
        const timer = setTimeout(done, left);
        this.waiter = () => {
          clearTimeout(timer);
          done();
        };
      });
      this.waiter = undefined;
    }
    return JSON.parse(this.lines.shift() as string) as RawAnswer;
  }

  /** Answer lines that arrived without a request waiting for them. */
  get unread(): number {
    return this.lines.length;
  }

  /** A well-formed call; resolves with `ok`, rejects with the host's text. */
  async call(id: number, cmd: string, args: unknown): Promise<unknown> {
    const answer = await this.send(JSON.stringify({ id, cmd, args }));
    if (answer.id !== id) throw new Error(`answer for id ${String(answer.id)}, expected ${id}`);
    if ('err' in answer) throw new Error(String(answer.err));
    return answer.ok;
  }

  async close(options: { keepData?: boolean } = {}): Promise<void> {
    if (!this.exit) {
      const ended = new Promise((done) => this.child.once('exit', done));
      this.child.stdin.end();
      await ended;
    }
    if (!options.keepData) rmSync(this.dataDir, { recursive: true, force: true });
  }
}
