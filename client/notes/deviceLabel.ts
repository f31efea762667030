// The name of this device as note blocks carry it, asked of the host once per
// page life.
import { invoke } from '../host';

export const DEVICE_LABEL_COMMAND = 'device_label';

let memo: Promise<string | null> | null = null;

async function lookUp(): Promise<string | null> {
  try {
    const answer = await invoke<unknown>(DEVICE_LABEL_COMMAND);
    return typeof answer === 'string' ? answer : null;
  } catch {
    // No host, or a failed call: the blocks are saved without a label.
    return null;
  }
}

/** The host's label for this device, or null; every caller shares the first lookup. */
export function getDeviceLabel(): Promise<string | null> {
  memo ??= lookUp();
  return memo;
}

/** Forgets the lookup, as a page load does; for tests. */
export function resetDeviceLabelForTests(): void {
  memo = null;
}
