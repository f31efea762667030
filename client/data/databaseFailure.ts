// What went wrong when the database chain failed at start, in words a user can act on.
import { errorText } from './adapter';
import { NewerDatabaseError } from './migrations';

/** Why the database could not be used; `other` carries the host's own text. */
export type DatabaseFailure =
  | { readonly kind: 'notADatabase' | 'damaged' | 'newerVersion' | 'cannotOpen' }
  | { readonly kind: 'other'; readonly text: string };

// SQLite's own texts, as the host hands them over unchanged.
const kKnownTexts: readonly { readonly text: string; readonly kind: 'notADatabase' | 'damaged' | 'cannotOpen' }[] = [
  { text: 'file is not a database', kind: 'notADatabase' },
  { text: 'database disk image is malformed', kind: 'damaged' },
  { text: 'unable to open database file', kind: 'cannotOpen' },
];

export function describeDatabaseFailure(reason: unknown): DatabaseFailure {
  if (reason instanceof NewerDatabaseError) return { kind: 'newerVersion' };
  const text = errorText(reason);
  const known = kKnownTexts.find((entry) => text.includes(entry.text));
  return known ? { kind: known.kind } : { kind: 'other', text };
}

/** Why a write failed when the user can do something about it; null for any other failure. */
export type SaveFailure = 'readOnly' | 'diskFull';

// SQLite's own texts for the two, as the host hands them over unchanged.
const kSaveFailureTexts: readonly { readonly text: string; readonly kind: SaveFailure }[] = [
  { text: 'attempt to write a readonly database', kind: 'readOnly' },
  { text: 'database or disk is full', kind: 'diskFull' },
];

export function describeSaveFailure(reason: unknown): SaveFailure | null {
  const text = errorText(reason);
  return kSaveFailureTexts.find((entry) => text.includes(entry.text))?.kind ?? null;
}
