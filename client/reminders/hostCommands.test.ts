// The host's reminder commands and events through quorvane-bridge: the same case table the
// host's own suite runs, then a toast that comes due, is shown and is acted on.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { listen } from '../host';
import { startBridgeHost, type BridgeHost } from '../test-support/bridge';

interface Call {
  cmd: string;
  args: Record<string, unknown>;
  ok?: unknown;
  okText?: string;
  err?: string;
}

const fixture = JSON.parse(readFileSync(resolve(import.meta.dirname, '../../tests/fixtures/reminders/commands.json'), 'utf8')) as {
  cases: { name: string; calls: Call[] }[];
};

const hosts: BridgeHost[] = [];
afterEach(async () => {
  for (const host of hosts.splice(0)) await host.close();
});

function start(): BridgeHost {
  const host = startBridgeHost();
  hosts.push(host);
  return host;
}

describe('the host reminder commands', () => {
  it.each(fixture.cases.map((c) => [c.name, c] as const))('%s', async (_name, c) => {
    const host = start();
    for (const call of c.calls) {
      const outcome = await host.call(call.cmd, call.args).then(
        (value) => ({ value }),
        // The host's text, unchanged, is what the rejection reads as.
        (reason: unknown) => ({ reason: String(reason) }),
      );
      if (call.err !== undefined) {
        expect(outcome).toEqual({ reason: call.err });
        continue;
      }
      expect(outcome).toHaveProperty('value');
      const value = (outcome as { value: unknown }).value;
      if ('ok' in call) expect(value).toEqual(call.ok);
      if (call.okText !== undefined) expect(JSON.stringify(value)).toBe(call.okText);
    }
  });
});

/** Listens to `event`; resolves, once listening, to the promise of its next payload. */
async function nextEvent<T>(event: string): Promise<{ next: Promise<T> }> {
  let resolvePayload: (payload: T) => void = () => undefined;
  const next = new Promise<T>((r) => (resolvePayload = r));
  await listen<T>(event, ({ payload }) => resolvePayload(payload));
  return { next };
}

describe('a toast that comes due', () => {
  it('is shown with its buttons, listed as delivered, and its action reaches the page', async () => {
    const host = start();
    const now = Date.now();
    const toast = {
      id: Math.floor(now / 60000),
      atMs: now - 1,
      expiresAtMs: now + 600000,
      title: 'Call Sara',
      body: 'Today 09:00',
      lines: [],
      entries: [{ taskId: 't1', key: new Date(now).toISOString() }],
      fingerprint: 'f1',
      snoozeActions: [
        { actionId: 'snooze_tomorrow', label: 'Tomorrow', until: '2025-02-20T07:30:00.000Z' },
        { actionId: 'pick_time', label: 'Pick a time', until: null },
      ],
    };
    const shown = await nextEvent<{ id: number; title: string; text: string; buttons: { actionId: string; label: string }[] }>(
      'bridge://notification',
    );
    await host.call('reminders_schedule', { items: [toast], openLabel: 'باز کن' });

    const notification = await shown.next;
    expect(notification).toMatchObject({ id: toast.id, title: 'Call Sara', text: 'Today 09:00' });
    expect(notification.buttons).toEqual([
      { actionId: 'open', label: 'باز کن' },
      { actionId: 'snooze_tomorrow', label: 'Tomorrow' },
      { actionId: 'pick_time', label: 'Pick a time' },
    ]);
    expect(await host.call('reminders_list', { state: 'SCHEDULED' })).toEqual([]);
    expect(await host.call('reminders_list', { state: 'TRIGGERED' })).toEqual([toast]);

    const action = await nextEvent<unknown>('reminders://action');
    await host.call('bridge:notification_action', { id: toast.id, actionId: 'snooze_tomorrow' });
    expect(await action.next).toEqual({
      actionId: 'snooze_tomorrow',
      entries: toast.entries,
      until: '2025-02-20T07:30:00.000Z',
    });
  });
});
