// The override rows the root loads, over the real host commands.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { createTranslator } from '../i18n/translator';
import { openTestDatabase, type TestDatabase } from '../test-support/testDatabase';
import { deriveTextOverrideId } from '../changelog/uuidV5';
import { englishTexts } from '../i18n/en';
import {
  buildTextRows,
  checkOverrideText,
  countEditedTexts,
  filterTextRows,
  loadTextOverrides,
  overridesByLocale,
  resetTextOverride,
  saveTextOverride,
  SERVER_TEXTS_GROUP,
  type TextOverrideRow,
} from './textOverrides';

let db: TestDatabase;
let adapter: DatabaseAdapter;

beforeEach(async () => {
  db = await openTestDatabase();
  adapter = db.adapter;
});

afterEach(() => db.close());

async function override(id: string, locale: string, key: string, text: string | null) {
  await adapter.execute('INSERT INTO text_override (id, locale, key, text) VALUES (?, ?, ?, ?)', [id, locale, key, text]);
}

async function ownOverride(locale: string, key: string, text: string | null, owner = 'alice'): Promise<string> {
  const id = await deriveTextOverrideId(owner, locale, key);
  await override(id, locale, key, text);
  return id;
}

async function stored() {
  return adapter.select('SELECT locale, key, text FROM text_override ORDER BY locale, key');
}

async function queued() {
  return (await adapter.select("SELECT payload FROM outbox WHERE entity_type = 'text_override' ORDER BY rowid")).map((row) => {
    const payload = JSON.parse(String(row.payload)) as { opType: string; fields: unknown };
    return { opType: payload.opType, fields: payload.fields };
  });
}

describe('loading text overrides', () => {
  it("lists the account's rows by language and key, marking waiting and refused ones", async () => {
    const faId = await ownOverride('fa', 'shell.nav.today', 'امروزم');
    const settingsId = await ownOverride('en', 'shell.settings', 'Preferences');
    const cancelId = await ownOverride('en', 'app.cancel', null);
    await adapter.execute(
      "INSERT INTO outbox (id, entity_type, entity_id, payload, created_at) VALUES ('op-1', 'text_override', ?, '{}', 'now')",
      [settingsId],
    );
    // A row of another entity with the same id marks nothing.
    await adapter.execute(
      "INSERT INTO outbox (id, entity_type, entity_id, payload, created_at) VALUES ('op-2', 'setting', ?, '{}', 'now')",
      [faId],
    );
    await adapter.execute(
      "INSERT INTO needs_attention (op_id, quarantined_at, entity_type, entity_id) VALUES ('op-3', 'now', 'text_override', ?)",
      [faId],
    );

    expect(await loadTextOverrides(adapter, 'alice')).toEqual([
      { id: cancelId, locale: 'en', key: 'app.cancel', text: null, pending: false, refused: false },
      { id: settingsId, locale: 'en', key: 'shell.settings', text: 'Preferences', pending: true, refused: false },
      { id: faId, locale: 'fa', key: 'shell.nav.today', text: 'امروزم', pending: false, refused: true },
    ]);
  });

  it.each([
    ['another account', 'bob'],
    ['nobody signed in', null],
  ])("leaves out rows that are not the account's own: %s", async (_, owner) => {
    await ownOverride('en', 'shell.settings', 'Bob calls it Options', 'bob');
    // An id the account would not derive for this language and key.
    await override('made-up-id', 'en', 'app.cancel', 'Stop');
    expect((await loadTextOverrides(adapter, 'alice')).map((row) => row.text)).toEqual([]);
    expect((await loadTextOverrides(adapter, owner)).map((row) => row.text)).toEqual(owner === 'bob' ? ['Bob calls it Options'] : []);
  });

  it('loads nothing from an empty table', async () => {
    expect(await loadTextOverrides(adapter, 'alice')).toEqual([]);
  });
});

describe('saving and resetting an override', () => {
  it('creates the row once, then updates it; a reset keeps the row with no text', async () => {
    await saveTextOverride(adapter, 'alice', 'fa', 'shell.nav.today', 'امروزِ من');
    await saveTextOverride(adapter, 'alice', 'fa', 'shell.nav.today', 'كار امروز');
    await resetTextOverride(adapter, 'alice', 'fa', 'shell.nav.today');
    // The stored text is normalised: the Arabic kaf becomes the Persian one.
    expect(await queued()).toEqual([
      { opType: 'create', fields: { locale: 'fa', key: 'shell.nav.today', text: 'امروزِ من' } },
      { opType: 'update', fields: { text: 'کار امروز' } },
      { opType: 'update', fields: { text: null } },
    ]);
    expect(await stored()).toEqual([{ locale: 'fa', key: 'shell.nav.today', text: null }]);
    const [row] = await loadTextOverrides(adapter, 'alice');
    expect(row).toMatchObject({ text: null, pending: true });
    expect(buildTextRows([row!]).find((r) => r.key === 'shell.nav.today')?.fa).toMatchObject({ edited: false, pending: true });
  });

  it('resets nothing where no override was made', async () => {
    await resetTextOverride(adapter, 'alice', 'en', 'app.cancel');
    expect(await stored()).toEqual([]);
    expect(await queued()).toEqual([]);
  });
});

describe('overrides by language', () => {
  const row = (locale: string, key: string, text: string | null): TextOverrideRow => ({
    id: `${locale}:${key}:${text}`,
    locale,
    key,
    text,
    pending: false,
    refused: false,
  });

  it('keeps the last text per language and key, skipping resets and unknown languages', () => {
    const overrides = overridesByLocale([
      row('en', 'shell.settings', 'Preferences'),
      row('en', 'shell.settings', 'Options'),
      row('en', 'app.cancel', null),
      row('fa', 'shell.settings', 'پیکربندی'),
      row('de', 'shell.settings', 'Einstellungen'),
    ]);
    expect({ ...overrides.en }).toEqual({ 'shell.settings': 'Options' });
    expect({ ...overrides.fa }).toEqual({ 'shell.settings': 'پیکربندی' });

    const english = createTranslator('en', overrides);
    expect(english.t('shell.settings')).toBe('Options');
    expect(english.t('app.cancel')).toBe('Cancel');
    expect(createTranslator('fa', overrides).t('shell.settings')).toBe('پیکربندی');
  });

  it('keeps keys from other devices ordinary entries, whatever they are called', () => {
    const overrides = overridesByLocale([row('en', '__proto__', 'x'), row('en', 'constructor', 'y')]);
    expect(Object.keys(overrides.en).sort()).toEqual(['__proto__', 'constructor']);
    expect(Object.getPrototypeOf(overrides.en)).toBeNull();
    expect(createTranslator('en', overrides).t('app.cancel')).toBe('Cancel');
  });
});

describe('the rows of the texts screen', () => {
  const row = (locale: string, key: string, text: string | null, marks: Partial<TextOverrideRow> = {}): TextOverrideRow => ({
    id: `${locale}:${key}`,
    locale,
    key,
    text,
    pending: false,
    refused: false,
    ...marks,
  });
  const rows = buildTextRows([
    row('en', 'shell.settings', 'Preferences'),
    row('fa', 'shell.settings', 'ترجیحات', { pending: true }),
    row('en', 'app.cancel', null, { refused: true }),
  ]);

  it('has every built-in key once, in dictionary order, with its group and both languages', () => {
    expect(rows.map((r) => r.key)).toEqual(Object.keys(englishTexts));
    const settings = rows.find((r) => r.key === 'shell.settings');
    expect(settings).toMatchObject({
      group: 'shell',
      en: { text: 'Preferences', shipped: englishTexts['shell.settings'], edited: true, pending: false },
      fa: { text: 'ترجیحات', edited: true, pending: true },
    });
    // A reset row shows the built-in text, not edited, with its marks.
    expect(rows.find((r) => r.key === 'app.cancel')?.en).toMatchObject({ text: 'Cancel', edited: false, refused: true });
    // Keys without a dot (server codes) share the last group.
    expect(rows.find((r) => r.key === 'SYNC_PROTOCOL_UNSUPPORTED')?.group).toBe(SERVER_TEXTS_GROUP);
    expect([...new Set(rows.map((r) => r.group))].sort().at(-1)).toBe(SERVER_TEXTS_GROUP);
    expect(countEditedTexts(rows)).toBe(2);
  });

  it.each([
    ['', rows.length],
    ['   ', rows.length],
    ['ARCHIVE', rows.filter((r) => `${r.key}\n${r.en.text}\n${r.fa.text}`.toLowerCase().includes('archive')).length],
    ['preferences', 1],
    [' ترجیحات ', 1],
    ['shell.settings', rows.filter((r) => r.key.includes('shell.settings')).length],
    ['no text has this', 0],
  ])('search %j finds %i rows', (query, count) => {
    expect(filterTextRows(rows, query)).toHaveLength(count);
  });

  it('search in capitals finds the key and every text with the word in either language', () => {
    const found = filterTextRows(rows, 'ARCHIVE').map((r) => r.key);
    expect(found).toContain('manageWorkspaces.archive');
    expect(found.every((key) => rows.some((r) => r.key === key))).toBe(true);
  });

  it.each([
    ['Preferences', 'Settings', { kind: 'ok' }],
    ['  ', 'Settings', { kind: 'empty' }],
    ['', 'Settings', { kind: 'empty' }],
    ['tasks', '{N} tasks', { kind: 'missingPlaceholder', token: 'N' }],
    ['{N} of them', '{N} tasks', { kind: 'ok' }],
    ['{b} then {a} and {a}', '{a} and {b}', { kind: 'ok' }],
    ['{a} and {c}', '{a} and {b}', { kind: 'missingPlaceholder', token: 'b' }],
    ['extra {x}', 'Settings', { kind: 'ok' }],
  ])('checks %j against %j', (value, shipped, expected) => {
    expect(checkOverrideText(value, shipped)).toEqual(expected);
  });
});
