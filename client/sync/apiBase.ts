// Where the sync server lives. A built-in value of the page: no setting changes
// it; tests hand the client their own server's address instead.
export const DEFAULT_API_BASE_URL = 'https://sync.quorvane.app';
