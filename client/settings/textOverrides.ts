// The user's per-language replacements of built-in texts: rows of the
// synchronised `text_override` table, turned into the translator's maps.
import type { DatabaseAdapter } from '../data/adapter';
import { textOrNull } from '../data/cells';
import { normalizeText } from '../data/text';
import { writeAccountRowOp, type AccountRowOpType } from '../changelog/accountRowWrite';
import { deriveTextOverrideId } from '../changelog/uuidV5';
import { listPlaceholders, shippedTexts, type TextKey } from '../i18n/textLookup';
import type { TextOverrides } from '../i18n/translator';

export interface TextOverrideRow {
  readonly id: string;
  readonly locale: string;
  readonly key: string;
  /** Null means reset to the built-in text. */
  readonly text: string | null;
  /** An outbox operation for this row is waiting. */
  readonly pending: boolean;
  /** The server refused it: a needs-attention entry exists. */
  readonly refused: boolean;
}

export type { TextOverrides };

const kTextOverrideEntity = 'text_override' as const;

/**
 * The override rows of the signed-in account: a row counts only when its id is
 * the one the account derives for its language and key, so rows another account
 * left in this database never show. Signed out, there are none.
 */
export async function loadTextOverrides(adapter: DatabaseAdapter, ownerSub: string | null): Promise<TextOverrideRow[]> {
  if (ownerSub === null) return [];
  const rows = await adapter.select(
    'SELECT o.id, o.locale, o.key, o.text, ' +
      'EXISTS (SELECT 1 FROM outbox ob WHERE ob.entity_type = ? AND ob.entity_id = o.id) AS pending, ' +
      'EXISTS (SELECT 1 FROM needs_attention na WHERE na.entity_type = ? AND na.entity_id = o.id) AS refused ' +
      'FROM text_override o ORDER BY o.locale ASC, o.key ASC',
    [kTextOverrideEntity, kTextOverrideEntity],
  );
  const loaded = rows.map((row) => ({
    id: String(row.id),
    locale: String(row.locale),
    key: String(row.key),
    text: textOrNull(row.text),
    pending: Number(row.pending) === 1,
    refused: Number(row.refused) === 1,
  }));
  const owned = await Promise.all(
    loaded.map(async (row) => (await deriveTextOverrideId(ownerSub, row.locale, row.key)) === row.id),
  );
  return loaded.filter((_, index) => owned[index]);
}

/** One override change: the row statement and its operation, in one local write. */
export function writeTextOverrideOp(
  adapter: DatabaseAdapter,
  id: string,
  opType: AccountRowOpType,
  fields: Readonly<Record<string, string | null>>,
): Promise<void> {
  return writeAccountRowOp(adapter, kTextOverrideEntity, id, opType, fields);
}

async function overrideExists(adapter: DatabaseAdapter, id: string): Promise<boolean> {
  return (await adapter.select('SELECT id FROM text_override WHERE id = ?', [id])).length > 0;
}

/** Stores the account's text for a language and key: an update of the row when it exists, else its creation. */
export async function saveTextOverride(
  adapter: DatabaseAdapter,
  ownerSub: string,
  locale: string,
  key: string,
  text: string,
): Promise<void> {
  const id = await deriveTextOverrideId(ownerSub, locale, key);
  const normalized = normalizeText(text);
  if (await overrideExists(adapter, id)) await writeTextOverrideOp(adapter, id, 'update', { text: normalized });
  else await writeTextOverrideOp(adapter, id, 'create', { locale, key, text: normalized });
}

/** Back to the built-in text: the row stays, with no text. Nothing to do where no override was ever made. */
export async function resetTextOverride(
  adapter: DatabaseAdapter,
  ownerSub: string,
  locale: string,
  key: string,
): Promise<void> {
  const id = await deriveTextOverrideId(ownerSub, locale, key);
  if (await overrideExists(adapter, id)) await writeTextOverrideOp(adapter, id, 'update', { text: null });
}

/** One language of one key as the texts screen shows it. */
export interface TextLine {
  readonly text: string;
  readonly shipped: string;
  readonly edited: boolean;
  readonly pending: boolean;
  readonly refused: boolean;
}

export interface TextRow {
  readonly key: string;
  /** The part of the key before its first dot; keys without one (server codes) share the last group. */
  readonly group: string;
  readonly en: TextLine;
  readonly fa: TextLine;
}

/** The group of keys without a dot: sorts after every other group. */
export const SERVER_TEXTS_GROUP = '\uffff';

function lineOf(shipped: string, row: TextOverrideRow | undefined): TextLine {
  const edited = row !== undefined && row.text !== null;
  return {
    text: edited ? row.text : shipped,
    shipped,
    edited,
    pending: row?.pending ?? false,
    refused: row?.refused ?? false,
  };
}

/** One row per built-in key, in dictionary order, each language with its override where one is stored. */
export function buildTextRows(overrideRows: readonly TextOverrideRow[]): TextRow[] {
  // Later rows win, as in the translator.
  const byLocaleKey = new Map<string, TextOverrideRow>();
  for (const row of overrideRows) byLocaleKey.set(`${row.locale}\n${row.key}`, row);
  const texts = shippedTexts();
  return (Object.keys(texts) as TextKey[]).map((key) => {
    const dot = key.indexOf('.');
    return {
      key,
      group: dot === -1 ? SERVER_TEXTS_GROUP : key.slice(0, dot),
      en: lineOf(texts[key].en, byLocaleKey.get(`en\n${key}`)),
      fa: lineOf(texts[key].fa, byLocaleKey.get(`fa\n${key}`)),
    };
  });
}

/** The rows whose key or either text contains the query, without regard to case; a blank query keeps all. */
export function filterTextRows(rows: readonly TextRow[], query: string): TextRow[] {
  const needle = query.trim().toLowerCase();
  if (needle === '') return [...rows];
  return rows.filter(
    (row) =>
      row.key.toLowerCase().includes(needle) ||
      row.en.text.toLowerCase().includes(needle) ||
      row.fa.text.toLowerCase().includes(needle),
  );
}

/** The rows grouped by their group, keeping the dictionary's order inside each group. */
export function groupRows(rows: readonly TextRow[]): { group: string; rows: TextRow[] }[] {
  const groups = new Map<string, TextRow[]>();
  for (const row of rows) {
    const list = groups.get(row.group);
    if (list) list.push(row);
    else groups.set(row.group, [row]);
  }
  return [...groups.entries()]
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([group, list]) => ({ group, rows: list }));
}

/** Edited lines, English and Persian counted apart. */
export function countEditedTexts(rows: readonly TextRow[]): number {
  return rows.reduce((sum, row) => sum + (row.en.edited ? 1 : 0) + (row.fa.edited ? 1 : 0), 0);
}

export type OverrideCheck =
  { readonly kind: 'ok' } | { readonly kind: 'empty' } | { readonly kind: 'missingPlaceholder'; readonly token: string };

/**
 * Whether a replacement can stand in for the built-in text: not blank, and
 * keeping every placeholder the built-in text has (it may add, repeat or
 * reorder them).
 */
export function checkOverrideText(value: string, shipped: string): OverrideCheck {
  if (value.trim() === '') return { kind: 'empty' };
  const present = new Set(listPlaceholders(value));
  const missing = listPlaceholders(shipped).find((name) => !present.has(name));
  return missing === undefined ? { kind: 'ok' } : { kind: 'missingPlaceholder', token: missing };
}

/** The texts that win over the built-in ones; later rows win, resets and unknown languages are skipped. */
export function overridesByLocale(rows: readonly TextOverrideRow[]): TextOverrides {
  // Keys arrive from other devices: maps without a prototype keep a key such
  // as "__proto__" an ordinary entry.
  const en = Object.create(null) as Record<string, string>;
  const fa = Object.create(null) as Record<string, string>;
  for (const row of rows) {
    if (row.text === null) continue;
    if (row.locale === 'en') en[row.key] = row.text;
    else if (row.locale === 'fa') fa[row.key] = row.text;
  }
  return { en, fa };
}
