import { afterAll, describe, expect, it } from 'vitest';
import { startBridgeHost } from '../test-support/bridge';
import { callText, invoke, setHostTransport } from './index';

describe('the text of a call', () => {
  it.each([
    {
      name: 'a lone high surrogate at the end of a cut text',
      value: ('x'.repeat(119) + '😀').slice(0, 120),
      sent: `${'x'.repeat(119)}\ufffd`,
    },
    { name: 'a lone low surrogate', value: 'a\udc00b', sent: 'a\ufffdb' },
    { name: 'a pair stays as it is', value: 'a😀b', sent: 'a😀b' },
    { name: 'an escaped backslash before u is text, not an escape', value: '\\ud83d', sent: '\\ud83d' },
    { name: 'a backslash right before a lone surrogate', value: '\\\ud83d', sent: '\\\ufffd' },
  ])('$name', ({ value, sent }) => {
    const text = callText('sqlite_select', { sql: 'SELECT ? AS v', params: [value] });
    expect((JSON.parse(text) as { args: { params: string[] } }).args.params[0]).toBe(sent);
  });

  it('writes a lone surrogate in a key as U+FFFD too', () => {
    expect(callText('x', { ['k\ud800']: 1 })).toBe('{"cmd":"x","args":{"k\\ufffd":1}}');
  });
});

describe('the host reading a lone surrogate', () => {
  const host = startBridgeHost();
  afterAll(async () => {
    setHostTransport(null);
    await host.close();
  });

  it('answers a call whose text was cut inside a pair, with U+FFFD in its place', async () => {
    setHostTransport(host);
    // Sent as JSON.stringify writes it, lone surrogate escape and all.
    const cut = ('x'.repeat(119) + '😀').slice(0, 120);
    await expect(invoke('sqlite_select', { sql: 'SELECT ? AS v, ? AS w', params: [cut, 'a\udc00'] })).resolves.toEqual([
      { v: `${'x'.repeat(119)}\ufffd`, w: 'a\ufffd' },
    ]);
  });
});
