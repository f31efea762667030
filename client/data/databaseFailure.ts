// What went wrong when the database chain failed at start, in words a user can act on.
import { hostErrorCode, type HostErrorCode } from '../host';
import { errorText } from './adapter';
import { NewerDatabaseError } from './migrations';

/** Why the database could not be used; `other` carries the host's own text. */
export type DatabaseFailure =
  | { readonly kind: 'notADatabase' | 'damaged' | 'newerVersion' | 'cannotOpen' }
  | { readonly kind: 'other'; readonly text: string };

// The host names the kind of failure beside its text.
const kKnownCodes: Partial<Record<HostErrorCode, 'notADatabase' | 'damaged' | 'cannotOpen'>> = {
  not_a_database: 'notADatabase',
  corrupt: 'damaged',
  cannot_open: 'cannotOpen',
};

export function describeDatabaseFailure(reason: unknown): DatabaseFailure {
  if (reason instanceof NewerDatabaseError) return { kind: 'newerVersion' };
  const code = hostErrorCode(reason);
  const known = code === null ? undefined : kKnownCodes[code];
  return known ? { kind: known } : { kind: 'other', text: errorText(reason) };
}

/** Why a write failed when the user can do something about it; null for any other failure. */
export type SaveFailure = 'readOnly' | 'diskFull';

// The host names the two by their kind beside the text.
const kSaveFailureCodes: Partial<Record<HostErrorCode, SaveFailure>> = {
  read_only: 'readOnly',
  full: 'diskFull',
};

export function describeSaveFailure(reason: unknown): SaveFailure | null {
  const code = hostErrorCode(reason);
  return (code === null ? undefined : kSaveFailureCodes[code]) ?? null;
}
