// Text lookup by key: the built-in English and Persian texts, the user's per-language overrides
// on top, "{name}" placeholders, and the plural and layout-variant key conventions.

import { englishTexts, type TextKey } from './en';
import { localeIntlId, type Locale } from './locale';

export type { TextKey };

export interface ShippedText {
  readonly en: string;
  readonly fa: string;
}

type BuiltInTexts = Readonly<Record<TextKey, string>>;

// The Persian texts come in a chunk of their own, loaded before the first Persian lookup: a page
// in English never parses them.
const builtInTexts: { en: BuiltInTexts; fa: BuiltInTexts | null } = { en: englishTexts, fa: null };

export function installPersianTexts(texts: BuiltInTexts): void {
  builtInTexts.fa = texts;
  shipped = null;
}

/** Loads the language's built-in texts; lookups in it may run once this has resolved. */
export async function loadBuiltInTexts(locale: Locale): Promise<void> {
  if (locale === 'fa' && builtInTexts.fa === null) installPersianTexts((await import('./fa')).persianTexts);
}

function builtInText(key: TextKey, locale: Locale): string {
  const texts = builtInTexts[locale];
  if (texts === null) throw new Error(`the built-in ${locale} texts are not loaded`);
  return texts[key];
}

let shipped: Readonly<Record<TextKey, ShippedText>> | null = null;

/** Every key with both built-in texts, in dictionary order; both languages must be loaded. */
export function shippedTexts(): Readonly<Record<TextKey, ShippedText>> {
  shipped ??= Object.freeze(
    Object.fromEntries(
      (Object.keys(englishTexts) as TextKey[]).map((key) => [
        key,
        Object.freeze({ en: englishTexts[key], fa: builtInText(key, 'fa') }),
      ]),
    ) as Record<TextKey, ShippedText>,
  );
  return shipped;
}

/** A language's overrides: key to text. Keys come from stored rows, so they may be anything. */
export type OverrideTexts = Readonly<Record<string, string>>;

export interface TextOverrides {
  readonly en: OverrideTexts;
  readonly fa: OverrideTexts;
}

export const NO_OVERRIDES: TextOverrides = Object.freeze({
  en: Object.freeze({}),
  fa: Object.freeze({}),
});

/** True for a key of the built-in dictionary; test keys that come from outside (server codes) first. */
export function hasTextKey(key: string): key is TextKey {
  return Object.hasOwn(englishTexts, key);
}

/**
 * The override of the key in that language when there is one, else the built-in text. A key that
 * is neither is a programming error and throws.
 */
export function lookupText(key: string, locale: Locale, overrides: TextOverrides = NO_OVERRIDES): string {
  const own = overrides[locale];
  if (Object.hasOwn(own, key)) {
    const text: unknown = own[key];
    if (typeof text === 'string') return text;
  }
  if (hasTextKey(key)) return builtInText(key, locale);
  throw new Error(`unknown text key: ${key}`);
}

export const PLACEHOLDER_PATTERN = /\{(\w+)\}/g;

export type TextParams = Readonly<Record<string, string | number>>;

/**
 * Fills "{name}" placeholders whose name params holds; others stay as written. Values go in as
 * given (format numbers first) and are not searched for placeholders themselves.
 */
export function fillPlaceholders(template: string, params: TextParams): string {
  return template.replace(PLACEHOLDER_PATTERN, (whole: string, name: string) =>
    Object.hasOwn(params, name) ? String(params[name]) : whole,
  );
}

/** The placeholder names of a text in order of appearance, repeats included. */
export function listPlaceholders(text: string): string[] {
  return Array.from(text.matchAll(PLACEHOLDER_PATTERN), (match) => match[1] ?? '');
}

export interface Translator {
  readonly locale: Locale;
  t(key: TextKey): string;
  tFormat(key: TextKey, params: TextParams): string;
  /** The number in the locale's number format (Persian keeps Latin digits). */
  formatCount(n: number): string;
}

export function createTranslator(locale: Locale, overrides: TextOverrides = NO_OVERRIDES): Translator {
  const numbers = new Intl.NumberFormat(localeIntlId[locale]);
  return {
    locale,
    t: (key) => lookupText(key, locale, overrides),
    tFormat: (key, params) => fillPlaceholders(lookupText(key, locale, overrides), params),
    formatCount: (n) => numbers.format(n),
  };
}

/** Bases of the `.one` / `.other` pairs. */
export type PluralBase = TextKey extends infer K ? (K extends `${infer B}.one` ? B : never) : never;

/** `.one` exactly when the count is 1, `.other` for every other count, 0 included. */
export function pluralKey<B extends PluralBase>(base: B, count: number): `${B}.one` | `${B}.other` {
  return count === 1 ? `${base}.one` : `${base}.other`;
}

/** Bases of the `.desktop` / `.phone` layout variants. */
export type LayoutVariantBase = TextKey extends infer K ? (K extends `${infer B}.phone` ? B : never) : never;

export function layoutVariantKey<B extends LayoutVariantBase>(base: B, isPhone: boolean): `${B}.phone` | `${B}.desktop` {
  return isPhone ? `${base}.phone` : `${base}.desktop`;
}
