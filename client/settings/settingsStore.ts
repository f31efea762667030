// Per-user settings: one `setting` row per key and owner, the value as JSON
// text. Signed out, rows are written straight into the table (no stamps, no
// outbox) and move under the account at sign-in; signed in, every write goes
// through the local write path and syncs. The language also lives in web
// storage, because the page needs it before the database opens.
import type { DatabaseAdapter } from '../data/adapter';
import { textOrNull } from '../data/cells';
import { writeAccountRowOp, type AccountRowOpType } from '../changelog/accountRowWrite';
import { deriveSettingId } from '../changelog/uuidV5';
import type { Locale } from '../i18n/locale';

export type SettingScope = 'user';

/** The owner part of ids written while signed out. */
export const SIGNED_OUT_SUBJECT = '';

/** The signed-in account's subject, or null while signed out. */
export type Subject = string | null;

export const settingDefaults = {
  locale: 'en',
  'briefing.morning_time': '07:30',
  'briefing.night_time': '21:00',
  'briefing.daily_capacity_minutes': 360,
  'reminders.hold_during_events': true,
  'reminders.break_through_dnd': false,
  'reminders.digest': true,
} as const;

export type SettingKey = keyof typeof settingDefaults;

/** The keys in table order: the order in which adoption visits them. */
export const SETTING_KEYS = Object.keys(settingDefaults) as SettingKey[];

export const QUIET_HOURS_PREFIX = 'reminders.quiet.';

export function quietHoursKey(workspaceId: string): string {
  return QUIET_HOURS_PREFIX + workspaceId;
}

export const BOOT_LOCALE_KEY = 'qv-settings-boot';
export const LEGACY_LOCALE_KEY = 'qv-locale';

export interface SettingRow {
  readonly id: string;
  readonly value: string | null;
  readonly deletedAt: string | null;
}

export function settingId(subject: Subject, key: string): Promise<string> {
  return deriveSettingId('user', subject ?? SIGNED_OUT_SUBJECT, key);
}

export async function readSettingRow(adapter: DatabaseAdapter, id: string): Promise<SettingRow | undefined> {
  const rows = await adapter.select('SELECT id, value, deleted_at FROM setting WHERE id = ?', [id]);
  const row = rows[0];
  if (!row) return undefined;
  return {
    id: String(row.id),
    value: textOrNull(row.value),
    deletedAt: textOrNull(row.deleted_at),
  };
}

function defaultOf(key: string): unknown {
  return Object.hasOwn(settingDefaults, key) ? settingDefaults[key as SettingKey] : null;
}

function isLive(row: SettingRow | undefined): row is SettingRow & { value: string } {
  return row !== undefined && row.deletedAt === null && row.value !== null;
}

function parseJson(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) as unknown };
  } catch {
    return { ok: false };
  }
}

/** The stored value, or the key's default for a missing, deleted, empty or unreadable row. */
export function decodeSettingValue(row: SettingRow | undefined, key: string): unknown {
  if (!isLive(row)) return defaultOf(key);
  const parsed = parseJson(row.value);
  return parsed.ok ? parsed.value : defaultOf(key);
}

export async function readSetting(adapter: DatabaseAdapter, subject: Subject, key: string): Promise<unknown> {
  return decodeSettingValue(await readSettingRow(adapter, await settingId(subject, key)), key);
}

export type SettingOpType = AccountRowOpType;

/** One synchronised write of a setting row: the row statement, its stamps and its outbox entry. */
export function writeSettingOp(
  adapter: DatabaseAdapter,
  id: string,
  opType: SettingOpType,
  fields: Readonly<Record<string, string | null>>,
): Promise<void> {
  return writeAccountRowOp(adapter, 'setting', id, opType, fields);
}

export async function writeSetting(adapter: DatabaseAdapter, subject: Subject, key: string, value: unknown): Promise<void> {
  const id = await settingId(subject, key);
  const json = JSON.stringify(value) ?? null;
  if (subject === null) {
    // Signed out: never stamped, never pushed; it moves under the account at sign-in.
    await adapter.execute(
      'INSERT INTO setting (id, key, value, deleted_at) VALUES (?, ?, ?, NULL) ' +
        'ON CONFLICT(id) DO UPDATE SET value = excluded.value, deleted_at = NULL',
      [id, key, json],
    );
    return;
  }
  if (await readSettingRow(adapter, id)) {
    await writeSettingOp(adapter, id, 'update', { value: json, deleted_at: null });
  } else {
    await writeSettingOp(adapter, id, 'create', { key, value: json });
  }
}

/**
 * Moves the settings saved while signed out under the account: each live
 * signed-out value replaces the account's, and every signed-out row goes.
 */
export async function adoptSignedOutSettings(adapter: DatabaseAdapter, subject: string): Promise<void> {
  const quietRows = await adapter.select('SELECT key FROM setting WHERE substr(key, 1, ?) = ?', [
    QUIET_HOURS_PREFIX.length,
    QUIET_HOURS_PREFIX,
  ]);
  const keys: string[] = [...SETTING_KEYS, ...quietRows.map((row) => String(row.key))];
  for (const key of keys) {
    const id = await settingId(null, key);
    const row = await readSettingRow(adapter, id);
    if (!row) continue;
    if (isLive(row)) {
      // A value that is not JSON reads as the default anyway; copying it would
      // fail the whole adoption at every sign-in, so it is only dropped.
      const parsed = parseJson(row.value);
      if (parsed.ok) await writeSetting(adapter, subject, key, parsed.value);
    }
    await adapter.execute('DELETE FROM setting WHERE id = ?', [id]);
  }
}

export function parseLocale(value: unknown): Locale | null {
  return value === 'en' || value === 'fa' ? value : null;
}

// Reaching localStorage itself can throw (storage disabled), so every use is guarded.
function webStorage(): Storage | undefined {
  return typeof window === 'undefined' ? undefined : window.localStorage;
}

/** The language the page starts in: "qv-locale", then "qv-settings-boot", else English. */
export function readBootLocale(storage: () => Storage | undefined = webStorage): Locale {
  try {
    const store = storage();
    if (!store) return 'en';
    return parseLocale(store.getItem(LEGACY_LOCALE_KEY)) ?? parseLocale(store.getItem(BOOT_LOCALE_KEY)) ?? 'en';
  } catch {
    return 'en';
  }
}

export function writeBootLocale(locale: Locale, storage: () => Storage | undefined = webStorage): void {
  try {
    storage()?.setItem(BOOT_LOCALE_KEY, locale);
  } catch {
    // The next start falls back to English; nothing else depends on it.
  }
}

export async function saveLocale(
  adapter: DatabaseAdapter,
  subject: Subject,
  locale: Locale,
  storage: () => Storage | undefined = webStorage,
): Promise<void> {
  await writeSetting(adapter, subject, 'locale', locale);
  writeBootLocale(locale, storage);
}

/** Moves an older "qv-locale" into the owner's `locale` setting, once. */
export async function migrateLegacyLocale(
  adapter: DatabaseAdapter,
  subject: Subject,
  storage: () => Storage | undefined = webStorage,
): Promise<void> {
  let store: Storage | undefined;
  let legacy: string | null;
  try {
    store = storage();
    if (!store) return;
    legacy = store.getItem(LEGACY_LOCALE_KEY);
  } catch {
    return;
  }
  const locale = parseLocale(legacy);
  if (locale) {
    const row = await readSettingRow(adapter, await settingId(subject, 'locale'));
    if (!row || row.deletedAt !== null) await writeSetting(adapter, subject, 'locale', locale);
  }
  try {
    store.removeItem(LEGACY_LOCALE_KEY);
  } catch {
    // Read again at the next start; the setting already holds the value.
  }
}

/** Rewrites the boot locale from the owner's `locale` row; a deleted row means English. */
export async function refreshBootLocale(
  adapter: DatabaseAdapter,
  subject: Subject,
  storage: () => Storage | undefined = webStorage,
): Promise<void> {
  const row = await readSettingRow(adapter, await settingId(subject, 'locale'));
  if (!row) return;
  writeBootLocale(parseLocale(decodeSettingValue(row, 'locale')) ?? 'en', storage);
}

export interface BriefingSettings {
  readonly morningTime: string;
  readonly nightTime: string;
  readonly capacityMinutes: number;
}

export const briefingDefaults: BriefingSettings = Object.freeze({
  morningTime: '07:30',
  nightTime: '21:00',
  capacityMinutes: 360,
});

export const capacityChoices: readonly number[] = Object.freeze(Array.from({ length: 32 }, (_, i) => 30 * (i + 1)));

export type BriefingSettingsError = 'notTime' | 'nightNotAfterMorning' | 'capacityOutOfRange';

const kTimeOfDay = /^([01]\d|2[0-3]):([0-5]\d)$/;

export function isTimeOfDay(value: unknown): value is string {
  return typeof value === 'string' && kTimeOfDay.test(value);
}

export function isValidCapacity(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 30 && value <= 960 && value % 30 === 0;
}

export function isNightAfterMorning(settings: BriefingSettings): boolean {
  return settings.nightTime > settings.morningTime;
}

export async function loadBriefingSettings(adapter: DatabaseAdapter, subject: Subject): Promise<BriefingSettings> {
  const morning = await readSetting(adapter, subject, 'briefing.morning_time');
  const night = await readSetting(adapter, subject, 'briefing.night_time');
  const capacity = await readSetting(adapter, subject, 'briefing.daily_capacity_minutes');
  let morningTime = isTimeOfDay(morning) ? morning : briefingDefaults.morningTime;
  let nightTime = isTimeOfDay(night) ? night : briefingDefaults.nightTime;
  if (!(nightTime > morningTime)) {
    // One inverted time says nothing about which one is wrong: both go back.
    morningTime = briefingDefaults.morningTime;
    nightTime = briefingDefaults.nightTime;
  }
  const capacityMinutes = isValidCapacity(capacity) ? capacity : briefingDefaults.capacityMinutes;
  return { morningTime, nightTime, capacityMinutes };
}

/** Writes only what changed, in the order morning, night, capacity. */
export async function saveBriefingSettings(
  adapter: DatabaseAdapter,
  subject: Subject,
  previous: BriefingSettings,
  next: BriefingSettings,
): Promise<void> {
  if (next.morningTime !== previous.morningTime) {
    await writeSetting(adapter, subject, 'briefing.morning_time', next.morningTime);
  }
  if (next.nightTime !== previous.nightTime) {
    await writeSetting(adapter, subject, 'briefing.night_time', next.nightTime);
  }
  if (next.capacityMinutes !== previous.capacityMinutes) {
    await writeSetting(adapter, subject, 'briefing.daily_capacity_minutes', next.capacityMinutes);
  }
}

export function validateBriefingSettings(settings: BriefingSettings): BriefingSettingsError | null {
  if (!isTimeOfDay(settings.morningTime) || !isTimeOfDay(settings.nightTime)) return 'notTime';
  if (!isNightAfterMorning(settings)) return 'nightNotAfterMorning';
  if (!isValidCapacity(settings.capacityMinutes)) return 'capacityOutOfRange';
  return null;
}
