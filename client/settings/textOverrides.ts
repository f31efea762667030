// The user's per-language replacements of built-in texts: rows of the
// synchronised `text_override` table, turned into the translator's maps.
import type { DatabaseAdapter } from '../data/adapter';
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

const kTextOverrideEntity = 'text_override';

export async function loadTextOverrides(adapter: DatabaseAdapter): Promise<TextOverrideRow[]> {
  const rows = await adapter.select(
    'SELECT o.id, o.locale, o.key, o.text, ' +
      'EXISTS (SELECT 1 FROM outbox ob WHERE ob.entity_type = ? AND ob.entity_id = o.id) AS pending, ' +
      'EXISTS (SELECT 1 FROM needs_attention na WHERE na.entity_type = ? AND na.entity_id = o.id) AS refused ' +
      'FROM text_override o ORDER BY o.locale ASC, o.key ASC',
    [kTextOverrideEntity, kTextOverrideEntity],
  );
  return rows.map((row) => ({
    id: String(row.id),
    locale: String(row.locale),
    key: String(row.key),
    text: row.text === null || row.text === undefined ? null : String(row.text),
    pending: Number(row.pending) === 1,
    refused: Number(row.refused) === 1,
  }));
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
