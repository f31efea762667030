// @vitest-environment jsdom
// The settings store against the real host commands and a migrated database.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { openTestDatabase, type TestDatabase } from '../test-support/testDatabase';
import {
  BOOT_LOCALE_KEY,
  LEGACY_LOCALE_KEY,
  adoptSignedOutSettings,
  briefingDefaults,
  capacityChoices,
  decodeSettingValue,
  loadBriefingSettings,
  migrateLegacyLocale,
  quietHoursKey,
  readSetting,
  readSettingRow,
  refreshBootLocale,
  saveBriefingSettings,
  saveLocale,
  settingId,
  validateBriefingSettings,
  writeSetting,
  type BriefingSettings,
} from './settingsStore';

let db: TestDatabase;
let adapter: DatabaseAdapter;

beforeEach(async () => {
  db = await openTestDatabase();
  adapter = db.adapter;
  localStorage.clear();
});

afterEach(() => db.close());

const ALICE = 'alice-subject';
const BOB = 'bob-subject';

async function outbox() {
  const rows = await adapter.select('SELECT entity_type, entity_id, payload FROM outbox ORDER BY rowid');
  return rows.map((row) => ({
    entityType: row.entity_type,
    entityId: row.entity_id,
    payload: JSON.parse(String(row.payload)) as { opType: string; workspaceId: string; fields: Record<string, unknown> },
  }));
}

async function settingRows() {
  return adapter.select('SELECT id, key, value, deleted_at FROM setting ORDER BY key, id');
}

async function fieldVersions(entityId: string) {
  const rows = await adapter.select("SELECT field FROM field_version WHERE entity_type = 'setting' AND entity_id = ? ORDER BY field", [
    entityId,
  ]);
  return rows.map((row) => row.field);
}

// Writes a raw stored value, as an older build or another device could leave it.
async function storeRaw(subject: string | null, key: string, value: string | null, deletedAt: string | null = null) {
  await adapter.execute('INSERT INTO setting (id, key, value, deleted_at) VALUES (?, ?, ?, ?)', [
    await settingId(subject, key),
    key,
    value,
    deletedAt,
  ]);
}

describe('settings are kept per owner', () => {
  it('derives the same signed-out id on every device', async () => {
    expect(await settingId(null, 'locale')).toBe('3311dfc7-1bfa-58cc-a6f2-7d53c7486e75');
  });

  it('keeps each account and the signed-out owner apart', async () => {
    await writeSetting(adapter, null, 'locale', 'fa');
    await writeSetting(adapter, ALICE, 'locale', 'en');
    await writeSetting(adapter, ALICE, 'reminders.digest', false);

    expect(await readSetting(adapter, null, 'locale')).toBe('fa');
    expect(await readSetting(adapter, ALICE, 'locale')).toBe('en');
    expect(await readSetting(adapter, ALICE, 'reminders.digest')).toBe(false);
    // Nothing stored for Bob: every key reads its default.
    expect(await readSetting(adapter, BOB, 'locale')).toBe('en');
    expect(await readSetting(adapter, BOB, 'reminders.digest')).toBe(true);
    expect(await readSetting(adapter, null, 'reminders.digest')).toBe(true);
  });

  it('stores a signed-out write without stamps or outbox entry, and overwrites it in place', async () => {
    await writeSetting(adapter, null, 'briefing.night_time', '22:00');
    await writeSetting(adapter, null, 'briefing.night_time', '23:00');
    const id = await settingId(null, 'briefing.night_time');
    expect(await settingRows()).toEqual([{ id, key: 'briefing.night_time', value: '"23:00"', deleted_at: null }]);
    expect(await outbox()).toEqual([]);
    expect(await fieldVersions(id)).toEqual([]);
  });

  it('sends a signed-in write through the change log: a create first, then updates', async () => {
    await writeSetting(adapter, ALICE, 'briefing.daily_capacity_minutes', 300);
    await writeSetting(adapter, ALICE, 'briefing.daily_capacity_minutes', 420);
    const id = await settingId(ALICE, 'briefing.daily_capacity_minutes');

    expect(await readSetting(adapter, ALICE, 'briefing.daily_capacity_minutes')).toBe(420);
    const ops = await outbox();
    expect(ops).toEqual([
      {
        entityType: 'setting',
        entityId: id,
        payload: expect.objectContaining({
          opType: 'create',
          workspaceId: id,
          fields: { key: 'briefing.daily_capacity_minutes', value: '300' },
        }) as unknown,
      },
      {
        entityType: 'setting',
        entityId: id,
        payload: expect.objectContaining({
          opType: 'update',
          workspaceId: id,
          fields: { value: '420', deleted_at: null },
        }) as unknown,
      },
    ]);
    expect(await fieldVersions(id)).toEqual(['deleted_at', 'key', 'value']);
  });

  it('brings a deleted row back with an update rather than a second create', async () => {
    await storeRaw(ALICE, 'locale', '"fa"', '2026-01-01T00:00:00.000Z');
    expect(await readSetting(adapter, ALICE, 'locale')).toBe('en');

    await writeSetting(adapter, ALICE, 'locale', 'fa');
    const row = await readSettingRow(adapter, await settingId(ALICE, 'locale'));
    expect(row).toMatchObject({ value: '"fa"', deletedAt: null });
    expect((await outbox()).map((op) => op.payload.opType)).toEqual(['update']);
  });

  it('rejects with the database text when the write fails, leaving nothing behind', async () => {
    await adapter.execute('DROP TABLE outbox');
    await expect(writeSetting(adapter, ALICE, 'locale', 'fa')).rejects.toThrow(/outbox/);
    expect(await settingRows()).toEqual([]);
  });
});

describe('reading a stored value', () => {
  const id = 'row-id';
  it.each([
    { row: undefined, key: 'locale', expected: 'en' },
    { row: { id, value: '"fa"', deletedAt: null }, key: 'locale', expected: 'fa' },
    { row: { id, value: '"fa"', deletedAt: '2026-01-01T00:00:00Z' }, key: 'locale', expected: 'en' },
    { row: { id, value: null, deletedAt: null }, key: 'reminders.digest', expected: true },
    { row: { id, value: '{not json', deletedAt: null }, key: 'briefing.daily_capacity_minutes', expected: 360 },
    { row: { id, value: 'false', deletedAt: null }, key: 'reminders.digest', expected: false },
    { row: { id, value: '{"from":"22:00"}', deletedAt: null }, key: quietHoursKey('w1'), expected: { from: '22:00' } },
    // Keys outside the table have no default, whatever they are called.
    { row: undefined, key: quietHoursKey('w1'), expected: null },
    { row: undefined, key: 'constructor', expected: null },
    { row: undefined, key: '__proto__', expected: null },
  ])('$key from $row reads $expected', ({ row, key, expected }) => {
    expect(decodeSettingValue(row, key)).toEqual(expected);
  });
});

describe('briefing settings', () => {
  const cases: {
    name: string;
    stored: { morning?: string; night?: string; capacity?: string };
    expected: BriefingSettings;
  }[] = [
    { name: 'nothing stored', stored: {}, expected: briefingDefaults },
    {
      name: 'valid values',
      stored: { morning: '"06:15"', night: '"22:45"', capacity: '480' },
      expected: { morningTime: '06:15', nightTime: '22:45', capacityMinutes: 480 },
    },
    {
      name: 'a one-digit hour',
      stored: { morning: '"7:30"', night: '"22:00"' },
      expected: { morningTime: '07:30', nightTime: '22:00', capacityMinutes: 360 },
    },
    {
      name: 'a night before the morning resets both times',
      stored: { morning: '"07:30"', night: '"06:00"' },
      expected: briefingDefaults,
    },
    {
      name: 'a night equal to the morning resets both times',
      stored: { morning: '"09:00"', night: '"09:00"', capacity: '90' },
      expected: { morningTime: '07:30', nightTime: '21:00', capacityMinutes: 90 },
    },
    {
      name: 'a repaired morning that lands after the night resets both',
      stored: { morning: '"25:00"', night: '"06:00"' },
      expected: briefingDefaults,
    },
    { name: 'hours past 23', stored: { night: '"24:00"' }, expected: briefingDefaults },
    { name: 'a time stored as a number', stored: { morning: '730' }, expected: briefingDefaults },
    { name: 'capacity 45', stored: { capacity: '45' }, expected: briefingDefaults },
    { name: 'capacity 990', stored: { capacity: '990' }, expected: briefingDefaults },
    { name: 'capacity as text', stored: { capacity: '"360"' }, expected: briefingDefaults },
    { name: 'capacity 0', stored: { capacity: '0' }, expected: briefingDefaults },
    { name: 'capacity not a whole number', stored: { capacity: '360.5' }, expected: briefingDefaults },
    {
      name: 'the smallest and largest capacity',
      stored: { capacity: '960' },
      expected: { ...briefingDefaults, capacityMinutes: 960 },
    },
    { name: 'unreadable JSON', stored: { morning: '07:30', capacity: 'x' }, expected: briefingDefaults },
  ];

  it.each(cases)('loads $name', async ({ stored, expected }) => {
    if (stored.morning !== undefined) await storeRaw(ALICE, 'briefing.morning_time', stored.morning);
    if (stored.night !== undefined) await storeRaw(ALICE, 'briefing.night_time', stored.night);
    if (stored.capacity !== undefined) await storeRaw(ALICE, 'briefing.daily_capacity_minutes', stored.capacity);
    expect(await loadBriefingSettings(adapter, ALICE)).toEqual(expected);
    // Nothing is repaired in the table.
    expect((await settingRows()).length).toBe(Object.keys(stored).length);
  });

  it.each([
    { settings: briefingDefaults, expected: null },
    { settings: { ...briefingDefaults, morningTime: '7:30' }, expected: 'notTime' },
    { settings: { ...briefingDefaults, nightTime: '21:60' }, expected: 'notTime' },
    // A bad time is reported before an inverted pair or a bad capacity.
    { settings: { morningTime: '23:00', nightTime: 'x', capacityMinutes: 1 }, expected: 'notTime' },
    { settings: { ...briefingDefaults, nightTime: '07:30' }, expected: 'nightNotAfterMorning' },
    { settings: { morningTime: '22:00', nightTime: '21:00', capacityMinutes: 1 }, expected: 'nightNotAfterMorning' },
    { settings: { ...briefingDefaults, capacityMinutes: 15 }, expected: 'capacityOutOfRange' },
    { settings: { ...briefingDefaults, capacityMinutes: 990 }, expected: 'capacityOutOfRange' },
    { settings: { ...briefingDefaults, capacityMinutes: 100 }, expected: 'capacityOutOfRange' },
  ])('validates $settings as $expected', ({ settings, expected }) => {
    expect(validateBriefingSettings(settings)).toBe(expected);
  });

  it('offers capacities of 30 to 960 minutes in steps of 30', () => {
    expect(capacityChoices).toHaveLength(32);
    expect(capacityChoices[0]).toBe(30);
    expect(capacityChoices.at(-1)).toBe(960);
    expect(capacityChoices.every((minutes) => validateBriefingSettings({ ...briefingDefaults, capacityMinutes: minutes }) === null)).toBe(
      true,
    );
  });

  it.each([
    { owner: 'signed out', subject: null },
    { owner: 'signed in', subject: ALICE },
  ])('saves only what changed ($owner)', async ({ subject }) => {
    await saveBriefingSettings(adapter, subject, briefingDefaults, { ...briefingDefaults, nightTime: '22:30' });
    expect((await settingRows()).map((row) => [row.key, row.value])).toEqual([['briefing.night_time', '"22:30"']]);
    expect((await outbox()).length).toBe(subject === null ? 0 : 1);
    expect(await loadBriefingSettings(adapter, subject)).toEqual({ ...briefingDefaults, nightTime: '22:30' });

    await saveBriefingSettings(adapter, subject, briefingDefaults, briefingDefaults);
    expect((await settingRows()).length).toBe(1);
  });
});

describe('signed-out settings move under the account at sign-in', () => {
  it('copies every live signed-out value over the account, deletes the signed-out rows and moves the boot locale', async () => {
    await storeRaw(ALICE, 'locale', '"en"');
    await writeSetting(adapter, ALICE, 'briefing.night_time', '22:00');
    await writeSetting(adapter, null, 'locale', 'fa');
    await writeSetting(adapter, null, 'reminders.digest', false);
    await writeSetting(adapter, null, quietHoursKey('ws-1'), { from: '22:00', to: '07:00' });
    // Another account's quiet hours are collected as keys too, but no signed-out row matches.
    await writeSetting(adapter, BOB, quietHoursKey('ws-2'), { from: '20:00', to: '06:00' });
    const opsBefore = (await outbox()).length;

    await adoptSignedOutSettings(adapter, ALICE);
    await refreshBootLocale(adapter, ALICE);

    expect(await readSetting(adapter, ALICE, 'locale')).toBe('fa');
    expect(await readSetting(adapter, ALICE, 'reminders.digest')).toBe(false);
    expect(await readSetting(adapter, ALICE, quietHoursKey('ws-1'))).toEqual({ from: '22:00', to: '07:00' });
    expect(await readSetting(adapter, ALICE, quietHoursKey('ws-2'))).toBeNull();
    // Untouched while signed out: the account keeps its own value.
    expect(await readSetting(adapter, ALICE, 'briefing.night_time')).toBe('22:00');

    const signedOutIds = await Promise.all(['locale', 'reminders.digest', quietHoursKey('ws-1')].map((key) => settingId(null, key)));
    const ids = (await settingRows()).map((row) => row.id);
    expect(ids.filter((id) => signedOutIds.includes(String(id)))).toEqual([]);

    const adopted = (await outbox()).slice(opsBefore);
    expect(adopted.map((op) => [op.payload.opType, op.payload.fields.value])).toEqual([
      ['update', '"fa"'],
      ['create', 'false'],
      ['create', '{"from":"22:00","to":"07:00"}'],
    ]);
    expect(localStorage.getItem(BOOT_LOCALE_KEY)).toBe('fa');

    // After signing out again every key reads its default.
    expect(await readSetting(adapter, null, 'locale')).toBe('en');
  });

  it('drops deleted, empty and unreadable signed-out rows without copying them', async () => {
    await storeRaw(ALICE, 'reminders.digest', 'false');
    await storeRaw(null, 'reminders.digest', 'true', '2026-01-01T00:00:00Z');
    await storeRaw(null, 'reminders.break_through_dnd', null);
    await storeRaw(null, 'briefing.morning_time', '{broken');

    await adoptSignedOutSettings(adapter, ALICE);

    expect(await readSetting(adapter, ALICE, 'reminders.digest')).toBe(false);
    expect(await outbox()).toEqual([]);
    expect((await settingRows()).map((row) => row.key)).toEqual(['reminders.digest']);
  });

  it('does nothing a second time', async () => {
    await writeSetting(adapter, null, 'locale', 'fa');
    await adoptSignedOutSettings(adapter, ALICE);
    const ops = (await outbox()).length;
    await adoptSignedOutSettings(adapter, ALICE);
    expect((await outbox()).length).toBe(ops);
  });
});

describe('the boot locale in web storage', () => {
  it('moves an older "qv-locale" into the owner\'s setting once and removes it', async () => {
    localStorage.setItem(LEGACY_LOCALE_KEY, 'fa');
    await migrateLegacyLocale(adapter, null);
    expect(await readSetting(adapter, null, 'locale')).toBe('fa');
    expect(localStorage.getItem(LEGACY_LOCALE_KEY)).toBeNull();
  });

  it('never overwrites a live locale setting with the older value', async () => {
    await writeSetting(adapter, ALICE, 'locale', 'en');
    localStorage.setItem(LEGACY_LOCALE_KEY, 'fa');
    await migrateLegacyLocale(adapter, ALICE);
    expect(await readSetting(adapter, ALICE, 'locale')).toBe('en');
    expect(localStorage.getItem(LEGACY_LOCALE_KEY)).toBeNull();
  });

  it('removes an older value that is not a language without writing anything', async () => {
    localStorage.setItem(LEGACY_LOCALE_KEY, 'de');
    await migrateLegacyLocale(adapter, null);
    expect(await settingRows()).toEqual([]);
    expect(localStorage.getItem(LEGACY_LOCALE_KEY)).toBeNull();
  });

  it('leaves everything alone when web storage cannot be read', async () => {
    const unreadable = () => {
      throw new DOMException('storage disabled', 'SecurityError');
    };
    await migrateLegacyLocale(adapter, null, unreadable);
    expect(await settingRows()).toEqual([]);
  });

  it.each([
    { stored: undefined, before: 'fa', after: 'fa' },
    { stored: { value: '"fa"', deletedAt: null }, before: 'en', after: 'fa' },
    { stored: { value: '"en"', deletedAt: null }, before: 'fa', after: 'en' },
    // A deleted row resets the page to English.
    { stored: { value: '"fa"', deletedAt: '2026-01-01T00:00:00Z' }, before: 'fa', after: 'en' },
    { stored: { value: '"de"', deletedAt: null }, before: 'fa', after: 'en' },
  ])('refreshes from $stored: $before becomes $after', async ({ stored, before, after }) => {
    if (stored) await storeRaw(ALICE, 'locale', stored.value, stored.deletedAt);
    localStorage.setItem(BOOT_LOCALE_KEY, before);
    await refreshBootLocale(adapter, ALICE);
    expect(localStorage.getItem(BOOT_LOCALE_KEY)).toBe(after);
  });

  it('saves the language as a setting and as the boot locale', async () => {
    await saveLocale(adapter, ALICE, 'fa');
    expect(await readSetting(adapter, ALICE, 'locale')).toBe('fa');
    expect(localStorage.getItem(BOOT_LOCALE_KEY)).toBe('fa');
  });

  it('still saves the setting when web storage refuses the write', async () => {
    const full = () =>
      ({
        setItem: () => {
          throw new DOMException('quota', 'QuotaExceededError');
        },
      }) as unknown as Storage;
    await saveLocale(adapter, null, 'fa', full);
    expect(await readSetting(adapter, null, 'locale')).toBe('fa');
  });
});
