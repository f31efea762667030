// Which key presses commit a text box.
import type { KeyboardEvent } from 'react';

/** Enter that commits, not the one that ends an input method's composition. */
export function isCommitEnter(event: KeyboardEvent): boolean {
  return event.key === 'Enter' && !event.nativeEvent.isComposing;
}
