// The override rows the root loads, over the real host commands.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { createTranslator } from '../i18n/translator';
import { openTestDatabase, type TestDatabase } from '../test-support/testDatabase';
import { loadTextOverrides, overridesByLocale, type TextOverrideRow } from './textOverrides';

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

describe('loading text overrides', () => {
  it('lists every row by language and key, marking waiting and refused ones', async () => {
    await override('o-fa', 'fa', 'shell.nav.today', 'امروزم');
    await override('o-en-2', 'en', 'shell.settings', 'Preferences');
    await override('o-en-1', 'en', 'app.cancel', null);
    await adapter.execute(
      "INSERT INTO outbox (id, entity_type, entity_id, payload, created_at) VALUES ('op-1', 'text_override', 'o-en-2', '{}', 'now')",
    );
    // A row of another entity with the same id marks nothing.
    await adapter.execute(
      "INSERT INTO outbox (id, entity_type, entity_id, payload, created_at) VALUES ('op-2', 'setting', 'o-fa', '{}', 'now')",
    );
    await adapter.execute(
      "INSERT INTO needs_attention (op_id, quarantined_at, entity_type, entity_id) VALUES ('op-3', 'now', 'text_override', 'o-fa')",
    );

    expect(await loadTextOverrides(adapter)).toEqual([
      { id: 'o-en-1', locale: 'en', key: 'app.cancel', text: null, pending: false, refused: false },
      { id: 'o-en-2', locale: 'en', key: 'shell.settings', text: 'Preferences', pending: true, refused: false },
      { id: 'o-fa', locale: 'fa', key: 'shell.nav.today', text: 'امروزم', pending: false, refused: true },
    ]);
  });

  it('loads nothing from an empty table', async () => {
    expect(await loadTextOverrides(adapter)).toEqual([]);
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
