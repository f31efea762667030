// Limits shared by the change log and the editors.

/** The longest user text an input accepts, in characters. */
export const MAX_TEXT_LENGTH = 65536;
