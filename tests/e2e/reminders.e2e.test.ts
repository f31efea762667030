// Reminders in the real program on a private session bus with python3-dbusmock's notification
// daemon and a StatusNotifier watcher: a toast while the window is hidden, its action reaching the
// page, and "quit" from the tray menu ending the program with status 0.
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';

// The program runs through a wrapper that records its exit status, which the driver hides.
const scratch = mkdtempSync(join(tmpdir(), 'quorvane-reminders-e2e-'));
const statusFile = join(scratch, 'status');
const wrapper = join(scratch, 'quorvane');
const realProgram = process.env.QUORVANE_PROGRAM ?? resolve(import.meta.dirname, '../../build/bin/quorvane-e2e');
writeFileSync(wrapper, `#!/bin/sh\n"${realProgram}" "$@"\necho $? > "${statusFile}"\n`);
chmodSync(wrapper, 0o755);
process.env.QUORVANE_PROGRAM = wrapper;
const { callHost, mainWindowViewable, programSession, waitFor } = await import('./harness');
const { clickTrayItem, gdbus, invokeAction, closeToTray, notificationBus, notifyCalls, trayMenu } = await import('./notificationBus');

const labels = { open: 'Open', quit: 'Quit & <b>leave</b>', tooltip: 'Reminders' };

notificationBus();
afterAll(() => {
  rmSync(scratch, { recursive: true, force: true });
});

const session = programSession();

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
    await closeToTray(session.x.display);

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
      // The click on the toast itself reads as its title (plain text), the button as Open.
      actions: ['default', 'Call Sara & <b>Ali</b>', 'open', 'Open', 'snooze_tomorrow', 'Tomorrow'],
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

    // A handled toast is gone from the screen: the next one is opened from its button.
    const nextAt = Date.now() + 1500;
    const next = { ...toast, id: toast.id + 1, atMs: nextAt, expiresAtMs: nextAt + 600000, fingerprint: 'f2' };
    expect(await callHost(browser, 'reminders_schedule', { items: [next], openLabel: 'Open' })).toEqual({ ok: null });
    await waitFor(() => (notifyCalls().length > 1 ? true : undefined), 'the second notification');
    invokeAction(2, 'open');
    await waitFor(() => mainWindowViewable(session.x.display) || undefined, 'the window to come forward');

    const menu = await waitFor(() => trayMenu(), 'the tray menu on the bus');
    expect([...menu.items.keys()]).toEqual(['Open', labels.quit]);
    // The tray shows the program's own icon: its name in a theme folder holding the window's PNGs.
    const itemProperty = (name: string) =>
      /<'([^']*)'>/.exec(
        gdbus(
          '--dest',
          menu.owner,
          '--object-path',
          '/org/ayatana/NotificationItem/reminders',
          '--method',
          'org.freedesktop.DBus.Properties.Get',
          'org.kde.StatusNotifierItem',
          name,
        ),
      )?.[1];
    const iconName = itemProperty('IconName');
    const themePath = itemProperty('IconThemePath');
    expect(iconName).toBe('quorvane-reminders');
    for (const size of [16, 32, 256]) {
      const icon = readFileSync(join(themePath!, 'hicolor', `${size}x${size}`, 'apps', `${iconName}.png`));
      expect(icon.equals(readFileSync(resolve(import.meta.dirname, `../../src/icons/quorvane-${size}.png`)))).toBe(true);
    }
    try {
      clickTrayItem(menu, menu.items.get(labels.quit));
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
