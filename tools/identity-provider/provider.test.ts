import { createHash, randomBytes } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { followAuthorization } from './browser';
import { CLIENT_ID, LOOPBACK_REDIRECT_URI, SCOPES, startIdentityProvider, type IdentityProvider } from './provider';

let idp: IdentityProvider;
beforeAll(async () => {
  idp = await startIdentityProvider();
  idp.signInAutomatically('alice');
});
afterAll(() => idp.close());

const kPageOrigin = 'quorvane://localhost';

function authorizeUrl(params: Record<string, string>): string {
  const url = new URL(`${idp.issuer}/auth`);
  const all = { client_id: CLIENT_ID, redirect_uri: LOOPBACK_REDIRECT_URI, response_type: 'code', scope: SCOPES, state: 's1', ...params };
  for (const [key, value] of Object.entries(all)) url.searchParams.set(key, value);
  return url.toString();
}

function pkce() {
  const verifier = randomBytes(32).toString('base64url');
  return { verifier, challenge: createHash('sha256').update(verifier).digest('base64url') };
}

async function token(body: Record<string, string>) {
  const response = await fetch(`${idp.issuer}/token`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', Origin: kPageOrigin },
    body: new URLSearchParams({ client_id: CLIENT_ID, ...body }),
  });
  return {
    status: response.status,
    cors: response.headers.get('access-control-allow-origin'),
    body: (await response.json()) as Record<string, unknown>,
  };
}

async function signIn() {
  const { verifier, challenge } = pkce();
  const redirect = new URL(await followAuthorization(authorizeUrl({ code_challenge: challenge, code_challenge_method: 'S256' })));
  expect(redirect.searchParams.get('state')).toBe('s1');
  return token({
    grant_type: 'authorization_code',
    code: redirect.searchParams.get('code')!,
    redirect_uri: LOOPBACK_REDIRECT_URI,
    code_verifier: verifier,
  });
}

describe('the test identity provider', () => {
  it('publishes the endpoints the app needs under its own origin', async () => {
    const discovery = (await (await fetch(`${idp.issuer}/.well-known/openid-configuration`)).json()) as Record<string, unknown>;
    expect(discovery).toMatchObject({
      issuer: idp.issuer,
      authorization_endpoint: `${idp.issuer}/auth`,
      token_endpoint: `${idp.issuer}/token`,
      code_challenge_methods_supported: ['S256'],
    });
    expect(discovery.scopes_supported).toEqual(expect.arrayContaining(SCOPES.split(' ')));
  });

  it('signs the automatic account in without a form and issues a refresh token for the page', async () => {
    const answer = await signIn();
    expect(answer.status).toBe(200);
    expect(answer.cors).toBe(kPageOrigin);
    expect(answer.body).toMatchObject({ token_type: 'Bearer', scope: expect.stringContaining('api.quorvane') });
    expect(typeof answer.body.refresh_token).toBe('string');
    expect(typeof answer.body.id_token).toBe('string');
    expect(idp.accessTokens.at(-1)).toEqual({ token: answer.body.access_token, subject: 'alice' });
  });

  it('refuses an authorization without PKCE and a code exchanged with the wrong verifier', async () => {
    const refused = new URL(await followAuthorization(authorizeUrl({})));
    expect(refused.searchParams.get('error')).toBe('invalid_request');

    const { challenge } = pkce();
    const redirect = new URL(await followAuthorization(authorizeUrl({ code_challenge: challenge, code_challenge_method: 'S256' })));
    const wrong = await token({
      grant_type: 'authorization_code',
      code: redirect.searchParams.get('code')!,
      redirect_uri: LOOPBACK_REDIRECT_URI,
      code_verifier: pkce().verifier,
    });
    expect(wrong.body.error).toBe('invalid_grant');
  });

  it('renews with a rotated refresh token until the grant is revoked', async () => {
    const first = await signIn();
    const renewed = await token({ grant_type: 'refresh_token', refresh_token: String(first.body.refresh_token) });
    expect(renewed.status).toBe(200);
    expect(renewed.body.refresh_token).not.toBe(first.body.refresh_token);

    await idp.revokeGrants('alice');
    const refused = await token({ grant_type: 'refresh_token', refresh_token: String(renewed.body.refresh_token) });
    expect(refused.status).toBe(400);
    expect(refused.body.error).toBe('invalid_grant');
  });

  it('shows a form when no account signs in automatically', async () => {
    idp.signInAutomatically(null);
    try {
      await expect(followAuthorization(authorizeUrl({ code_challenge: pkce().challenge, code_challenge_method: 'S256' }))).rejects.toThrow(
        /stopped at 200 for \/interaction\//,
      );
    } finally {
      idp.signInAutomatically('alice');
    }
  });
});
