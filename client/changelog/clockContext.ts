// The clock every local write takes first: this device's id as actor, and a
// generator that continues after the highest stamp already stored here.
import type { DatabaseAdapter } from '../data/adapter';
import { createHlcGenerator, type HlcGenerator } from '../data/clock';
import { oncePerAdapter } from '../data/oncePerAdapter';
import { ensureDeviceId } from './device';

export interface ClockContext {
  readonly hlcGenerator: HlcGenerator;
  /** The local device id. */
  readonly actorId: string;
}

async function buildClockContext(adapter: DatabaseAdapter): Promise<ClockContext> {
  const actorId = await ensureDeviceId(adapter);
  const hlcGenerator = createHlcGenerator(actorId);
  const rows = await adapter.select('SELECT MAX(hlc) AS max_hlc FROM field_version');
  const highest = rows[0]?.max_hlc ?? null;
  // Stamps pulled from other devices count too: the next local stamp follows them all.
  if (highest !== null) hlcGenerator.receive(String(highest));
  return { hlcGenerator, actorId };
}

/** One context per adapter for the life of the page; a failed build is tried again next time. */
export const getClockContext: (adapter: DatabaseAdapter) => Promise<ClockContext> = oncePerAdapter(buildClockContext);
