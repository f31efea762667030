// The sign-in service's built-in settings. None of them changes at run time; a test build
// replaces the identity provider's origin when it is built (see vite.config.ts).

declare const __QUORVANE_IDENTITY_ORIGIN__: string | undefined;

export const OIDC_AUTHORITY: string =
  typeof __QUORVANE_IDENTITY_ORIGIN__ === 'string' ? __QUORVANE_IDENTITY_ORIGIN__ : 'https://id.quorvane.app';
export const OIDC_CLIENT_ID = 'quorvane-api';
export const OIDC_SCOPES = 'openid profile offline_access api.quorvane';
export const LOOPBACK_PORT = 8734;
export const DESKTOP_REDIRECT_URI = `http://127.0.0.1:${LOOPBACK_PORT}/callback`;

/** No token request may hold up the sync queue longer than this. */
export const TOKEN_REQUEST_TIMEOUT_S = 30;

/** The text values of the sign-in state. */
export type AuthState = 'signed-out' | 'signed-in' | 'sign-in-to-sync';
