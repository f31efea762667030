// Reminders in the real program on a private session bus with python3-dbusmock's notification
// daemon and a StatusNotifier watcher: a toast while the window is hidden, its action reaching the
// page, and "quit" from the tray menu ending the program with status 0.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

// The program runs through a wrapper that records its exit status, which the driver hides.
const scratch = mkdtempSync(join(tmpdir(), 'quorvane-reminders-e2e-'));
const statusFile = join(scratch, 'status');
const wrapper = join(scratch, 'quorvane');
const realProgram = process.env.QUORVANE_PROGRAM ?? resolve(import.meta.dirname, '../../build/bin/quorvane-e2e');
writeFileSync(wrapper, `#!/bin/sh\n"${realProgram}" "$@"\necho $? > "${statusFile}"\n`);
chmodSync(wrapper, 0o755);
process.env.QUORVANE_PROGRAM = wrapper;
const { callHost, mainWindowViewable, programSession, waitFor } = await import('./harness');

const python = '/usr/bin/python3';
const kNotifications = 'org.freedesktop.Notifications';
const kWatcher = 'org.kde.StatusNotifierWatcher';
const labels = { open: 'Open', quit: 'Quit & <b>leave</b>', tooltip: 'Reminders' };

let bus: ChildProcess | undefined;
const services: ChildProcess[] = [];
let address = '';

function gdbus(...args: string[]): string {
  return execFileSync('gdbus', ['call', '--session', ...args], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'ignore'],
  });
}

function mockCall(dest: string, path: string, method: string, ...args: string[]): string {
  return gdbus('--dest', dest, '--object-path', path, '--method', `org.freedesktop.DBus.Mock.${method}`, ...args);
}

async function startMock(name: string, args: string[]): Promise<void> {
  const child = spawn(python, ['-m', 'dbusmock', ...args], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: 'ignore',
  });
  services.push(child);
  await waitFor(() => {
    try {
      return (
        gdbus(
          '--dest',
          'org.freedesktop.DBus',
          '--object-path',
          '/org/freedesktop/DBus',
          '--method',
          'org.freedesktop.DBus.NameHasOwner',
          name,
        ).includes('true') || undefined
      );
    } catch {
      return undefined;
    }
  }, `${name} on the bus`);
}

beforeAll(async () => {
  bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  address = await new Promise<string>((done) => createInterface({ input: bus!.stdout! }).once('line', done));
  process.env.DBUS_SESSION_BUS_ADDRESS = address;
  await startMock(kNotifications, [
    '--template',
    'notification_daemon',
    '--parameters',
    JSON.stringify({ capabilities: 'body body-markup actions' }),
  ]);
  await startMock(kWatcher, [kWatcher, '/StatusNotifierWatcher', kWatcher]);
  mockCall(kWatcher, '/StatusNotifierWatcher', 'AddMethod', kWatcher, 'RegisterStatusNotifierItem', 's', '', '');
  mockCall(kWatcher, '/StatusNotifierWatcher', 'AddMethod', kWatcher, 'RegisterStatusNotifierHost', 's', '', '');
  mockCall(
    kWatcher,
    '/StatusNotifierWatcher',
    'AddProperties',
    kWatcher,
    "{'IsStatusNotifierHostRegistered': <true>, 'ProtocolVersion': <0>, 'RegisteredStatusNotifierItems': <@as []>}",
  );
}, 60_000);

afterAll(() => {
  for (const child of services) child.kill('SIGKILL');
  bus?.kill('SIGKILL');
  rmSync(scratch, { recursive: true, force: true });
});

const session = programSession();

interface Notify {
  summary: string;
  body: string;
  actions: string[];
}

function notifyCalls(): Notify[] {
  const text = mockCall(kNotifications, '/org/freedesktop/Notifications', 'GetMethodCalls', 'Notify');
  // Each call: (time, [<'app'>, <uint32 id>, <'icon'>, <'summary'>, <'body'>, <['actions']>, <{hints}>, <timeout>])
  const calls: Notify[] = [];
  for (const m of text.matchAll(/\[<'[^']*'>, <uint32 \d+>, <'[^']*'>, <'((?:[^'\\]|\\.)*)'>, <'((?:[^'\\]|\\.)*)'>, <\[([^\]]*)\]>/g)) {
    calls.push({ summary: m[1]!, body: m[2]!, actions: [...m[3]!.matchAll(/'((?:[^'\\]|\\.)*)'/g)].map((a) => a[1]!) });
  }
  return calls;
}

function invokeAction(id: number, action: string): void {
  mockCall(
    kNotifications,
    '/org/freedesktop/Notifications',
    'EmitSignal',
    kNotifications,
    'ActionInvoked',
    'us',
    `[<uint32 ${id}>, <'${action}'>]`,
  );
}

/** The program's tray menu on the bus: its owner and the menu item ids by label. */
function trayMenu(): { owner: string; items: Map<string, number> } | undefined {
  const names = gdbus(
    '--dest',
    'org.freedesktop.DBus',
    '--object-path',
    '/org/freedesktop/DBus',
    '--method',
    'org.freedesktop.DBus.ListNames',
  );
  for (const [owner] of names.matchAll(/:1\.\d+/g)) {
    try {
      const layout = gdbus(
        '--dest',
        owner,
        '--object-path',
        '/org/ayatana/NotificationItem/reminders/Menu',
        '--method',
        'com.canonical.dbusmenu.GetLayout',
        '0',
        'int32 -1',
        '@as []',
      );
      const items = new Map<string, number>();
      for (const m of layout.matchAll(/\((\d+), \{[^}]*'label': <'((?:[^'\\]|\\.)*)'>/g)) items.set(m[2]!, Number(m[1]));
      if (items.size > 0) return { owner, items };
    } catch {
      // not the program
    }
  }
  return undefined;
}

/** Asks the window titled "Quorvane" to close, as a window manager's close button does. */
function requestClose(display: string): void {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
  const id = /^\s*(0x[0-9a-f]+) "Quorvane":/m.exec(tree)?.[1];
  if (!id) throw new Error('no window titled Quorvane');
  const script = `
import ctypes, sys
x = ctypes.CDLL('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('l', ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [('xclient', ClientMessage), ('pad', ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
window = int(sys.argv[1], 16)
e = Event()
e.xclient.type = 33
e.xclient.window = window
e.xclient.message_type = x.XInternAtom(d, b'WM_PROTOCOLS', 0)
e.xclient.format = 32
e.xclient.l[0] = x.XInternAtom(d, b'WM_DELETE_WINDOW', 0)
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x.XSendEvent(d, window, 0, 0, ctypes.byref(e))
x.XFlush(d)
`;
  execFileSync(python, ['-c', script, id], { env: { ...process.env, DISPLAY: display } });
}

describe('background reminders', () => {
  it('notify while the window is hidden, hand their action to the page and quit from the tray with 0', async () => {
    const { browser } = await session.start({ args: ['--reminder-tick-ms=200'] });
    await (await browser.$('#app-ready')).waitForExist({ timeout: 30_000 });
    await browser.execute(() => {
      const seen: { event: string; payload: unknown }[] = [];
      (window as unknown as { __qvEvents: typeof seen }).__qvEvents = seen;
      const marker = window.__QUORVANE_HOST__!;
      const dispatch = marker.dispatch;
      marker.dispatch = (event: string, payload: unknown) => {
        seen.push({ event, payload });
        dispatch?.(event, payload);
      };
    });
    expect(await callHost(browser, 'reminders_set_enabled', { on: true, labels })).toEqual({ ok: null });
    await callHost(browser, 'plugin:event|listen', { event: 'reminders://action', target: { kind: 'Any' }, handler: 1 });

    // Closed with background reminders on: hidden, still running.
    requestClose(session.x.display);
    await waitFor(() => !mainWindowViewable(session.x.display) || undefined, 'the window to hide');

    const at = Date.now() + 1500;
    const toast = {
      id: Math.floor(at / 60000),
      atMs: at,
      expiresAtMs: at + 600000,
      title: 'Call Sara & <b>Ali</b>',
      body: 'Today 09:00',
      lines: [],
      entries: [{ taskId: 't1', key: new Date(at).toISOString() }],
      fingerprint: 'f1',
      snoozeActions: [{ actionId: 'snooze_tomorrow', label: 'Tomorrow', until: '2025-02-20T07:30:00.000Z' }],
    };
    expect(await callHost(browser, 'reminders_schedule', { items: [toast], openLabel: 'Open' })).toEqual({ ok: null });
    const [shown] = await waitFor(() => (notifyCalls().length > 0 ? notifyCalls() : undefined), 'the notification');
    expect(Date.now()).toBeGreaterThanOrEqual(at);
    expect(shown).toEqual({
      summary: 'Call Sara &amp; &lt;b&gt;Ali&lt;/b&gt;',
      body: 'Today 09:00',
      actions: ['default', 'default', 'open', 'Open', 'snooze_tomorrow', 'Tomorrow'],
    });
    expect(mainWindowViewable(session.x.display)).toBe(false);
    expect((await callHost(browser, 'reminders_list', { state: 'TRIGGERED' })) as { ok: unknown[] }).toEqual({ ok: [toast] });

    invokeAction(1, 'snooze_tomorrow');
    const events = () => browser.execute(() => (window as unknown as { __qvEvents: { event: string; payload: unknown }[] }).__qvEvents);
    const [action] = await waitFor(async () => {
      const seen = (await events()).filter((e) => e.event === 'reminders://action');
      return seen.length > 0 ? seen : undefined;
    }, 'the action event');
    expect(action!.payload).toEqual({ actionId: 'snooze_tomorrow', entries: toast.entries, until: '2025-02-20T07:30:00.000Z' });
    expect(mainWindowViewable(session.x.display)).toBe(false);

    invokeAction(1, 'open');
    await waitFor(() => mainWindowViewable(session.x.display) || undefined, 'the window to come forward');

    const menu = await waitFor(() => trayMenu(), 'the tray menu on the bus');
    expect([...menu.items.keys()]).toEqual(['Open', labels.quit]);
    try {
      gdbus(
        '--dest',
        menu.owner,
        '--object-path',
        '/org/ayatana/NotificationItem/reminders/Menu',
        '--method',
        'com.canonical.dbusmenu.Event',
        String(menu.items.get(labels.quit)),
        'clicked',
        '<0>',
        '0',
      );
    } catch {
      // The program may end before its menu answers the click; the exit status below tells.
    }
    const status = await waitFor(
      () => (existsSync(statusFile) ? readFileSync(statusFile, 'utf8').trim() : undefined),
      'the program to exit',
    );
    expect(status).toBe('0');
  }, 120_000);
});
