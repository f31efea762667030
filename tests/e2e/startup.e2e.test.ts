import { describe, expect, it } from 'vitest';
import { writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import {
  callHost,
  endProgramProcesses,
  mainWindowIconSizes,
  mainWindowViewable,
  makeDataDirs,
  programEnv,
  programSession,
  removeDataDirs,
  runProgramDirectly,
  startProgram,
  userProgramPath,
  waitFor,
} from './harness';

const session = programSession();

describe('the program in its web view', () => {
  it('starts, shows its window and loads the page from the embedded files', async () => {
    const { browser } = await session.start();
    await (await browser.$('#app-ready')).waitForExist({ timeout: 30_000 });
    expect(await browser.getUrl()).toBe('quorvane://localhost/index.html');
    expect(await browser.execute(() => window.isSecureContext)).toBe(true);
    expect(await browser.execute(() => typeof window.__QUORVANE_HOST__)).toBe('object');
    expect(await waitFor(() => mainWindowViewable(session.x.display) || undefined, 'the window')).toBe(true);
    expect(await browser.getTitle()).toBe('Quorvane');
    // GTK hands the window manager the sizes it picks from the ones it was given.
    expect(mainWindowIconSizes(session.x.display)).toEqual(expect.arrayContaining([16, 128]));
  });

  it('rejects a call of an unknown command with its name', async () => {
    const program = await session.start();
    await (await program.browser.$('#app-ready')).waitForExist({ timeout: 30_000 });
    expect(await callHost(program.browser, 'no_such_command')).toEqual({ err: 'Command no_such_command not found', code: 'not_found' });
    expect(await callHost(program.browser, 'SQLITE_SELECT', { sql: 'SELECT 1', params: [] })).toEqual({
      err: 'Command SQLITE_SELECT not found',
      code: 'not_found',
    });
  });

  it('answers a host command from the page with the real database', async () => {
    const program = await session.start();
    await (await program.browser.$('#app-ready')).waitForExist({ timeout: 30_000 });
    expect(await callHost(program.browser, 'sqlite_select', { sql: "SELECT 'ä€' AS v", params: [] })).toEqual({
      ok: [{ v: 'ä€' }],
    });
  });

  it('keeps the page on its own origin', async () => {
    const requests: string[] = [];
    const server = createServer((request, response) => {
      requests.push(request.url ?? '');
      response.end('<p id="elsewhere">elsewhere</p>');
    });
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
    const { port } = server.address() as AddressInfo;
    try {
      const { browser } = await session.start();
      await (await browser.$('#app-ready')).waitForExist({ timeout: 30_000 });
      // An inner frame: a refused top-level navigation would leave the driver waiting for it.
      await browser.execute((url: string) => {
        const frame = document.createElement('iframe');
        frame.src = url;
        document.body.append(frame);
      }, `http://127.0.0.1:${port}/elsewhere`);
      // Settle time for a request that would go out; nothing is measured.
      await new Promise((r) => setTimeout(r, 1500));
      expect(requests).toEqual([]);
      expect(await browser.getUrl()).toBe('quorvane://localhost/index.html');
    } finally {
      server.close();
    }
  });

  it('starts hidden with --hidden and a second launch brings the window forward and exits 0', async () => {
    const program = await session.start({ args: ['--hidden'] });
    const { browser } = program;
    await (await browser.$('#app-ready')).waitForExist({ timeout: 30_000 });
    expect(mainWindowViewable(session.x.display)).toBe(false);
    expect(await browser.execute(() => document.visibilityState)).toBe('hidden');

    // Its own "--hidden" changes nothing: the running window comes forward.
    const second = await runProgramDirectly(program.env, ['--hidden']);
    expect(second.status).toBe(0);
    expect(await waitFor(() => mainWindowViewable(session.x.display) || undefined, 'the window')).toBe(true);
    await waitFor(async () => (await browser.execute(() => document.visibilityState)) === 'visible' || undefined, 'a visible page');
  });

  it('keeps web storage across a restart', async () => {
    const dirs = makeDataDirs();
    let program = await session.start({ dirs });
    await (await program.browser.$('#app-ready')).waitForExist({ timeout: 30_000 });
    await program.browser.execute(() => localStorage.setItem('qv-e2e-probe', 'kept'));
    await session.stop({ keepData: true });

    program = await session.start({ dirs });
    await (await program.browser.$('#app-ready')).waitForExist({ timeout: 30_000 });
    expect(await program.browser.execute(() => localStorage.getItem('qv-e2e-probe'))).toBe('kept');
  });
});

describe('the program a user runs', () => {
  it('starts when a WebDriver launches it, but no session can drive it', async () => {
    const dirs = makeDataDirs();
    try {
      // The test build is driven within a few seconds; the user's program never answers.
      await expect(startProgram(session.x.display, { binary: userProgramPath, dirs, sessionTimeoutMs: 15_000 })).rejects.toThrow();
      expect(mainWindowViewable(session.x.display)).toBe(true);
    } finally {
      await endProgramProcesses(dirs);
      removeDataDirs(dirs);
    }
  }, 60_000);
});

describe('the program started directly', () => {
  it('ends with 101 and shows no window when the database folder cannot be created', async () => {
    const dirs = makeDataDirs();
    try {
      const blocked = join(dirs.root, 'blocked');
      writeFileSync(blocked, 'x');
      const env = { ...programEnv(session.x.display, dirs), XDG_DATA_HOME: blocked };
      const result = await runProgramDirectly(env, []);
      expect(result.status).toBe(101);
      expect(result.stderr).toMatch(/^Failed to setup app: error encountered during setup hook: .*com\.quorvane\.desktop/m);
      expect(mainWindowViewable(session.x.display)).toBe(false);
    } finally {
      removeDataDirs(dirs);
    }
  });
});
