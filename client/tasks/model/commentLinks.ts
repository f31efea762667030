// Web addresses inside a comment's text. A segment becomes a link only through
// `safeWebAddress`, so no other scheme (javascript:, data:, file:) ever reaches an href.

export type CommentSegment =
  { readonly kind: 'text'; readonly text: string } | { readonly kind: 'link'; readonly text: string; readonly href: string };

export const LINK_PATTERN = /https?:\/\/[^\s<>"'`]+/giu;

// Sentence punctuation that ends a sentence after an address rather than belonging to it.
const kTrailingPunctuation = /[.,;:!?،؛…]+$/u;

function count(text: string, char: string): number {
  let n = 0;
  for (const c of text) if (c === char) n += 1;
  return n;
}

/** The address without the sentence punctuation and unbalanced closing brackets after it. */
export function trimLinkEnd(text: string): string {
  let out = text.replace(kTrailingPunctuation, '');
  for (;;) {
    const last = out.at(-1);
    if (last !== ')' && last !== ']') return out;
    const open = last === ')' ? '(' : '[';
    if (count(out, open) >= count(out, last)) return out;
    out = out.slice(0, -1).replace(kTrailingPunctuation, '');
  }
}

/** The address when it is an absolute http or https address with a host; otherwise null. */
export function safeWebAddress(text: string): string | null {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  if (url.hostname === '') return null;
  return text;
}

export function splitLinks(body: string): CommentSegment[] {
  const segments: CommentSegment[] = [];
  let plain = '';
  let from = 0;
  for (const match of body.matchAll(LINK_PATTERN)) {
    const start = match.index;
    const address = trimLinkEnd(match[0]);
    const href = address === '' ? null : safeWebAddress(address);
    if (href === null) continue;
    plain += body.slice(from, start);
    if (plain !== '') segments.push({ kind: 'text', text: plain });
    plain = '';
    segments.push({ kind: 'link', text: address, href });
    from = start + address.length;
  }
  plain += body.slice(from);
  if (plain !== '') segments.push({ kind: 'text', text: plain });
  return segments;
}
