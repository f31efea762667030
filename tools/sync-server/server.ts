// A test sync server on loopback: the wire form the page's sync client speaks
// (envelope, bearer token, protocol version, CORS for the app origin), with
// switches that make each failure happen on purpose. Everything lives in memory.
import { randomUUID } from 'node:crypto';
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo, Socket } from 'node:net';
import { handleDiscard, handleRetry } from './attention';
import { handleBriefingSummary } from './briefing';
import { handleFullResync, handlePull } from './pull';
import { handlePush } from './push';
import {
  accountOf,
  createState,
  highWaterSeq,
  injectChange,
  registerActor,
  resetSwitches,
  type Account,
  type ServerState,
  type SummaryAnswer,
  type SummaryRequest,
} from './state';

export interface ApiMessageBody {
  type: string;
  code?: unknown;
  text?: unknown;
  field?: unknown;
}

export interface EnvelopeBody {
  content: unknown;
  messages: ApiMessageBody[];
}

/** Every answer's body: the content and the server's messages. */
export function envelope(content: unknown, messages: readonly ApiMessageBody[] = []): EnvelopeBody {
  return { content, messages: [...messages] };
}

// The server's own wording; the client shows its dictionary text for the code.
const kCodeTexts: Readonly<Record<string, string>> = {
  AUTH_SIGNED_OUT: 'A valid access token is required.',
  SYNC_PROTOCOL_UNSUPPORTED: 'This protocol version is no longer accepted.',
  SYNC_VALIDATION: 'The request did not pass validation.',
  SYNC_REQUEST_UNREADABLE: 'The request body is not JSON.',
  SYNC_REQUEST_TOO_LARGE: 'The request body is too large.',
  NOT_FOUND: 'No such endpoint.',
  INTERNAL_ERROR: 'The server failed.',
  AI_BUDGET_REACHED: 'The monthly AI budget is used up.',
  AI_UNAVAILABLE: 'The AI service is not answering.',
};

/** A failure envelope with one error message. */
export function errorEnvelope(code: string, text?: string, field?: string): EnvelopeBody {
  const message: ApiMessageBody = { type: 'error', code, text: text ?? kCodeTexts[code] ?? code };
  if (field !== undefined) message.field = field;
  return envelope(null, [message]);
}

export interface LoggedRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  /** Header names in lower case. */
  headers: Record<string, string>;
  /** The parsed JSON body, the raw text when it is not JSON, or null when empty. */
  body: unknown;
}

/** Which requests a fault applies to; an absent member matches any. */
export interface FaultMatch {
  method?: string;
  path?: string;
  /** How many matching requests it takes (default 1). */
  count?: number;
  /** How many matching requests pass untouched before it starts (default 0). */
  after?: number;
}

/** A canned answer: a JSON body, or raw text for answers that are not JSON. */
export interface CannedAnswer {
  status: number;
  body?: unknown;
  rawBody?: string;
  contentType?: string;
  headers?: Record<string, string>;
}

type FaultAction =
  | { kind: 'answer'; answer: CannedAnswer }
  | { kind: 'hang' }
  | { kind: 'delay'; ms: number }
  | { kind: 'hold'; released: Promise<void> }
  | { kind: 'trickle'; pauseMs: number; chunks: number }
  | { kind: 'reset' }
  | { kind: 'dropAnswer' }
  | { kind: 'crash' };

interface FaultRule {
  method: string | undefined;
  path: string | undefined;
  skip: number;
  remaining: number;
  action: FaultAction;
}

export interface FaultSwitches {
  /** The next matching requests get this answer instead of the real one. */
  answerNext(match: FaultMatch, answer: CannedAnswer): void;
  /** 401 with `AUTH_SIGNED_OUT`, as for an expired token. */
  unauthorizedNext(match?: FaultMatch): void;
  /** A 5xx answer with an HTML body, as from a failing proxy. */
  serverErrorNext(match?: FaultMatch, status?: number): void;
  /** A 200 answer whose body is not JSON. */
  malformedNext(match?: FaultMatch): void;
  /** The next matching requests never get an answer (until the server closes). */
  hangNext(match?: FaultMatch): void;
  /** The next matching requests are answered normally after a pause. */
  delayNext(ms: number, match?: FaultMatch): void;
  /** The next matching requests are answered normally once the returned function is called. */
  holdNext(match?: FaultMatch): () => void;
  /** The next matching answers arrive in `chunks` pieces, `pauseMs` apart: slow but alive. */
  trickleNext(pauseMs: number, chunks: number, match?: FaultMatch): void;
  /** The connection of the next matching requests is dropped without an answer. */
  resetNext(match?: FaultMatch): void;
  /** The next matching requests are carried out, then their connection is dropped before the answer. */
  dropAnswerNext(match?: FaultMatch): void;
  /** The next matching requests make the server's own code fail, for its fallback answer. */
  crashNext(match?: FaultMatch): void;
  /** Refuses every request below `version` with 426 `SYNC_PROTOCOL_UNSUPPORTED`. */
  refuseProtocolBelow(version: number): void;
  clear(): void;
}

export interface StartOptions {
  /** 0 (the default) lets the system choose a free port. */
  port?: number;
  host?: string;
  /** Bearer token -> account subject. */
  tokens?: Record<string, string>;
  /** Page origins allowed to call across origins. */
  allowedOrigins?: readonly string[];
  maxBodyBytes?: number;
}

export interface SyncServer {
  /** The base address, e.g. "http://127.0.0.1:40123". */
  readonly url: string;
  readonly port: number;
  readonly state: ServerState;
  readonly faults: FaultSwitches;
  /** Every request received, in arrival order. */
  readonly requests: LoggedRequest[];
  /** The account of a subject, made on first use. */
  account(subject: string): Account;
  /** Drops every cursor of the account: pulls from below now ask for a full resync. */
  dropCursors(subject: string): void;
  /** Adds a forged row to the account's change log; returns its place in the log. */
  injectPullRow(subject: string, row: Readonly<Record<string, unknown>>): number;
  /** The next answers of POST /briefing/summary, in turn; after them it writes the summary from the rows again. */
  summaryNext(...answers: SummaryAnswer[]): void;
  /** The briefing summary requests the server accepted, in arrival order. */
  readonly summaryRequests: readonly SummaryRequest[];
  /** Forgets a registered device, as a server that lost it would. */
  forgetDevice(subject: string, deviceId: string): void;
  /** Clears accounts, faults and switches; tokens stay. */
  reset(): void;
  addToken(token: string, subject: string): void;
  revokeToken(token: string): void;
  close(): Promise<void>;
}

interface RequestContext {
  readonly state: ServerState;
  readonly account: Account;
  readonly body: unknown;
  readonly query: Record<string, string>;
  readonly params: readonly string[];
}

type Answer =
  { status: number; content: unknown } | { status: number; error: { code: string; text?: string; field?: string } };

interface Route {
  readonly method: 'GET' | 'POST';
  readonly pattern: RegExp;
  /** Where the client puts `protocolVersion`: a number in the body or a text in the query. */
  readonly protocolIn: 'body' | 'query';
  handle(context: RequestContext): Answer;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function registerDevice({ state, account, body }: RequestContext): Answer {
  const deviceId = isObject(body) ? body.deviceId : undefined;
  if (typeof deviceId !== 'string' || deviceId === '') {
    return { status: 400, error: { code: 'SYNC_VALIDATION', text: 'deviceId is required.', field: 'deviceId' } };
  }
  return { status: 200, content: { actorId: registerActor(state, account, deviceId) } };
}

// The figures of a fresh month: nothing spent.
function aiUsage(): Answer {
  return { status: 200, content: { spentUsd: 0, budgetUsd: 10, requestsToday: 0, dailyCap: 50 } };
}

// Push, pull, full resync and the needs-attention actions join this table.
const kRoutes: readonly Route[] = [
  { method: 'POST', pattern: /^\/devices\/register$/, protocolIn: 'body', handle: registerDevice },
  { method: 'GET', pattern: /^\/ai\/usage$/, protocolIn: 'query', handle: aiUsage },
  { method: 'POST', pattern: /^\/sync\/push$/, protocolIn: 'body', handle: (c) => handlePush(c.state, c.account, c.body) },
  { method: 'GET', pattern: /^\/sync\/pull$/, protocolIn: 'query', handle: (c) => handlePull(c.state, c.account, c.query) },
  {
    method: 'GET',
    pattern: /^\/sync\/full-resync$/,
    protocolIn: 'query',
    handle: (c) => handleFullResync(c.state, c.account, c.query),
  },
  {
    method: 'POST',
    pattern: /^\/briefing\/summary$/,
    protocolIn: 'body',
    handle: (c) => handleBriefingSummary(c.state, c.account, c.body),
  },
  {
    method: 'POST',
    pattern: /^\/sync\/needs-attention\/([^/]+)\/retry$/,
    protocolIn: 'query',
    handle: (c) => handleRetry(c.state, c.account, decodeURIComponent(c.params[0] ?? '')),
  },
  {
    method: 'POST',
    pattern: /^\/sync\/needs-attention\/([^/]+)\/discard$/,
    protocolIn: 'query',
    handle: (c) => handleDiscard(c.account, decodeURIComponent(c.params[0] ?? '')),
  },
];

const kCorsMethods = 'GET, POST';
const kCorsHeaders = 'Authorization, Content-Type';

class BodyTooLarge extends Error {}

async function readBody(request: IncomingMessage, limit: number): Promise<string> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of request) {
    const buffer = chunk as Buffer;
    size += buffer.length;
    if (size > limit) throw new BodyTooLarge();
    chunks.push(buffer);
  }
  return Buffer.concat(chunks).toString('utf8');
}

function headerRecord(request: IncomingMessage): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, value] of Object.entries(request.headers)) {
    if (value !== undefined) out[name.toLowerCase()] = Array.isArray(value) ? value.join(', ') : value;
  }
  return out;
}

function bearerToken(headers: Record<string, string>): string | null {
  const match = /^Bearer (.+)$/.exec(headers.authorization ?? '');
  return match?.[1] ?? null;
}

function protocolVersionOf(route: Route, body: unknown, query: Record<string, string>): unknown {
  if (route.protocolIn === 'body') return isObject(body) ? body.protocolVersion : undefined;
  const text = query.protocolVersion;
  return text === undefined || !/^\d+$/.test(text) ? text : Number(text);
}

function withAdvertisedMinimum(state: ServerState, content: unknown): unknown {
  if (state.advertisedMinProtocolVersion === null || !isObject(content)) return content;
  return { ...content, minProtocolVersion: state.advertisedMinProtocolVersion };
}

export async function startSyncServer(options: StartOptions = {}): Promise<SyncServer> {
  const state = createState(options.tokens ?? {});
  const allowedOrigins = new Set(options.allowedOrigins ?? ['quorvane://localhost']);
  const maxBodyBytes = options.maxBodyBytes ?? 1024 * 1024;
  const requests: LoggedRequest[] = [];
  let rules: FaultRule[] = [];
  const sockets = new Set<Socket>();
  const held = new Set<ServerResponse>();
  const timers = new Set<NodeJS.Timeout>();

  function addRule(match: FaultMatch | undefined, action: FaultAction): void {
    rules.push({
      method: match?.method?.toUpperCase(),
      path: match?.path,
      skip: match?.after ?? 0,
      remaining: match?.count ?? 1,
      action,
    });
  }

  // The first rule that matches takes one of its turns.
  function takeFault(method: string, path: string): FaultAction | null {
    const rule = rules.find(
      (r) => r.remaining > 0 && (r.method === undefined || r.method === method) && (r.path === undefined || r.path === path),
    );
    if (!rule) return null;
    if (rule.skip > 0) {
      rule.skip -= 1;
      return null;
    }
    rule.remaining -= 1;
    if (rule.remaining === 0) rules = rules.filter((r) => r !== rule);
    return rule.action;
  }

  function corsHeaders(requestHeaders: Record<string, string>): Record<string, string> {
    const origin = requestHeaders.origin;
    if (origin === undefined || !allowedOrigins.has(origin)) return {};
    return {
      'Access-Control-Allow-Origin': origin,
      'Access-Control-Expose-Headers': 'X-Trace-Id, Retry-After',
      Vary: 'Origin',
    };
  }

  type Body = CannedAnswer | { json: unknown };
  function send(response: ServerResponse, status: number, cors: Record<string, string>, answer: Body): void {
    const headers: Record<string, string> = { ...cors };
    if (state.traceIds) headers['X-Trace-Id'] = randomUUID();
    let text: string;
    if ('json' in answer) {
      text = JSON.stringify(answer.json);
      headers['Content-Type'] = 'application/json';
    } else {
      text = answer.rawBody ?? (answer.body === undefined ? '' : JSON.stringify(answer.body));
      headers['Content-Type'] = answer.contentType ?? (answer.rawBody === undefined ? 'application/json' : 'text/html');
      Object.assign(headers, answer.headers);
    }
    response.writeHead(status, headers);
    response.end(text);
  }

  let trickle: { pauseMs: number; chunks: number } | null = null;

  function sendAnswer(response: ServerResponse, cors: Record<string, string>, answer: Answer): void {
    const json =
      'error' in answer
        ? errorEnvelope(answer.error.code, answer.error.text, answer.error.field)
        : envelope(withAdvertisedMinimum(state, answer.content));
    if (trickle === null) return send(response, answer.status, cors, { json });
    const { pauseMs, chunks } = trickle;
    trickle = null;
    void sendSlowly(response, answer.status, cors, JSON.stringify(json), pauseMs, chunks);
  }

  async function sendSlowly(
    response: ServerResponse,
    status: number,
    cors: Record<string, string>,
    text: string,
    pauseMs: number,
    chunks: number,
  ): Promise<void> {
    response.writeHead(status, { ...cors, 'Content-Type': 'application/json' });
    response.flushHeaders();
    const size = Math.ceil(text.length / chunks);
    for (let i = 0; i < text.length; i += size) {
      await pause(pauseMs);
      if (response.destroyed) return;
      response.write(text.slice(i, i + size));
    }
    response.end();
  }

  function pause(ms: number): Promise<void> {
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        timers.delete(timer);
        resolve();
      }, ms);
      timers.add(timer);
    });
  }

  async function handle(request: IncomingMessage, response: ServerResponse): Promise<void> {
    const method = (request.method ?? 'GET').toUpperCase();
    const url = new URL(request.url ?? '/', 'http://loopback');
    const path = url.pathname;
    const query = Object.fromEntries(url.searchParams.entries());
    const headers = headerRecord(request);
    const cors = corsHeaders(headers);

    let rawBody = '';
    let tooLarge = false;
    try {
      rawBody = await readBody(request, maxBodyBytes);
    } catch (error) {
      if (!(error instanceof BodyTooLarge)) throw error;
      tooLarge = true;
    }
    let body: unknown = null;
    let unreadable = false;
    if (rawBody !== '') {
      try {
        body = JSON.parse(rawBody);
      } catch {
        body = rawBody;
        unreadable = true;
      }
    }
    requests.push({ method, path, query, headers, body });

    if (method === 'OPTIONS') {
      const granted = Object.keys(cors).length > 0;
      const preflight = granted
        ? {
            ...cors,
            'Access-Control-Allow-Methods': kCorsMethods,
            'Access-Control-Allow-Headers': kCorsHeaders,
            'Access-Control-Max-Age': '600',
          }
        : {};
      response.writeHead(204, preflight);
      response.end();
      return;
    }

    const fault = takeFault(method, path);
    if (fault?.kind === 'hang') {
      held.add(response);
      return;
    }
    if (fault?.kind === 'reset') {
      request.socket.destroy();
      return;
    }
    if (fault?.kind === 'crash') throw new Error('crash switched on');
    if (fault?.kind === 'delay') await pause(fault.ms);
    if (fault?.kind === 'hold') await fault.released;
    if (fault?.kind === 'trickle') trickle = { pauseMs: fault.pauseMs, chunks: fault.chunks };
    if (fault?.kind === 'answer') {
      send(response, fault.answer.status, cors, fault.answer);
      return;
    }

    const route = kRoutes.find((r) => r.method === method && r.pattern.test(path));
    if (!route) return sendAnswer(response, cors, { status: 404, error: { code: 'NOT_FOUND' } });
    if (tooLarge) return sendAnswer(response, cors, { status: 413, error: { code: 'SYNC_REQUEST_TOO_LARGE' } });

    const token = bearerToken(headers);
    const subject = token === null ? undefined : state.tokens.get(token);
    if (subject === undefined) return sendAnswer(response, cors, { status: 401, error: { code: 'AUTH_SIGNED_OUT' } });
    if (unreadable) return sendAnswer(response, cors, { status: 400, error: { code: 'SYNC_REQUEST_UNREADABLE' } });

    const version = protocolVersionOf(route, body, query);
    if (version !== undefined && !Number.isInteger(version)) {
      const error = { code: 'SYNC_VALIDATION', text: 'protocolVersion must be an integer.', field: 'protocolVersion' };
      return sendAnswer(response, cors, { status: 400, error });
    }
    if (version === undefined || (version as number) < state.minProtocolVersion) {
      return sendAnswer(response, cors, { status: 426, error: { code: 'SYNC_PROTOCOL_UNSUPPORTED' } });
    }

    const params = route.pattern.exec(path)?.slice(1) ?? [];
    const answer = route.handle({ state, account: accountOf(state, subject), body, query, params });
    if (fault?.kind === 'dropAnswer') {
      request.socket.destroy();
      return;
    }
    sendAnswer(response, cors, answer);
  }

  const server = createServer((request, response) => {
    handle(request, response).catch((error: unknown) => {
      if (!response.headersSent) {
        // Like every other answer, so a page on another origin can read the failure.
        response.writeHead(500, { ...corsHeaders(headerRecord(request)), 'Content-Type': 'application/json' });
        response.end(JSON.stringify(errorEnvelope('INTERNAL_ERROR', String(error))));
      }
    });
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });

  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 0, options.host ?? '127.0.0.1', () => resolve());
  });
  const address = server.address() as AddressInfo;

  const faults: FaultSwitches = {
    answerNext: (match, answer) => addRule(match, { kind: 'answer', answer }),
    unauthorizedNext: (match) =>
      addRule(match, { kind: 'answer', answer: { status: 401, body: errorEnvelope('AUTH_SIGNED_OUT') } }),
    serverErrorNext: (match, status = 500) =>
      addRule(match, { kind: 'answer', answer: { status, rawBody: '<html><body><h1>Bad Gateway</h1></body></html>' } }),
    malformedNext: (match) =>
      addRule(match, { kind: 'answer', answer: { status: 200, rawBody: '{"content": ', contentType: 'application/json' } }),
    hangNext: (match) => addRule(match, { kind: 'hang' }),
    delayNext: (ms, match) => addRule(match, { kind: 'delay', ms }),
    holdNext: (match) => {
      let release = () => undefined as void;
      const released = new Promise<void>((resolve) => (release = resolve));
      addRule(match, { kind: 'hold', released });
      return release;
    },
    trickleNext: (pauseMs, chunks, match) => addRule(match, { kind: 'trickle', pauseMs, chunks }),
    resetNext: (match) => addRule(match, { kind: 'reset' }),
    dropAnswerNext: (match) => addRule(match, { kind: 'dropAnswer' }),
    crashNext: (match) => addRule(match, { kind: 'crash' }),
    refuseProtocolBelow: (version) => {
      state.minProtocolVersion = version;
    },
    clear: () => {
      rules = [];
      state.minProtocolVersion = 6;
    },
  };

  return {
    url: `http://${address.address}:${address.port}`,
    port: address.port,
    state,
    faults,
    requests,
    account: (subject) => accountOf(state, subject),
    dropCursors: (subject) => {
      const account = accountOf(state, subject);
      account.retentionFloor = highWaterSeq(account) + 1;
    },
    summaryNext: (...answers) => void state.summaryAnswers.push(...answers),
    summaryRequests: state.summaryRequests,
    injectPullRow: (subject, row) => injectChange(accountOf(state, subject), row),
    forgetDevice: (subject, deviceId) => {
      const account = accountOf(state, subject);
      const actor = account.devices.get(deviceId);
      if (actor !== undefined) account.formerActors.set(actor, deviceId);
      account.devices.delete(deviceId);
    },
    reset: () => {
      rules = [];
      trickle = null;
      resetSwitches(state);
      state.accounts.clear();
      state.appliedOps.length = 0;
      state.summaryRequests.length = 0;
      state.conflictCopies.length = 0;
      requests.length = 0;
    },
    addToken: (token, subject) => void state.tokens.set(token, subject),
    revokeToken: (token) => void state.tokens.delete(token),
    close: async () => {
      for (const timer of timers) clearTimeout(timer);
      for (const response of held) response.destroy();
      for (const socket of sockets) socket.destroy();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}
