import { useSyncExternalStore } from 'react';

/** The phone layout: narrower than 768 px. The style sheet's desktop rules use the exact complement. */
export const PHONE_MEDIA_QUERY = 'not all and (min-width: 768px)';

function phoneQuery(): MediaQueryList | null {
  if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return null;
  return window.matchMedia(PHONE_MEDIA_QUERY);
}

function subscribe(onChange: () => void): () => void {
  const query = phoneQuery();
  if (!query) return () => {};
  query.addEventListener('change', onChange);
  return () => query.removeEventListener('change', onChange);
}

function isPhoneNow(): boolean {
  return phoneQuery()?.matches ?? false;
}

/** True while the window is in the phone layout; every user re-renders when it crosses 768 px. */
export function useIsPhone(): boolean {
  return useSyncExternalStore(subscribe, isPhoneNow, () => false);
}
