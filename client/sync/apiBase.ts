// Where the sync server lives. A built-in value of the page: no setting changes
// it; a test build replaces it when it is built (vite.config.ts), and tests of the
// client hand it their own server's address instead.
declare const __QUORVANE_SYNC_ORIGIN__: string | undefined;

export const DEFAULT_API_BASE_URL: string =
  typeof __QUORVANE_SYNC_ORIGIN__ === 'string' ? __QUORVANE_SYNC_ORIGIN__ : 'https://sync.quorvane.app';
