// The Notes item of the navigation, pressed while the notes are shown, asks for their list: an
// item open where the list has no room (a narrow window, a phone, a brainstorm) folds the list
// away, and the item brings it back.
import { useEffect } from 'react';

const requests = new EventTarget();

export function requestNotesList(): void {
  requests.dispatchEvent(new Event('list'));
}

export function useNotesListRequest(onRequest: () => void): void {
  useEffect(() => {
    requests.addEventListener('list', onRequest);
    return () => requests.removeEventListener('list', onRequest);
  }, [onRequest]);
}
