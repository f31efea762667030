// Starts the real program under a private Xvfb and WebKitWebDriver, one fresh set of XDG folders
// per test, and tears it all down again, also after a failure.
import { spawn, execFileSync, type ChildProcess } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, expect } from 'vitest';
import { Key, remote, type ChainablePromiseElement } from 'webdriverio';

export const repoRoot = resolve(import.meta.dirname, '../..');
// The test build: the program with the automation flag honoured.
export const programPath = process.env.QUORVANE_PROGRAM ?? join(repoRoot, 'build/bin/quorvane-e2e');
// The program a user runs, which no WebDriver session can drive.
export const userProgramPath = join(repoRoot, 'build/bin/quorvane');
export const screenshotDir = join(repoRoot, 'test-output/e2e');

/** The per-user folders the program reads from the environment. */
export interface DataDirs {
  root: string;
  XDG_DATA_HOME: string;
  XDG_RUNTIME_DIR: string;
  XDG_CONFIG_HOME: string;
}

export function makeDataDirs(): DataDirs {
  const root = mkdtempSync(join(tmpdir(), 'quorvane-e2e-'));
  const dirs = {
    root,
    XDG_DATA_HOME: join(root, 'data'),
    XDG_RUNTIME_DIR: join(root, 'runtime'),
    XDG_CONFIG_HOME: join(root, 'config'),
  };
  for (const dir of [dirs.XDG_DATA_HOME, dirs.XDG_RUNTIME_DIR, dirs.XDG_CONFIG_HOME]) mkdirSync(dir);
  chmodSync(dirs.XDG_RUNTIME_DIR, 0o700);
  return dirs;
}

export function removeDataDirs(dirs: DataDirs): void {
  // The web process may still be flushing its storage for a moment after the session ends.
  rmSync(dirs.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/**
 * Polls `check` until it holds; the deadline only stops a broken run from hanging, and is long
 * because CI often runs on a machine that is busy with other work. Null counts as not yet: the
 * driver hands back a page's undefined as null.
 */
export async function waitFor<T>(check: () => Promise<T | undefined | null> | T | undefined | null, what: string, ms = 60_000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value !== undefined && value !== null && value !== false) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

/** Waits until `read` gives `expected` (compared as JSON); at the deadline fails showing what it last read. */
export async function waitForEqual<T>(read: () => Promise<T> | T, expected: T, what: string, ms = 60_000): Promise<void> {
  let last: T | undefined;
  const wanted = JSON.stringify(expected);
  await waitFor(
    async () => {
      last = await read();
      return JSON.stringify(last) === wanted || undefined;
    },
    what,
    ms,
  ).catch(() => expect(last, what).toEqual(expected));
}

/** What the focused element holds: its value or text, caret and identity, to see a key land. */
function focusState(browser: WebdriverIO.Browser): Promise<string> {
  return browser.execute(() => {
    const focused = document.activeElement as (HTMLElement & { value?: unknown; selectionStart?: number | null }) | null;
    if (!focused) return '';
    const value = typeof focused.value === 'string' ? focused.value : (focused.textContent ?? '');
    const caret = typeof focused.selectionStart === 'number' ? focused.selectionStart : null;
    return JSON.stringify([focused.tagName, focused.id, focused.className, value, caret, focused.getAttribute('aria-valuetext')]);
  });
}

/**
 * Types `text` into the focused element one key per call ("\n" as Enter), and waits after each
 * key until the element has changed: a list of keys sent at once is pressed down before any is
 * released, and a busy web view drops some of them.
 */
export async function typeText(browser: WebdriverIO.Browser, text: string): Promise<void> {
  for (const char of text) await pressKeyThatLands(browser, char === '\n' ? 'Enter' : char);
}

/**
 * Presses one key and waits until the focused element has changed (its value, caret or
 * identity). A loaded web view now and then holds a lone key back until the next key comes
 * (a modifier alone does not release it), so a key without effect after this long is followed by
 * Pause, which no field acts on; one still without effect then was lost and is pressed once more.
 */
export async function pressKeyThatLands(browser: WebdriverIO.Browser, key: string): Promise<void> {
  const before = await focusState(browser);
  const changed = async () => ((await focusState(browser)) !== before ? true : undefined);
  const landed = () => waitFor(changed, `the key ${JSON.stringify(key)} to land`, kKeyLostAfterMs).catch(() => false);
  await browser.keys(key);
  if (await landed()) return;
  console.warn(`the key ${JSON.stringify(key)} had no effect in ${kKeyLostAfterMs / 1000} s: Pause pressed after it`);
  await browser.keys(Key.Pause);
  if (await landed()) return;
  console.warn(`the key ${JSON.stringify(key)} still had no effect: pressed again`);
  await browser.keys(key);
  await waitFor(changed, `the key ${JSON.stringify(key)} to land`).catch(async (error: unknown) => {
    // Where the key went: the focused element, as it was before the key and as it is now.
    throw new Error(`${String(error)}; focused before ${before}, now ${await focusState(browser)}`);
  });
}

const kKeyLostAfterMs = 20_000;

/** Focuses `element` by a click and types `text` into it one key per call. */
export async function typeInto(browser: WebdriverIO.Browser, element: ChainablePromiseElement, text: string): Promise<void> {
  await element.click();
  await waitFor(async () => (await element.isFocused()) || undefined, 'the box to take the focus');
  await typeText(browser, text);
}

/** Presses one key, or one chord given as a list (['Control', 'a']); the caller waits for its effect. */
export async function pressKey(browser: WebdriverIO.Browser, key: string | string[]): Promise<void> {
  await browser.keys(key);
}

/**
 * Waits for the undo notice and puts the pointer on its Undo, until the page shows it under the
 * pointer: the notice stays while the pointer is on it, so the checks a test makes before pressing
 * Undo cannot outlast its five seconds on a busy machine.
 */
export async function holdUndoNotice(browser: WebdriverIO.Browser): Promise<ChainablePromiseElement> {
  const undo = await browser.$('.undo-toast-action');
  await undo.waitForDisplayed({ timeout: 30_000 });
  await undo.moveTo();
  await waitFor(
    () => browser.execute(() => document.querySelector('.undo-toast-action')?.matches(':hover') || undefined),
    'the pointer on the undo notice',
  );
  return undo;
}

export function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolvePort(port));
    });
  });
}

function stop(child: ChildProcess | undefined): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(timer);
      done();
    });
    child.kill('SIGTERM');
  });
}

/** A private X server on a display number nobody uses. */
export class XServer {
  private constructor(
    readonly display: string,
    private readonly child: ChildProcess,
  ) {}

  static async start(): Promise<XServer> {
    for (let n = 90 + (process.pid % 50); n < 400; n++) {
      if (existsSync(`/tmp/.X${n}-lock`) || existsSync(`/tmp/.X11-unix/X${n}`)) continue;
      const child = spawn('Xvfb', [`:${n}`, '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
      const exited = new Promise<boolean>((r) => child.once('exit', () => r(true)));
      const ready = await Promise.race([
        waitFor(() => existsSync(`/tmp/.X11-unix/X${n}`) || undefined, 'Xvfb', 10_000).then(() => false),
        exited,
      ]).catch(() => true);
      if (!ready) return new XServer(`:${n}`, child);
      await stop(child);
    }
    throw new Error('no free X display');
  }

  async stop(): Promise<void> {
    await stop(this.child);
  }
}

/** The environment of the program (and of the driver that starts it). */
export function programEnv(display: string, dirs: DataDirs): NodeJS.ProcessEnv {
  return {
    ...process.env,
    DISPLAY: display,
    XDG_DATA_HOME: dirs.XDG_DATA_HOME,
    XDG_RUNTIME_DIR: dirs.XDG_RUNTIME_DIR,
    XDG_CONFIG_HOME: dirs.XDG_CONFIG_HOME,
    WAYLAND_DISPLAY: '',
    NO_AT_BRIDGE: '1',
    LIBGL_ALWAYS_SOFTWARE: '1',
    WEBKIT_DISABLE_DMABUF_RENDERER: '1',
  };
}

export interface Program {
  browser: WebdriverIO.Browser;
  dirs: DataDirs;
  display: string;
  env: NodeJS.ProcessEnv;
}

interface Running extends Program {
  driver: ChildProcess;
}

export interface StartOptions {
  args?: string[];
  dirs?: DataDirs;
  /**
   * Gives the program a session bus of its own whose Secret Service is an unlocked gnome-keyring,
   * kept in the data folders so that a restart on the same folders finds what was stored.
   */
  keyring?: boolean;
  /** Another program than the test build (the user's program, which no session can drive). */
  binary?: string;
  /** Gives up on the session after this long instead of the driver's own time limit. */
  sessionTimeoutMs?: number;
  /**
   * The first start on a computer asks whether reminders show here. By default the start answers
   * "Not now" so that the question covers nothing a test looks at; "keep" leaves it to the test.
   */
  reminderQuestion?: 'notNow' | 'keep';
}

/**
 * Waits until the page knows this computer's reminder answer and answers "Not now" when it asks.
 * A page that never gets there (a database that fails, say) is left as it is.
 */
export async function settleReminderQuestion(browser: WebdriverIO.Browser): Promise<void> {
  const state = () =>
    browser.execute(() => document.querySelector('#app-ready')?.getAttribute('data-reminders') ?? 'loading').catch(() => 'loading');
  const settled = await waitFor(async () => ((await state()) === 'loading' ? undefined : state()), 'the reminder answer', 60_000).catch(
    () => null,
  );
  if (settled !== 'ask') return;
  // A script click: the driver clicks only what is drawn.
  await browser.execute(() => {
    const button = document.querySelector<HTMLButtonElement>('.question-actions button');
    button?.click();
  });
  await waitFor(async () => ((await state()) === 'no' ? true : undefined), 'the stored "Not now"', 60_000);
}

const withKeyring = join(repoRoot, 'tests/support/with-keyring.sh');

/** Starts the program through WebKitWebDriver with "--automation" plus `args`. */
export async function startProgram(display: string, options: StartOptions = {}): Promise<Program> {
  const dirs = options.dirs ?? makeDataDirs();
  const env = programEnv(display, dirs);
  const port = await freePort();
  const driverArgs = [`--port=${port}`, '--host=127.0.0.1'];
  const driver = options.keyring
    ? spawn(withKeyring, ['WebKitWebDriver', ...driverArgs], {
        env: { ...env, QUORVANE_KEYRING_KEEP_HOME: '1', HOME: dirs.root },
        stdio: ['ignore', 'ignore', 'pipe'],
      })
    : spawn('WebKitWebDriver', driverArgs, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let driverLog = '';
  driver.stderr?.on('data', (chunk: Buffer) => (driverLog += chunk.toString()));
  try {
    await waitFor(async () => {
      const reply = await fetch(`http://127.0.0.1:${port}/status`).catch(() => undefined);
      return reply?.ok || undefined;
    }, 'WebKitWebDriver');
    const browser = await remote({
      hostname: '127.0.0.1',
      port,
      logLevel: 'error',
      ...(options.sessionTimeoutMs === undefined ? {} : { connectionRetryCount: 0, connectionRetryTimeout: options.sessionTimeoutMs }),
      capabilities: {
        'webkitgtk:browserOptions': { binary: options.binary ?? programPath, args: ['--automation', ...(options.args ?? [])] },
      } as WebdriverIO.Capabilities,
    });
    const running: Running = { browser, dirs, display, env, driver };
    // A hidden start keeps the question: "Not now" turns background reminders off, and a program started hidden
    // and never seen then ends.
    const hidden = (options.args ?? []).includes('--hidden');
    // The desktop size the screenshots are judged at; phone cases set their own size afterwards.
    if (!hidden) await sizeToDesktop(browser);
    if (options.reminderQuestion !== 'keep' && !hidden) await settleReminderQuestion(browser);
    return running;
  } catch (error) {
    await stop(driver);
    throw new Error(`${String(error)}\n${driverLog}`, { cause: error });
  }
}

export const kDesktopWindow = { width: 1280, height: 800 } as const;

/** Sizes the window to the desktop size and waits until the page has taken the new width. */
export async function sizeToDesktop(browser: WebdriverIO.Browser): Promise<void> {
  await browser.setWindowSize(kDesktopWindow.width, kDesktopWindow.height);
  await waitFor(
    async () => (await browser.execute(() => window.innerWidth).catch(() => 0)) > kDesktopWindow.width - 80 || undefined,
    'the desktop-sized window',
  );
}

/** Ends the session (closing the program) and the driver; tolerates a connection dropped on the way. */
export async function stopProgram(program: Program, options: { keepData?: boolean } = {}): Promise<void> {
  const { driver } = program as Running;
  await program.browser.deleteSession().catch(() => undefined);
  await stop(driver);
  await endProgramProcesses(program.dirs);
  if (!options.keepData) removeDataDirs(program.dirs);
}

// The program and its web processes outlive the driver for a moment. A restart must not find the
// old instance still holding the single-instance lock, and its folders must not be written while
// they are removed: wait for the program's own processes, then end the session daemons
// (D-Bus, accessibility bus) that it started with the same folders.
const kProgramProcesses = new Set(['quorvane', 'WebKitWebProces', 'WebKitNetworkPr']);

/** The processes that run with the program's data folders: the program, its web processes, the driver, their daemons. */
export function processesUsing(dirs: DataDirs): { pid: number; name: string }[] {
  const marker = `XDG_DATA_HOME=${dirs.XDG_DATA_HOME}\0`;
  const found: { pid: number; name: string }[] = [];
  for (const entry of readdirSync('/proc')) {
    const pid = Number(entry);
    if (!Number.isInteger(pid) || pid === process.pid) continue;
    try {
      if (!`${readFileSync(`/proc/${pid}/environ`, 'latin1')}\0`.includes(marker)) continue;
      found.push({ pid, name: readFileSync(`/proc/${pid}/comm`, 'utf8').trim() });
    } catch {
      // gone already, or not ours to read
    }
  }
  return found;
}

/** Waits until the program has ended by itself (a close or a quit), before its session is stopped. */
export async function waitForProgramExit(dirs: DataDirs): Promise<void> {
  await waitFor(() => !processesUsing(dirs).some((p) => p.name.startsWith('quorvane')) || undefined, 'the program to end by itself');
}

export async function endProgramProcesses(dirs: DataDirs): Promise<void> {
  const programGone = () => !processesUsing(dirs).some((p) => kProgramProcesses.has(p.name)) || undefined;
  await waitFor(programGone, 'the program to exit', 15_000).catch(() => undefined);
  for (const { pid } of processesUsing(dirs)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // ended meanwhile
    }
  }
  await waitFor(() => processesUsing(dirs).length === 0 || undefined, 'the session processes to end', 5_000).catch(() => undefined);
}

/** Scrolls the screen shown to its top: the window, the shell's main column and the open dialog's body. */
export async function scrollScreenToTop(browser: WebdriverIO.Browser): Promise<void> {
  await browser.execute(() => {
    window.scrollTo(0, 0);
    for (const box of document.querySelectorAll('.shell-main, [role="dialog"], .task-form-body, .nl-pane, .notes-editor-pane'))
      box.scrollTop = 0;
  });
}

/**
 * Saves a PNG of the page, named after the test, into test-output/e2e/. With `fromTop` the screen
 * is first scrolled to its top, so that its title and its first card are in the picture.
 */
export async function saveScreenshot(program: Program, testName: string, options: { fromTop?: boolean } = {}): Promise<void> {
  mkdirSync(screenshotDir, { recursive: true });
  const file = join(screenshotDir, `${testName.replace(/[^A-Za-z0-9._-]+/g, '_')}.png`);
  if (options.fromTop) await scrollScreenToTop(program.browser).catch(() => undefined);
  // The web view's screenshot waits for the next paint, which a page at rest never makes:
  // keep it painting (an invisible outline toggled) for a moment while the picture is taken.
  await program.browser
    .execute(() => {
      const root = document.documentElement;
      let n = 0;
      const timer = setInterval(() => {
        root.style.outline = n++ % 2 === 0 ? '1px solid transparent' : '';
        if (n > 60) {
          clearInterval(timer);
          root.style.outline = '';
        }
      }, 50);
    })
    .catch(() => undefined);
  await program.browser.saveScreenshot(file).catch(() => undefined);
}

/** One X server for a test file and at most one running program per test. */
export interface ProgramSession {
  /** The file's X server; there from `beforeAll` on. */
  readonly x: XServer;
  /** Starts the program; the session stops it (after a screenshot) when the test ends. */
  start(options?: StartOptions): Promise<Program>;
  /** Stops the running program within a test, e.g. before starting it again on the same data. */
  stop(options?: { keepData?: boolean }): Promise<void>;
}

/** Registers the hooks of a test file: its X server, and after each test a screenshot named after it and the stop. */
export function programSession(): ProgramSession {
  let x: XServer | undefined;
  let program: Program | undefined;
  // Data a test kept for a restart; removed at the end of the test should the restart not happen.
  let keptDirs: DataDirs | undefined;

  beforeAll(async () => {
    x = await XServer.start();
  });

  afterAll(async () => {
    await x?.stop();
  });

  afterEach(async (context) => {
    const last = program;
    const kept = keptDirs;
    program = undefined;
    keptDirs = undefined;
    try {
      if (last) await saveScreenshot(last, context.task.name);
    } finally {
      if (last) await stopProgram(last);
      if (kept) removeDataDirs(kept);
    }
  });

  return {
    get x() {
      if (!x) throw new Error('the X server starts in beforeAll');
      return x;
    },
    async start(options = {}) {
      if (program) throw new Error('the program is already running; stop it first');
      program = await startProgram(this.x.display, options);
      return program;
    },
    async stop(options = {}) {
      const last = program;
      program = undefined;
      if (!last) return;
      if (options.keepData) keptDirs = last.dirs;
      await stopProgram(last, options);
    },
  };
}

/** The page reads its language once at start: saves Persian as the boot choice, reloads and waits for right-to-left. */
export async function reloadInPersian(browser: WebdriverIO.Browser): Promise<void> {
  await browser.execute(() => {
    localStorage.setItem('qv-settings-boot', 'fa');
    location.reload();
  });
  await waitFor(async () => (await browser.execute(() => document.documentElement.dir)) === 'rtl' || undefined, 'a right-to-left page');
}

/** Calls a host command the way the page's host module does; resolves to the parsed reply. */
export async function callHost(browser: WebdriverIO.Browser, cmd: string, args: unknown = {}): Promise<unknown> {
  const reply = await browser.execute(
    (c: string, a: unknown) =>
      (window as unknown as { __QUORVANE_HOST__: { invoke(t: string): Promise<unknown> } }).__QUORVANE_HOST__.invoke(
        JSON.stringify({ cmd: c, args: a }),
      ),
    cmd,
    args,
  );
  // Every reply also carries the host's own time for the call; the callers compare the answer.
  const { ms, ...answer } = JSON.parse(String(reply)) as { ms?: unknown };
  if (typeof ms !== 'number' || !(ms >= 0)) throw new Error(`a host reply without its time: ${String(reply)}`);
  return answer;
}

/** True when a window titled "Quorvane" is mapped and viewable on `display`. */
export function mainWindowViewable(display: string): boolean {
  const env = { ...process.env, DISPLAY: display };
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { env, encoding: 'utf8' });
  const ids = [...tree.matchAll(/^\s*(0x[0-9a-f]+) "Quorvane":/gm)].map((m) => m[1]!);
  return ids.some((id) => /Map State: IsViewable/.test(execFileSync('xwininfo', ['-id', id], { env, encoding: 'utf8' })));
}

/** The sizes of the icons the main window carries (from _NET_WM_ICON), smallest first. */
export function mainWindowIconSizes(display: string): number[] {
  const env = { ...process.env, DISPLAY: display };
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { env, encoding: 'utf8' });
  const sizes = new Set<number>();
  for (const [, id] of tree.matchAll(/^\s*(0x[0-9a-f]+) "Quorvane":/gm)) {
    const icon = execFileSync('xprop', ['-id', id!, '_NET_WM_ICON'], { env, encoding: 'utf8' });
    for (const [, size] of icon.matchAll(/Icon \((\d+) x \d+\)/g)) sizes.add(Number(size));
  }
  return [...sizes].sort((a, b) => a - b);
}

/** Runs the program binary directly (no driver); resolves with its exit status and error output. */
export function runProgramDirectly(
  env: NodeJS.ProcessEnv,
  args: string[],
  ms = 60_000,
): Promise<{ status: number | null; stderr: string; child: ChildProcess }> {
  const child = spawn(programPath, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr?.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
  return new Promise((done) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), ms);
    child.once('exit', (status) => {
      clearTimeout(timer);
      done({ status, stderr, child });
    });
  });
}

/** Starts the program binary directly and leaves it running. */
export { stop as stopProcess };

/**
 * Presses `press` until `opened` shows: a press the page's redraw took from under the pointer is
 * pressed again, as a user would.
 */
export async function pressUntilShown(browser: WebdriverIO.Browser, press: string, opened: string): Promise<void> {
  await waitFor(async () => {
    if (await (await browser.$(opened)).isDisplayed()) return true;
    const button = await browser.$(press);
    if (await button.isExisting()) await button.click();
    return undefined;
  }, `${opened} after pressing ${press}`);
}

/** A host command's `ok` answer; a refused command throws its error text. */
export async function hostCall(browser: WebdriverIO.Browser, cmd: string, args: unknown = {}): Promise<unknown> {
  const reply = (await callHost(browser, cmd, args)) as { ok?: unknown; err?: string };
  if (reply.err !== undefined) throw new Error(reply.err);
  return reply.ok;
}

/** Rows of a `sqlite_select` through the host; a refused statement throws its error text. */
export async function selectRows(browser: WebdriverIO.Browser, sql: string, params: unknown[] = []): Promise<Record<string, unknown>[]> {
  return ((await hostCall(browser, 'sqlite_select', { sql, params })) as Record<string, unknown>[] | undefined) ?? [];
}

/** Waits until the page's reminder engine reports `state` (`data-reminders` on the ready marker). */
export async function waitForReminders(browser: WebdriverIO.Browser, state: string): Promise<void> {
  await (await browser.$(`#app-ready[data-reminders="${state}"]`)).waitForExist({ timeout: 60_000 });
}

export async function waitForDatabase(browser: WebdriverIO.Browser): Promise<void> {
  await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 30_000 });
}

/** Starts the program with its database ready, in Persian through the saved boot choice and a reload. */
export async function startInLanguage(session: ProgramSession, language: 'en' | 'fa', dirs = makeDataDirs()): Promise<Program> {
  const program = await session.start({ dirs });
  await waitForDatabase(program.browser);
  if (language === 'fa' && (await program.browser.execute(() => document.documentElement.lang)) !== 'fa') {
    await program.browser.execute(() => {
      localStorage.setItem('qv-settings-boot', 'fa');
      location.reload();
    });
    await waitFor(
      async () => (await program.browser.execute(() => document.documentElement.dir)) === 'rtl' || undefined,
      'a right-to-left page',
    );
    await waitForDatabase(program.browser);
  }
  return program;
}
