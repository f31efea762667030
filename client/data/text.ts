// One canonical form for user text: Persian letters in place of their Arabic
// look-alikes and ASCII digits, so equal words compare equal on every device.

const kLetterMap: ReadonlyMap<number, string> = new Map([
  [0x064a, '\u06cc'], // Arabic yeh -> Farsi yeh
  [0x0649, '\u06cc'], // alef maksura -> Farsi yeh
  [0x0643, '\u06a9'], // Arabic kaf -> keheh
  [0x0629, '\u0647'], // teh marbuta -> heh
  [0x06c0, '\u0647'], // heh with yeh above -> heh
]);

function mapCodePoint(code: number): string | undefined {
  if (code >= 0x0660 && code <= 0x0669) return String(code - 0x0660);
  if (code >= 0x06f0 && code <= 0x06f9) return String(code - 0x06f0);
  return kLetterMap.get(code);
}

/** The canonical form of one character (one code point). */
export function normalizeChar(char: string): string {
  const code = char.codePointAt(0);
  return code === undefined ? char : (mapCodePoint(code) ?? char);
}

const hex = (code: number) => `\\u${code.toString(16).padStart(4, '0')}`;
// Every character `mapCodePoint` maps: all of them single UTF-16 units, so a text with none of
// them (most texts) is answered as it is, and the others are mapped in place.
const kMappedChars = new RegExp(
  `[${hex(0x0660)}-${hex(0x0669)}${hex(0x06f0)}-${hex(0x06f9)}${[...kLetterMap.keys()].map(hex).join('')}]`,
  'g',
);

/** The text with every character mapped; the length in code points is kept. */
export function normalizeText(text: string): string {
  return text.replace(kMappedChars, (char) => mapCodePoint(char.charCodeAt(0)) ?? char);
}

export function isNormalizedText(text: string): boolean {
  return normalizeText(text) === text;
}

/** A copy of a record of texts and nulls with every text normalised. */
export function normalizeRecordValues<K extends string>(
  record: Readonly<Record<K, string | null>>,
): Record<K, string | null> {
  const out = {} as Record<K, string | null>;
  for (const key of Object.keys(record) as K[]) {
    const value = record[key];
    out[key] = value === null ? null : normalizeText(value);
  }
  return out;
}

/** A shallow copy in which each listed field holding a text is normalised. */
export function normalizeFields<T extends object>(record: T, fields: readonly string[]): T {
  const out = { ...record } as Record<string, unknown>;
  for (const field of fields) {
    const value = out[field];
    if (typeof value === 'string') out[field] = normalizeText(value);
  }
  return out as T;
}

/**
 * `text` cut to at most `length` UTF-16 units without splitting a surrogate pair: a cut inside
 * one would leave half a character on screen and a lone surrogate in what is stored.
 */
export function cutText(text: string, length: number): string {
  if (text.length <= length) return text;
  const last = text.charCodeAt(length - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? length - 1 : length);
}
