import { useEffect, useRef } from 'react';

/**
 * For a page or panel that opens in place of what was pressed: on opening, the focus moves to
 * it (an element given `tabIndex={-1}`), unless something inside it already took the focus.
 */
export function useFocusOnOpen<E extends HTMLElement>() {
  const ref = useRef<E>(null);
  useEffect(() => {
    const element = ref.current;
    if (element !== null && !element.contains(document.activeElement)) element.focus({ preventScroll: true });
  }, []);
  return ref;
}
