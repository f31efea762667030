// How every call reaches the sync server: the request function under a time
// limit, the bearer token with its one refresh, and the envelope read back.
import type { DatabaseAdapter } from '../data/adapter';
import { NetworkError, readEnvelope, recordServerMinProtocol, SyncSignedOutError, SIGNED_OUT_MESSAGES } from './apiEnvelope';
import type { ServerRequest } from './wire';

export type FetchFn = (url: string, init?: RequestInit) => Promise<Response>;

/** No call may hold the sync queue silent longer than this: no byte for this long fails it. */
export const SERVER_REQUEST_TIMEOUT_MS = 30_000;

// Called through a wrapper: an unbound `fetch` throws in the web view.
export const pageFetch: FetchFn = (url, init) => fetch(url, init);

export interface SendOptions {
  fetchFn?: FetchFn;
  timeoutMs?: number;
}

function isAbort(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'AbortError';
}

// Statuses whose responses may not carry a body.
const kNullBodyStatuses = new Set([101, 204, 205, 304]);

class TimedOut extends Error {}

// The body read chunk by chunk, so that every chunk counts as a sign of life.
async function readBodyText(response: Response, alive: () => void): Promise<string> {
  if (!response.body) return response.text();
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let text = '';
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return text + decoder.decode();
    alive();
    text += decoder.decode(value, { stream: true });
  }
}

/**
 * Runs the request function under a time limit on silence: the call fails when
 * no byte has arrived for the limit, so a slow but live download of a large
 * page completes. Hands back the answer read into memory. The caller's own
 * abort passes through unchanged; past the limit the call fails with the
 * `TimedOut` marker.
 */
async function fetchWithinLimit(url: string, init: RequestInit, options: SendOptions): Promise<Response> {
  const fetchFn = options.fetchFn ?? pageFetch;
  const timeoutMs = options.timeoutMs ?? SERVER_REQUEST_TIMEOUT_MS;
  const controller = new AbortController();
  const callerSignal = init.signal ?? null;
  const forwardAbort = (): void => controller.abort(callerSignal?.reason);
  if (callerSignal?.aborted) forwardAbort();
  else callerSignal?.addEventListener('abort', forwardAbort, { once: true });

  let timer: ReturnType<typeof setTimeout> | undefined;
  let silenced: (error: Error) => void = () => undefined;
  const limit = new Promise<never>((_, reject) => {
    silenced = reject;
  });
  const arm = (): void => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      silenced(new TimedOut(`no byte within ${timeoutMs} ms`));
      controller.abort();
    }, timeoutMs);
  };
  arm();
  const attempt = (async () => {
    const response = await fetchFn(url, { ...init, signal: controller.signal });
    arm();
    const text = await readBodyText(response, arm);
    return new Response(kNullBodyStatuses.has(response.status) ? null : text, {
      status: response.status,
      statusText: response.statusText,
      headers: response.headers,
    });
  })();
  // The limit wins even over a request function that ignores the signal: a late failure of the
  // attempt has lost the race and is dropped.
  attempt.catch(() => undefined);
  try {
    return await Promise.race([attempt, limit]);
  } finally {
    clearTimeout(timer);
    callerSignal?.removeEventListener('abort', forwardAbort);
  }
}

/** The request function with its failures as `NetworkError` (aborts pass unchanged). */
export async function sendRequest(url: string, init: RequestInit = {}, options: SendOptions = {}): Promise<Response> {
  try {
    return await fetchWithinLimit(url, init, options);
  } catch (error) {
    if (error instanceof TimedOut) throw new NetworkError(url, error);
    if (isAbort(error)) throw error;
    throw new NetworkError(url, error);
  }
}

/**
 * The plain request function under the time limit, for calls whose failures
 * reach the caller as they are (sign-in): only a missed limit becomes a
 * `NetworkError`.
 */
export async function sendWithinLimit(url: string, init: RequestInit = {}, options: SendOptions = {}): Promise<Response> {
  try {
    return await fetchWithinLimit(url, init, options);
  } catch (error) {
    if (error instanceof TimedOut) throw new NetworkError(url, error);
    throw error;
  }
}

export interface TokenSource {
  /** The current access token, also when it has expired; null when signed out. */
  getAccessToken(): string | null | Promise<string | null>;
  /**
   * A renewed token after the server refused `rejected` with a 401, or null when there is none.
   * Callers refused the same token share one renewal.
   */
  refreshAccessToken?: (rejected: string) => Promise<string | null>;
}

/** `init` with the bearer token in its headers. */
export function withBearer(init: RequestInit, token: string): RequestInit {
  const headers = new Headers(init.headers);
  headers.set('Authorization', `Bearer ${token}`);
  return { ...init, headers };
}

/**
 * Sends with the bearer token and refreshes it once on a 401. Null means the
 * call was skipped: no token, or the refresh gave none.
 */
export async function authorizedRequest(
  url: string,
  init: RequestInit,
  tokens: TokenSource,
  send: (url: string, init: RequestInit) => Promise<Response>,
): Promise<Response | null> {
  const token = await tokens.getAccessToken();
  if (token === null) return null;
  const response = await send(url, withBearer(init, token));
  if (response.status !== 401 || !tokens.refreshAccessToken) return response;
  const renewed = await tokens.refreshAccessToken(token);
  if (renewed === null) return null;
  return send(url, withBearer(init, renewed));
}

/** The envelope's content; the server's minimum protocol version is recorded either way. */
export async function readResponse(
  adapter: DatabaseAdapter,
  deviceId: string,
  response: Response,
  label: string,
): Promise<unknown> {
  let content: unknown;
  try {
    content = await readEnvelope(response, label);
  } catch (error) {
    await recordServerMinProtocol(adapter, deviceId, { error });
    throw error;
  }
  await recordServerMinProtocol(adapter, deviceId, { result: content });
  return content;
}

/** The full address of a request under a base address. */
export function requestUrl(apiBaseUrl: string, request: ServerRequest): string {
  return `${apiBaseUrl.replace(/\/+$/, '')}${request.path}`;
}

/** Method, headers and body of a request; the token is added separately. */
export function requestInit(request: ServerRequest): RequestInit {
  if (request.body === undefined) return { method: request.method };
  return {
    method: request.method,
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(request.body),
  };
}

export interface ApiClientOptions extends TokenSource, SendOptions {
  adapter: DatabaseAdapter;
  /** The local device id, whose row records the server's minimum protocol. */
  deviceId: string;
  apiBaseUrl: string;
}

export interface ServerAnswer {
  readonly content: unknown;
  /** The answer's `X-Trace-Id`, kept for the entries made from it. */
  readonly traceId: string | null;
}

export interface ApiClient {
  /** One authorized call; null when it was skipped for want of a token. */
  call(request: ServerRequest): Promise<ServerAnswer | null>;
  /**
   * A request function for device registration before a push: the current
   * token (not the one it is handed), one refresh, network failures as
   * `NetworkError`, and `SyncSignedOutError` when there is no token.
   */
  registrationFetch: FetchFn;
}

export function createApiClient(options: ApiClientOptions): ApiClient {
  const send = (url: string, init: RequestInit): Promise<Response> => sendRequest(url, init, options);

  return {
    async call(request) {
      const response = await authorizedRequest(requestUrl(options.apiBaseUrl, request), requestInit(request), options, send);
      if (response === null) return null;
      const content = await readResponse(options.adapter, options.deviceId, response, request.label);
      return { content, traceId: response.headers.get('X-Trace-Id') };
    },
    async registrationFetch(url, init = {}) {
      const response = await authorizedRequest(url, init, options, send);
      if (response === null) throw new SyncSignedOutError(SIGNED_OUT_MESSAGES.registration);
      return response;
    },
  };
}
