// A test OpenID Connect provider on loopback (oidc-provider 8): the one public client of the
// app with PKCE S256, refresh tokens without a consent prompt, and an account that signs in
// without a form when a test asks for it. Tests control it in process; see README.md.
import { generateKeyPairSync } from 'node:crypto';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import Provider, { type Configuration } from 'oidc-provider';

export const CLIENT_ID = 'quorvane-api';
export const LOOPBACK_REDIRECT_URI = 'http://127.0.0.1:8734/callback';
/** The display name the provider gives an account. */
export function displayNameOf(account: string): string {
  return `${account.charAt(0).toUpperCase()}${account.slice(1)} Example`;
}

export const SCOPES = 'openid profile offline_access api.quorvane';

export interface IssuedAccessToken {
  readonly token: string;
  readonly subject: string;
}

export interface IdentityProviderOptions {
  /** Loopback port; 0 picks a free one. */
  port?: number;
  /** Access-token lifetime in seconds (default 3600). */
  accessTokenTtl?: number;
}

export interface IdentityProvider {
  /** The issuer and authority, "http://127.0.0.1:<port>". */
  readonly issuer: string;
  /** From now on the authorization signs in this account at once (no form); null shows the form. */
  signInAutomatically(account: string | null): void;
  /** Every access token issued so far, in order. */
  readonly accessTokens: readonly IssuedAccessToken[];
  /** Called for every access token issued from now on (code exchange and renewal). */
  onAccessToken(listener: (issued: IssuedAccessToken) => void): () => void;
  /** Ends every access token of `subject` (all subjects when absent): they no longer introspect. */
  expireAccessTokens(subject?: string): Promise<readonly string[]>;
  /** Revokes every grant of `subject`: its refresh tokens then answer invalid_grant. */
  revokeGrants(subject: string): Promise<void>;
  close(): Promise<void>;
}

interface GrantRecord {
  readonly grantId: string;
  readonly subject: string;
}

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

async function readForm(request: IncomingMessage): Promise<URLSearchParams> {
  let body = '';
  for await (const chunk of request) body += String(chunk);
  return new URLSearchParams(body);
}

export async function startIdentityProvider(options: IdentityProviderOptions = {}): Promise<IdentityProvider> {
  const server: Server = createServer();
  await new Promise<void>((resolve) => server.listen(options.port ?? 0, '127.0.0.1', resolve));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  const issuer = `http://127.0.0.1:${port}`;

  const configuration: Configuration = {
    clients: [
      {
        client_id: CLIENT_ID,
        // A public native client: no secret, a loopback redirect.
        application_type: 'native',
        token_endpoint_auth_method: 'none',
        redirect_uris: [LOOPBACK_REDIRECT_URI],
        grant_types: ['authorization_code', 'refresh_token'],
        response_types: ['code'],
      },
    ],
    pkce: { required: () => true, methods: ['S256'] },
    scopes: ['openid', 'profile', 'offline_access', 'api.quorvane'],
    claims: { openid: ['sub'], profile: ['name'] },
    // The profile in the ID token itself: the client makes no user-info request.
    conformIdTokenClaims: false,
    // A display name apart from the subject, as a real account has ("alice" is "Alice Example").
    findAccount: (_ctx, id) => Promise.resolve({ accountId: id, claims: () => ({ sub: id, name: displayNameOf(id) }) }),
    interactions: { url: (_ctx, interaction) => `/interaction/${interaction.uid}` },
    features: { devInteractions: { enabled: false }, revocation: { enabled: true } },
    // The client never sends prompt=consent, so offline_access alone would not be kept.
    issueRefreshToken: () => true,
    // The page calls the token endpoint from its own origin (quorvane://localhost).
    clientBasedCORS: () => true,
    ttl: {
      AccessToken: options.accessTokenTtl ?? 3600,
      IdToken: 3600,
      RefreshToken: 24 * 3600,
      Grant: 24 * 3600,
      Interaction: 600,
      Session: 24 * 3600,
    },
    // A signing key of this run only.
    jwks: { keys: [generateKeyPairSync('rsa', { modulusLength: 2048 }).privateKey.export({ format: 'jwk' })] },
    cookies: { keys: ['quorvane-test-identity-provider'] },
  };
  const provider = new Provider(issuer, configuration);
  provider.on('server_error', (_ctx: unknown, error: unknown) => console.error('identity provider:', error));

  let automaticAccount: string | null = null;
  const accessTokens: IssuedAccessToken[] = [];
  const grants: GrantRecord[] = [];
  const listeners = new Set<(issued: IssuedAccessToken) => void>();
  provider.on('access_token.saved', (token: { jti: string; accountId: string; grantId: string }) => {
    const issued = { token: token.jti, subject: token.accountId };
    accessTokens.push(issued);
    if (!grants.some((g) => g.grantId === token.grantId)) grants.push({ grantId: token.grantId, subject: token.accountId });
    for (const listener of listeners) listener(issued);
  });

  async function finishSignIn(request: IncomingMessage, response: ServerResponse, account: string): Promise<void> {
    const details = await provider.interactionDetails(request, response);
    const grant = details.grantId
      ? ((await provider.Grant.find(details.grantId)) ?? new provider.Grant({ accountId: account, clientId: CLIENT_ID }))
      : new provider.Grant({ accountId: account, clientId: CLIENT_ID });
    grant.addOIDCScope(SCOPES);
    const grantId = await grant.save();
    await provider.interactionFinished(
      request,
      response,
      { login: { accountId: account }, consent: { grantId } },
      { mergeWithLastSubmission: false },
    );
  }

  async function interaction(request: IncomingMessage, response: ServerResponse): Promise<void> {
    if (request.method === 'POST') {
      const account = (await readForm(request)).get('account')?.trim();
      if (account) return finishSignIn(request, response, account);
    } else if (automaticAccount !== null) {
      return finishSignIn(request, response, automaticAccount);
    }
    const details = await provider.interactionDetails(request, response);
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(
      `<!doctype html><title>Test sign-in</title><form method="post" action="/interaction/${escapeHtml(details.uid)}">` +
        '<label>Account <input name="account" autofocus></label> <button>Sign in</button></form>',
    );
  }

  const handle = provider.callback();
  server.on('request', (request: IncomingMessage, response: ServerResponse) => {
    if (request.url?.startsWith('/interaction/')) {
      interaction(request, response).catch((error: unknown) => {
        console.error('identity provider interaction:', error);
        if (!response.headersSent) response.writeHead(400);
        response.end();
      });
      return;
    }
    void handle(request, response);
  });

  return {
    issuer,
    signInAutomatically(account) {
      automaticAccount = account;
    },
    get accessTokens() {
      return accessTokens;
    },
    onAccessToken(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    async expireAccessTokens(subject) {
      const ended = accessTokens.filter((t) => subject === undefined || t.subject === subject).map((t) => t.token);
      for (const token of ended) await (await provider.AccessToken.find(token))?.destroy();
      return ended;
    },
    async revokeGrants(subject) {
      for (const { grantId } of grants.filter((g) => g.subject === subject)) {
        await Promise.all([
          provider.AccessToken.revokeByGrantId(grantId),
          provider.RefreshToken.revokeByGrantId(grantId),
          provider.Grant.adapter.destroy(grantId),
        ]);
      }
    },
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
