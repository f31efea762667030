// What this device has shown as toasts in the last days, by entry key. The host forgets its shown
// list when it starts, so without this a toast shown before a restart would come again, or be held
// as missed. It lives in web storage: it is this device's alone, never synchronised, and the
// database schema stays as it is.
import { REMINDER_CONFIG } from './reminderEngine';

export const SHOWN_REMINDERS_KEY = 'qv-reminders-shown';

const kDayMs = 86_400_000;
const kMinuteMs = 60_000;

export interface ShownReminderRecord {
  /** The entry keys shown in the last 7 days. */
  read(now: number): ReadonlySet<string>;
  /** Records the entry keys not yet recorded as shown at now, and drops those past 7 days. */
  note(entryKeys: Iterable<string>, now: number): void;
}

// Reaching web storage itself can throw (storage disabled): every use is guarded.
function webStorage(): Storage | undefined {
  try {
    return typeof window === 'undefined' ? undefined : window.localStorage;
  } catch {
    return undefined;
  }
}

function parse(text: string | null): Map<string, number> {
  const shown = new Map<string, number>();
  if (text === null) return shown;
  try {
    const value: unknown = JSON.parse(text);
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return shown;
    for (const [key, at] of Object.entries(value as Record<string, unknown>)) {
      if (typeof at === 'number' && Number.isFinite(at)) shown.set(key, at);
    }
  } catch {
    // A damaged record is an empty one.
  }
  return shown;
}

/** The record in the page's web storage; a storage that cannot be read or written records nothing. */
export function createShownReminderRecord(storage: () => Storage | undefined = webStorage): ShownReminderRecord {
  // An entry of a digest can be due up to its window after the toast showed; it is held for 7 days
  // from its own time, so it is kept that much longer.
  const since = (now: number) => now - REMINDER_CONFIG.heldDays * kDayMs - REMINDER_CONFIG.digestWindowMinutes * kMinuteMs;
  const load = (): Map<string, number> => {
    try {
      return parse(storage()?.getItem(SHOWN_REMINDERS_KEY) ?? null);
    } catch {
      return new Map();
    }
  };
  return {
    read(now) {
      const from = since(now);
      return new Set([...load()].filter(([, at]) => at >= from).map(([key]) => key));
    },
    note(entryKeys, now) {
      const shown = load();
      let changed = false;
      for (const key of entryKeys) {
        if (shown.has(key)) continue;
        shown.set(key, now);
        changed = true;
      }
      const from = since(now);
      for (const [key, at] of shown) {
        if (at >= from) continue;
        shown.delete(key);
        changed = true;
      }
      if (!changed) return;
      try {
        storage()?.setItem(SHOWN_REMINDERS_KEY, JSON.stringify(Object.fromEntries(shown)));
      } catch {
        // Full or disabled storage: the host's own list still holds what it showed since it started.
      }
    },
  };
}
