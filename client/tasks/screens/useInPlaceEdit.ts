// Editing a step's text or a comment's body in place: the draft while the box is open, and its end,
// which keeps a changed, non-empty text and drops anything else.
import { useState } from 'react';

export function useInPlaceEdit(current: string, onCommit: (text: string) => void) {
  const [editing, setEditing] = useState<string | null>(null);
  const finish = (keep: boolean) => {
    if (editing === null) return;
    const next = editing.trim();
    setEditing(null);
    if (keep && next !== '' && next !== current) onCommit(next);
  };
  return { editing, start: () => setEditing(current), change: setEditing, finish };
}
