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

// A stamp of the stored form: 13 digits, a colon, 6 digits, a colon and a non-empty actor.
const kWellFormedStamp = `${'[0-9]'.repeat(13)}:${'[0-9]'.repeat(6)}:?*`;
const kWellFormed = /^[0-9]{13}:[0-9]{6}:.+$/s;

// The contexts already built, for writes that must go out without waiting a turn.
const built = new WeakMap<DatabaseAdapter, ClockContext>();

async function buildClockContext(adapter: DatabaseAdapter): Promise<ClockContext> {
  const actorId = await ensureDeviceId(adapter);
  const hlcGenerator = createHlcGenerator(actorId);
  // The plain maximum is quick; only when it is malformed are the stamps matched one by one. One
  // malformed stored stamp must not stop every later local write: it is skipped.
  const [top] = await adapter.select('SELECT MAX(hlc) AS max_hlc FROM field_version');
  let highest = top?.max_hlc ?? null;
  if (highest !== null && !kWellFormed.test(String(highest))) {
    const rows = await adapter.select(
      'SELECT MAX(CASE WHEN hlc GLOB ? THEN hlc END) AS max_hlc, ' +
        'COALESCE(SUM(CASE WHEN hlc GLOB ? THEN 0 ELSE 1 END), 0) AS malformed FROM field_version',
      [kWellFormedStamp, kWellFormedStamp],
    );
    highest = rows[0]?.max_hlc ?? null;
    console.warn(`clock context: skipped ${Number(rows[0]?.malformed ?? 0)} malformed stored stamp(s)`);
  }
  // Stamps pulled from other devices count too: the next local stamp follows them all.
  if (highest !== null) hlcGenerator.receive(String(highest));
  // So do the rows set aside at a pull: tried again later, they store their stamps as they came.
  const [setAside] = await adapter.select(
    'SELECT MAX(CASE WHEN hlc GLOB ? THEN hlc END) AS max_hlc FROM ' +
      "(SELECT json_extract(payload, '$.hlc') AS hlc FROM _skipped_pull_rows WHERE json_valid(payload))",
    [kWellFormedStamp],
  );
  if (setAside?.max_hlc !== null && setAside?.max_hlc !== undefined) hlcGenerator.receive(String(setAside.max_hlc));
  const context = { hlcGenerator, actorId };
  built.set(adapter, context);
  return context;
}

/** One context per adapter for the life of the page; a failed build is tried again next time. */
export const getClockContext: (adapter: DatabaseAdapter) => Promise<ClockContext> = oncePerAdapter(buildClockContext);

/** The adapter's context once `getClockContext` has built it, else null. */
export function builtClockContext(adapter: DatabaseAdapter): ClockContext | null {
  return built.get(adapter) ?? null;
}
