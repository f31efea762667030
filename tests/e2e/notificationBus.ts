// A private session bus for the real program with python3-dbusmock's notification daemon and a
// StatusNotifier watcher, and the ways a test reads and drives them.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { createInterface } from 'node:readline';
import { afterAll, beforeAll } from 'vitest';
import { mainWindowViewable, waitFor } from './harness';

const python = '/usr/bin/python3';
const kNotifications = 'org.freedesktop.Notifications';
const kWatcher = 'org.kde.StatusNotifierWatcher';

let bus: ChildProcess | undefined;
const services: ChildProcess[] = [];
let address = '';

export function gdbus(...args: string[]): string {
  return execFileSync('gdbus', ['call', '--session', ...args], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'ignore'],
  });
}

function mockCall(dest: string, path: string, method: string, ...args: string[]): string {
  return gdbus('--dest', dest, '--object-path', path, '--method', `org.freedesktop.DBus.Mock.${method}`, ...args);
}

async function startMock(name: string, args: string[]): Promise<ChildProcess> {
  const child = spawn(python, ['-m', 'dbusmock', ...args], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: 'ignore',
  });
  services.push(child);
  await waitFor(() => hasOwner(name) || undefined, `${name} on the bus`);
  return child;
}

let daemon: ChildProcess | undefined;

function hasOwner(name: string): boolean {
  try {
    return gdbus(
      '--dest',
      'org.freedesktop.DBus',
      '--object-path',
      '/org/freedesktop/DBus',
      '--method',
      'org.freedesktop.DBus.NameHasOwner',
      name,
    ).includes('true');
  } catch {
    return false;
  }
}

/** The notification daemon on the file's bus, as a desktop's notification server. */
export async function startNotificationDaemon(): Promise<void> {
  if (daemon) return;
  daemon = await startMock(kNotifications, [
    '--template',
    'notification_daemon',
    '--parameters',
    JSON.stringify({ capabilities: 'body body-markup actions' }),
  ]);
}

/** Takes the notification daemon off the bus: a desktop without a notification server. */
export async function stopNotificationDaemon(): Promise<void> {
  daemon?.kill('SIGKILL');
  daemon = undefined;
  await waitFor(() => !hasOwner(kNotifications) || undefined, `${kNotifications} to leave the bus`);
}

/**
 * Registers the file's hooks: the bus with a StatusNotifier watcher and, unless `daemon` is false,
 * the notification daemon, up before the first test.
 */
export function notificationBus(options: { daemon?: boolean } = {}): void {
  beforeAll(async () => {
    bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
    address = await new Promise<string>((done) => createInterface({ input: bus!.stdout! }).once('line', done));
    process.env.DBUS_SESSION_BUS_ADDRESS = address;
    if (options.daemon !== false) await startNotificationDaemon();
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
  });
}

export interface Notify {
  summary: string;
  body: string;
  actions: string[];
}

// A text as gdbus prints it: in single quotes, or in double quotes when it holds a single one.
const kQuoted = String.raw`'(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*"`;
const kEscapes: Record<string, string> = { a: '\x07', b: '\b', f: '\f', n: '\n', r: '\r', t: '\t', v: '\v' };

/** The text of a quoted gdbus string: its escapes (\u200c for a zero-width non-joiner, \n, \') undone. */
export function gdbusText(quoted: string): string {
  return quoted
    .slice(1, -1)
    .replace(/\\(u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|.)/g, (_, code: string) =>
      code.length > 1 ? String.fromCodePoint(parseInt(code.slice(1), 16)) : (kEscapes[code] ?? code),
    );
}

export function notifyCalls(): Notify[] {
  const text = mockCall(kNotifications, '/org/freedesktop/Notifications', 'GetMethodCalls', 'Notify');
  // Each call: (time, [<'app'>, <uint32 id>, <'icon'>, <'summary'>, <'body'>, <['actions']>, <{hints}>, <timeout>])
  const call = new RegExp(
    String.raw`\[<(?:${kQuoted})>, <uint32 \d+>, <(?:${kQuoted})>, <(${kQuoted})>, <(${kQuoted})>, <(@as )?\[((?:${kQuoted}|, )*)\]>`,
    'g',
  );
  const calls: Notify[] = [];
  for (const m of text.matchAll(call)) {
    calls.push({
      summary: gdbusText(m[1]!),
      body: gdbusText(m[2]!),
      actions: [...m[4]!.matchAll(new RegExp(kQuoted, 'g'))].map((a) => gdbusText(a[0])),
    });
  }
  return calls;
}

export function invokeAction(id: number, action: string): void {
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
export interface TrayMenu {
  owner: string;
  items: Map<string, number>;
}

export function trayMenu(): TrayMenu | undefined {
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

/** Clicks the tray menu's item `item`, as the user does. */
export function clickTrayItem(menu: TrayMenu, item: number | undefined): void {
  if (item === undefined) throw new Error('no such item in the tray menu');
  gdbus(
    '--dest',
    menu.owner,
    '--object-path',
    '/org/ayatana/NotificationItem/reminders/Menu',
    '--method',
    'com.canonical.dbusmenu.Event',
    String(item),
    'clicked',
    '<0>',
    '0',
  );
}

/** Closes the window with reminders on and waits until it hides (the program stays in the tray). */
export async function closeToTray(display: string): Promise<void> {
  requestClose(display);
  await waitFor(() => !mainWindowViewable(display) || undefined, 'the window to hide');
}

/** Asks the window titled "Quorvane" to close, as a window manager's close button does. */
export function requestClose(display: string): void {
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
# A round trip, not a flush: a client that ends right after writing can have its last request
# dropped by the server along with the connection.
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XSync(d, 0)
`;
  execFileSync(python, ['-c', script, id], { env: { ...process.env, DISPLAY: display } });
}
