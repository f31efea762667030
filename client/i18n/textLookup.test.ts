import { describe, expect, it, vi } from 'vitest';
import {
  createTranslator,
  fillPlaceholders,
  hasTextKey,
  layoutVariantKey,
  listPlaceholders,
  lookupText,
  NO_OVERRIDES,
  pluralKey,
  type TextOverrides,
} from './textLookup';

const overrides: TextOverrides = {
  en: { 'app.cancel': 'Never mind', 'shell.taskCount.other': '{N} to-dos' },
  fa: { 'app.cancel': 'بی‌خیال' },
};

describe('text lookup', () => {
  it.each([
    ['app.cancel', 'en', NO_OVERRIDES, 'Cancel'],
    ['app.cancel', 'fa', NO_OVERRIDES, 'لغو'],
    ['app.cancel', 'en', overrides, 'Never mind'],
    ['app.cancel', 'fa', overrides, 'بی‌خیال'],
    // An override for one language leaves the other language alone.
    ['shell.taskCount.other', 'fa', overrides, '{N} وظیفه'],
    ['shell.taskCount.other', 'en', overrides, '{N} to-dos'],
    ['SYNC_ENTITY_MISSING', 'en', overrides, 'The item this change targets does not exist, so the change was set aside.'],
  ] as const)('%s in %s', (key, locale, given, text) => {
    expect(lookupText(key, locale, given)).toBe(text);
  });

  it('falls back to the built-in text when an override row was reset', () => {
    const reset = { en: { 'app.cancel': null }, fa: {} } as unknown as TextOverrides;
    expect(lookupText('app.cancel', 'en', reset)).toBe('Cancel');
  });

  it.each(['taskList.nope', 'SYNC_SOMETHING_NEW', 'constructor', '__proto__', 'toString', ''])(
    'throws for %j, which hasTextKey rejects',
    (key) => {
      expect(hasTextKey(key)).toBe(false);
      expect(() => lookupText(key, 'en')).toThrow(/unknown text key/);
    },
  );

  it('recognises server codes and rule words as keys', () => {
    expect(['SYNC_ENTITY_MISSING', 'not_empty', 'AI_UNAVAILABLE'].every(hasTextKey)).toBe(true);
  });

  it('does not read inherited properties of an override map', () => {
    const inherited = { en: Object.create({ 'app.cancel': 'from the prototype' }) as Record<string, string>, fa: {} };
    expect(lookupText('app.cancel', 'en', inherited)).toBe('Cancel');
  });
});

describe('placeholders', () => {
  it.each([
    ['fills every named placeholder', 'Field: {FIELD}', { FIELD: 'Title' }, 'Field: Title'],
    ['leaves a placeholder the params lack', 'Field: {FIELD}', {}, 'Field: {FIELD}'],
    ['matches names case-sensitively', 'Field: {FIELD}', { field: 'Title' }, 'Field: {FIELD}'],
    ['fills a repeated placeholder each time', '{n} and {n}', { n: 2 }, '2 and 2'],
    ['inserts numbers as given', '{N} tasks', { N: 1234 }, '1234 tasks'],
    ['does not expand placeholders inside values', '{title} done', { title: '{N} {title}' }, '{N} {title} done'],
    ['ignores names inherited by the params object', '{constructor}', {}, '{constructor}'],
    ['leaves other braces alone', '{not a name} {} {a-b}', { a: 1 }, '{not a name} {} {a-b}'],
  ])('%s', (_case, template, params, text) => {
    expect(fillPlaceholders(template, params)).toBe(text);
  });

  it.each([
    ['{title} · {project} · {time}', ['title', 'project', 'time']],
    ['{n} and {n} of {N}', ['n', 'n', 'N']],
    ['no placeholders', []],
    ['{snake_case} {x1}', ['snake_case', 'x1']],
  ])('lists the placeholders of %j in order', (text, names) => {
    expect(listPlaceholders(text)).toEqual(names);
  });
});

describe('translator', () => {
  it.each([
    ['en', 1234, '1,234'],
    ['fa', 1234, '1,234'],
    ['fa', 1234567, '1,234,567'],
    ['fa', 0, '0'],
  ] as const)('formats %s counts of %d with Latin digits', (locale, n, text) => {
    expect(createTranslator(locale).formatCount(n)).toBe(text);
  });

  it.each([
    [0, 'en', '0 tasks'],
    [1, 'en', '1 task'],
    [2, 'en', '2 tasks'],
    [1, 'fa', '1 وظیفه'],
    [5, 'fa', '5 وظیفه'],
  ] as const)('picks the plural text for a count of %d in %s', (n, locale, text) => {
    const { tFormat, formatCount } = createTranslator(locale);
    expect(tFormat(pluralKey('shell.taskCount', n), { N: formatCount(n) })).toBe(text);
  });

  it('picks the layout variant', () => {
    const { t } = createTranslator('en');
    expect(t(layoutVariantKey('syncIndicator.offline', false))).toBe('Offline — changes saved on this device');
    expect(t(layoutVariantKey('syncIndicator.offline', true))).toBe('Offline');
  });

  it('fills placeholders of overridden texts too', () => {
    const { tFormat, locale } = createTranslator('en', overrides);
    expect(locale).toBe('en');
    expect(tFormat('shell.taskCount.other', { N: '3' })).toBe('3 to-dos');
  });
});

describe('the built-in Persian texts', () => {
  it('load apart, only for a Persian page or the texts page, before their first lookup', async () => {
    vi.resetModules();
    const fresh = await import('./textLookup');
    await fresh.loadBuiltInTexts('en');
    expect(fresh.lookupText('app.cancel', 'en')).toBe('Cancel');
    expect(() => fresh.lookupText('app.cancel', 'fa')).toThrow('the built-in fa texts are not loaded');
    // An override needs no built-in text.
    expect(fresh.lookupText('app.cancel', 'fa', overrides)).toBe('بی‌خیال');
    await fresh.loadBuiltInTexts('fa');
    expect(fresh.lookupText('app.cancel', 'fa')).toBe('لغو');
    expect(fresh.shippedTexts()['app.cancel']).toEqual({ en: 'Cancel', fa: 'لغو' });
  });
});
