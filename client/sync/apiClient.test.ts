import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { envelope, errorEnvelope, startSyncServer, type SyncServer } from '../../tools/sync-server/server';
import { ApiError, NetworkError, readDeviceSyncStatus, updateRequiredError } from './apiEnvelope';
import { createApiClient, sendRequest, type ApiClientOptions } from './apiClient';
import { ensureDeviceId } from '../changelog/device';
import { columnOf, openTestDatabase, type TestDatabase } from '../test-support/testDatabase';
import {
  aiUsageRequest,
  briefingSummaryRequest,
  discardRequest,
  fullResyncRequest,
  pullRequest,
  pushRequest,
  registerDeviceRequest,
  retryRequest,
  updateProbeRequest,
  type ServerRequest,
} from './wire';

let server: SyncServer;
let db: TestDatabase;
let deviceId: string;

beforeAll(async () => {
  server = await startSyncServer({ tokens: { 'token-a': 'alice', 'token-b': 'alice' } });
  db = await openTestDatabase();
  deviceId = await ensureDeviceId(db.adapter);
});
afterAll(async () => {
  await server.close();
  await db.close();
});
beforeEach(async () => {
  server.faults.clear();
  server.requests.length = 0;
  server.state.advertisedMinProtocolVersion = null;
  server.state.traceIds = true;
  await db.adapter.execute('UPDATE device SET server_min_protocol_version = NULL');
});

function client(options: Partial<ApiClientOptions> = {}) {
  return createApiClient({
    adapter: db.adapter,
    deviceId,
    apiBaseUrl: server.url,
    getAccessToken: () => 'token-a',
    timeoutMs: 2000,
    ...options,
  });
}

async function storedMinimum(): Promise<string | null> {
  return (await columnOf(db.adapter, 'SELECT server_min_protocol_version FROM device'))[0] ?? null;
}

const register = registerDeviceRequest('device-1');
const push = pushRequest('device-1', []);
const pull = pullRequest({ since: 0, deviceId: 'device-1' });

interface ErrorCase {
  name: string;
  arrange(): void;
  request: ServerRequest;
  storedBefore?: number;
  expected: {
    name: 'ApiError' | 'NetworkError';
    message: string;
    status?: number | null;
    code?: string | null;
    details?: unknown;
    retryAfterMs?: number | null;
  };
  storedAfter?: string | null;
}

const kErrorCases: ErrorCase[] = [
  {
    name: 'a conflict with a field message',
    arrange: () =>
      server.faults.answerNext(
        { path: '/sync/push' },
        { status: 409, body: errorEnvelope('SYNC_VALIDATION', 'Title is required.', 'title') },
      ),
    request: push,
    expected: {
      name: 'ApiError',
      message: 'POST /sync/push failed: 409 SYNC_VALIDATION',
      status: 409,
      code: 'SYNC_VALIDATION',
      details: [{ type: 'error', code: 'SYNC_VALIDATION', text: 'Title is required.', field: 'title' }],
    },
  },
  {
    name: 'a server error page',
    arrange: () => server.faults.serverErrorNext({ path: '/sync/pull' }),
    request: pull,
    expected: {
      name: 'ApiError',
      message: 'GET /sync/pull failed: 500 response is not a { content, messages } envelope',
      status: 500,
      code: null,
      details: null,
    },
  },
  {
    name: 'an error message without a code',
    arrange: () => server.faults.answerNext({}, { status: 400, body: envelope(null, [{ type: 'error', text: 'no' }]) }),
    request: register,
    expected: { name: 'ApiError', message: 'POST /devices/register failed: 400 unreadable response', code: null },
  },
  {
    name: 'a 2xx answer that holds an error message',
    arrange: () => server.faults.answerNext({}, { status: 200, body: errorEnvelope('INTERNAL_ERROR') }),
    request: register,
    expected: { name: 'ApiError', message: 'POST /devices/register failed: 200 INTERNAL_ERROR', status: 200, details: [] },
  },
  {
    name: 'a failed status with an envelope but no error message',
    arrange: () =>
      server.faults.answerNext({}, { status: 503, body: envelope({}, [{ type: 'warning', code: 'HEALTH_NOT_READY', text: 'x' }]) }),
    request: register,
    expected: { name: 'ApiError', message: 'POST /devices/register failed: 503 response is not a { content, messages } envelope' },
  },
  {
    name: 'a 429 that asks to wait two minutes',
    arrange: () => server.faults.answerNext({}, { status: 429, body: envelope(null, []), headers: { 'Retry-After': '120' } }),
    request: register,
    expected: {
      name: 'ApiError',
      message: 'POST /devices/register failed: 429 response is not a { content, messages } envelope',
      code: null,
      retryAfterMs: 120_000,
    },
  },
  {
    name: 'a 429 that asks to wait past a date long gone',
    arrange: () =>
      server.faults.answerNext(
        {},
        { status: 429, body: errorEnvelope('SYNC_BATCH_TOO_LARGE'), headers: { 'Retry-After': 'Wed, 21 Oct 2015 07:28:00 GMT' } },
      ),
    request: register,
    expected: { name: 'ApiError', message: 'POST /devices/register failed: 429 SYNC_BATCH_TOO_LARGE', retryAfterMs: 0 },
  },
  {
    name: 'a bare 429 and a wait that cannot be read',
    arrange: () => server.faults.answerNext({}, { status: 429, rawBody: 'slow down', headers: { 'Retry-After': 'soon' } }),
    request: register,
    expected: {
      name: 'ApiError',
      message: 'POST /devices/register failed: 429 response is not a { content, messages } envelope',
      code: null,
      retryAfterMs: null,
    },
  },
  {
    name: 'a body that is not JSON',
    arrange: () => server.faults.malformedNext(),
    request: register,
    expected: { name: 'ApiError', message: 'POST /devices/register failed: 200 response is not a { content, messages } envelope' },
  },
  {
    name: 'messages that are not a list',
    arrange: () => server.faults.answerNext({}, { status: 200, body: { content: {}, messages: {} } }),
    request: register,
    expected: { name: 'ApiError', message: 'POST /devices/register failed: 200 response is not a { content, messages } envelope' },
  },
  {
    name: 'an envelope without content',
    arrange: () => server.faults.answerNext({}, { status: 200, body: { messages: [] } }),
    request: register,
    expected: { name: 'ApiError', message: 'POST /devices/register failed: 200 response is not a { content, messages } envelope' },
  },
  {
    name: 'an expired token with no way to renew it',
    arrange: () => server.faults.unauthorizedNext(),
    request: register,
    expected: { name: 'ApiError', message: 'POST /devices/register failed: 401 AUTH_SIGNED_OUT', status: 401, code: 'AUTH_SIGNED_OUT' },
  },
  {
    name: 'a path the server does not know',
    arrange: () => undefined,
    request: { method: 'GET', path: '/sync/nowhere', label: 'GET /sync/nowhere' },
    expected: { name: 'ApiError', message: 'GET /sync/nowhere failed: 404 NOT_FOUND', status: 404 },
  },
  {
    name: 'a refused protocol version',
    arrange: () => server.faults.refuseProtocolBelow(7),
    request: register,
    expected: {
      name: 'ApiError',
      message: 'POST /devices/register failed: 426 SYNC_PROTOCOL_UNSUPPORTED',
      code: 'SYNC_PROTOCOL_UNSUPPORTED',
    },
    storedAfter: '7',
  },
  {
    name: 'a refused protocol version when a higher minimum is stored',
    arrange: () => server.faults.refuseProtocolBelow(7),
    request: register,
    storedBefore: 9,
    expected: { name: 'ApiError', message: 'POST /devices/register failed: 426 SYNC_PROTOCOL_UNSUPPORTED' },
    storedAfter: '9',
  },
  {
    name: 'a dropped connection',
    arrange: () => server.faults.resetNext(),
    request: register,
    expected: { name: 'NetworkError', message: 'network failure calling URL' },
  },
  {
    name: 'an answer that never comes',
    arrange: () => server.faults.hangNext(),
    request: pull,
    expected: { name: 'NetworkError', message: 'network failure calling URL' },
  },
];

describe('the failures a call to the sync server reports', () => {
  it.each(kErrorCases)('$name', async (testCase) => {
    if (testCase.storedBefore !== undefined) {
      await db.adapter.execute('UPDATE device SET server_min_protocol_version = ?', [testCase.storedBefore]);
    }
    testCase.arrange();
    const url = `${server.url}${testCase.request.path}`;

    // Ample for a loaded machine; only the case that never gets an answer waits it out.
    const failure: unknown = await client({ timeoutMs: 1000 })
      .call(testCase.request)
      .then(
        () => null,
        (error: unknown) => error,
      );

    const { message, ...fields } = testCase.expected;
    expect(failure).toBeInstanceOf(testCase.expected.name === 'ApiError' ? ApiError : NetworkError);
    expect(failure).toMatchObject({ ...fields, message: message.replace('URL', url) });
    if (failure instanceof NetworkError) expect(failure.cause).toBeDefined();
    expect(await storedMinimum()).toBe(
      testCase.storedAfter ?? (testCase.storedBefore === undefined ? null : String(testCase.storedBefore)),
    );
  });
});

describe('what a successful call keeps', () => {
  it.each([
    ['a minimum of 6 clears an earlier 7', 7, 6, '6'],
    ['a minimum of 7 marks an update as required', null, 7, '7'],
    ['a fractional minimum changes nothing', 7, 6.5, '7'],
    ['no minimum changes nothing', 7, null, '7'],
  ])('%s', async (_, before, advertised, after) => {
    await db.adapter.execute('UPDATE device SET server_min_protocol_version = ?', [before]);
    server.state.advertisedMinProtocolVersion = advertised;

    const answer = await client().call(register);

    expect(answer?.content).toMatchObject({ actorId: expect.any(String) });
    expect(await storedMinimum()).toBe(after);
    expect((await readDeviceSyncStatus(db.adapter)).updateRequired).toBe(after === '7');
  });

  it('ignores messages that are not objects and keeps the trace id', async () => {
    server.faults.answerNext(
      {},
      { status: 200, body: envelope({ rows: [] }, [1, 'x', null] as never), headers: { 'X-Trace-Id': 'trace-7' } },
    );
    expect(await client().call(pull)).toEqual({ content: { rows: [] }, traceId: 'trace-7' });
    server.state.traceIds = false;
    expect((await client().call(register))?.traceId).toBeNull();
  });

  it('waits for a slow answer within the time limit', async () => {
    server.faults.delayNext(100);
    expect((await client({ timeoutMs: 5000 }).call(register))?.content).toMatchObject({ actorId: expect.any(String) });
  });
});

describe('the bearer token', () => {
  it('is sent on every call, with the JSON content type only when there is a body', async () => {
    server.faults.answerNext(
      { path: '/ai/usage' },
      { status: 200, body: envelope({ spentUsd: 1, budgetUsd: 5, requestsToday: 2, dailyCap: 50 }) },
    );
    await client().call(register);
    await client().call(aiUsageRequest());
    const [post, get] = server.requests;
    expect(post?.headers).toMatchObject({ authorization: 'Bearer token-a', 'content-type': 'application/json' });
    expect(post?.body).toEqual({ protocolVersion: 6, deviceId: 'device-1' });
    expect(get?.headers.authorization).toBe('Bearer token-a');
    expect(get?.headers['content-type']).toBeUndefined();
    expect(get?.headers['x-trace-id']).toBeUndefined();
  });

  it('is renewed once after a 401 and the call sent again with the new one', async () => {
    server.faults.unauthorizedNext();
    let refreshes = 0;
    const answer = await client({ refreshAccessToken: async () => ((refreshes += 1), 'token-b') }).call(register);
    expect(answer?.content).toMatchObject({ actorId: expect.any(String) });
    expect(refreshes).toBe(1);
    expect(server.requests.map((r) => r.headers.authorization)).toEqual(['Bearer token-a', 'Bearer token-b']);
  });

  it('fails with the second answer when the renewed token is refused too', async () => {
    server.faults.unauthorizedNext({ count: 2 });
    const call = client({ refreshAccessToken: async () => 'token-b' }).call(register);
    await expect(call).rejects.toMatchObject({ name: 'ApiError', status: 401 });
    expect(server.requests).toHaveLength(2);
  });

  it.each([
    ['no token', { getAccessToken: () => null }, 0],
    ['a renewal that yields none', { refreshAccessToken: async () => null }, 1],
  ])('skips the call with %s', async (_, options, requests) => {
    server.faults.unauthorizedNext();
    expect(await client(options).call(register)).toBeNull();
    expect(server.requests).toHaveLength(requests);
  });
});

describe('the request function', () => {
  it('lets the caller abort as an abort, not as a network failure', async () => {
    server.faults.hangNext();
    const controller = new AbortController();
    const call = sendRequest(`${server.url}/devices/register`, { method: 'POST', signal: controller.signal }, { timeoutMs: 5000 });
    controller.abort();
    await expect(call).rejects.toMatchObject({ name: 'AbortError' });
  });

  it('fails a request function that ignores the abort once the limit passes', async () => {
    const never = () => new Promise<Response>(() => undefined);
    await expect(sendRequest('https://sync.example/x', {}, { fetchFn: never, timeoutMs: 50 })).rejects.toBeInstanceOf(NetworkError);
  });

  it('fails an answer whose body stops coming once the limit passes', async () => {
    // The headers arrive, the body never ends: reading it must not hold the caller either.
    const stalled = async () => new Response(new ReadableStream({ start: () => undefined }), { status: 200 });
    await expect(sendRequest('https://sync.example/x', {}, { fetchFn: stalled, timeoutMs: 50 })).rejects.toBeInstanceOf(NetworkError);
  });

  it('turns a refused connection into a network failure', async () => {
    const closed = await startSyncServer();
    await closed.close();
    await expect(sendRequest(`${closed.url}/devices/register`)).rejects.toMatchObject({
      name: 'NetworkError',
      message: `network failure calling ${closed.url}/devices/register`,
    });
  });
});

describe('the endpoints', () => {
  it.each([
    [registerDeviceRequest('d'), 'POST', '/devices/register', { protocolVersion: 6, deviceId: 'd' }, 'POST /devices/register'],
    [pushRequest('d', []), 'POST', '/sync/push', { protocolVersion: 6, deviceId: 'd', ops: [] }, 'POST /sync/push'],
    [pullRequest({ since: 12, deviceId: 'd' }), 'GET', '/sync/pull?since=12&deviceId=d&protocolVersion=6', undefined, 'GET /sync/pull'],
    [
      pullRequest({ since: 0, deviceId: 'd', limit: 50 }),
      'GET',
      '/sync/pull?since=0&deviceId=d&protocolVersion=6&limit=50',
      undefined,
      'GET /sync/pull',
    ],
    [updateProbeRequest(), 'GET', '/sync/pull?since=0&limit=1&protocolVersion=6', undefined, 'GET /sync/pull (update-required probe)'],
    [fullResyncRequest({ deviceId: 'd' }), 'GET', '/sync/full-resync?deviceId=d&protocolVersion=6', undefined, 'GET /sync/full-resync'],
    [
      fullResyncRequest({ deviceId: 'd', cursor: 'a&b=c' }),
      'GET',
      '/sync/full-resync?deviceId=d&protocolVersion=6&cursor=a%26b%3Dc',
      undefined,
      'GET /sync/full-resync',
    ],
    [
      retryRequest('op-1'),
      'POST',
      '/sync/needs-attention/op-1/retry?protocolVersion=6',
      undefined,
      'POST /sync/needs-attention/op-1/retry',
    ],
    [
      discardRequest('a/b'),
      'POST',
      '/sync/needs-attention/a%2Fb/discard?protocolVersion=6',
      undefined,
      'POST /sync/needs-attention/a/b/discard',
    ],
    [
      briefingSummaryRequest({ localDate: '2026-03-01', timeZone: 'Asia/Tehran', locale: 'fa', force: false }),
      'POST',
      '/briefing/summary',
      { protocolVersion: 6, localDate: '2026-03-01', timeZone: 'Asia/Tehran', locale: 'fa', force: false },
      'POST /briefing/summary',
    ],
    [aiUsageRequest(), 'GET', '/ai/usage?protocolVersion=6', undefined, 'GET /ai/usage'],
  ])('%#: %s %s', (request, method, path, body, label) => {
    expect(request).toEqual({ method, path, label, ...(body === undefined ? {} : { body }) });
  });

  it('gives the update-required failure without a status', () => {
    expect(updateRequiredError('POST /sync/needs-attention/x/retry')).toMatchObject({
      name: 'ApiError',
      status: null,
      code: 'SYNC_PROTOCOL_UNSUPPORTED',
      message: 'POST /sync/needs-attention/x/retry failed SYNC_PROTOCOL_UNSUPPORTED',
    });
  });
});
