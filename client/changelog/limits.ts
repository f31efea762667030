// Limits shared by the change log and the editors.

/** The default delay of the debounced push after a local write. */
export const PUSH_DEBOUNCE_MS = 2000;

/** The longest user text an input accepts, in characters. */
export const MAX_TEXT_LENGTH = 65536;
