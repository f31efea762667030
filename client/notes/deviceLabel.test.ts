import { hostname } from 'node:os';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { HostRejection, setHostTransport, type HostArgs } from '../host';
import { BridgeHost } from '../test-support/bridge';
import { getDeviceLabel, resetDeviceLabelForTests } from './deviceLabel';

// A host that counts its calls and answers after the test lets it.
function countingHost(answer: () => Promise<unknown>): { calls: string[] } {
  const calls: string[] = [];
  setHostTransport({
    call: (command: string, _args: HostArgs) => {
      calls.push(command);
      return answer();
    },
  });
  return { calls };
}

beforeEach(() => resetDeviceLabelForTests());
afterEach(() => setHostTransport(null));

describe('getDeviceLabel', () => {
  it('asks the real host for the computer name', async () => {
    const host = new BridgeHost();
    setHostTransport(host);
    try {
      const label = await getDeviceLabel();
      const expected = hostname().trim();
      expect(label).toBe(expected === '' ? null : expected);
    } finally {
      await host.close();
    }
  });

  it('shares one lookup between saves that start while it is pending', async () => {
    let release: (value: unknown) => void = () => undefined;
    const host = countingHost(() => new Promise((resolve) => (release = resolve)));
    const first = getDeviceLabel();
    const second = getDeviceLabel();
    release('Desk');
    expect(await Promise.all([first, second, getDeviceLabel()])).toEqual(['Desk', 'Desk', 'Desk']);
    expect(host.calls).toEqual(['device_label']);
  });

  it.each<[string, () => Promise<unknown>]>([
    ['a rejected call', () => Promise.reject(new HostRejection('host not ready', 'unavailable'))],
    ['a null answer', () => Promise.resolve(null)],
  ])('answers null after %s and does not ask again', async (_name, answer) => {
    const host = countingHost(answer);
    expect(await getDeviceLabel()).toBeNull();
    expect(await getDeviceLabel()).toBeNull();
    expect(host.calls).toEqual(['device_label']);
  });

  it('answers null on a page without a host', async () => {
    expect(await getDeviceLabel()).toBeNull();
  });
});
