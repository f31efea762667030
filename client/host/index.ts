// The page's only road to the native host: named commands with JSON arguments,
// and events pushed by the host.

export type HostArgs = Record<string, unknown>;
export type EventHandler<T = unknown> = (event: { event: string; id: number; payload: T }) => void;
export type Unlisten = () => void;

// How a call reaches a host. The web view's message handler in the program;
// the quorvane-bridge process in tests.
export interface HostTransport {
  call(command: string, args: HostArgs): Promise<unknown>;
}

// Set by the host's start-up script in the top frame only: `invoke` is the road to the host.
interface HostMarker {
  invoke?: (text: string) => Promise<unknown>;
  dispatch?: (event: string, payload: unknown) => void;
}

declare global {
  interface Window {
    __QUORVANE_HOST__?: HostMarker;
  }
}

let transport: HostTransport | null = null;
const handlers = new Map<string, Map<number, EventHandler>>();

/** Replaces the web view's channel; tests point it at the real host commands. */
export function setHostTransport(next: HostTransport | null): void {
  transport = next;
}

/** The kinds of failure the host names beside its text; `failed` when it names none. */
export type HostErrorCode =
  | 'failed'
  | 'not_found'
  | 'argument'
  | 'refused'
  | 'poisoned'
  | 'busy'
  | 'constraint'
  | 'mismatch'
  | 'corrupt'
  | 'not_a_database'
  | 'cannot_open'
  | 'io'
  | 'full'
  | 'read_only'
  | 'unavailable';

const kHostErrorCodes: ReadonlySet<string> = new Set<HostErrorCode>([
  'failed',
  'not_found',
  'argument',
  'refused',
  'poisoned',
  'busy',
  'constraint',
  'mismatch',
  'corrupt',
  'not_a_database',
  'cannot_open',
  'io',
  'full',
  'read_only',
  'unavailable',
]);

/**
 * A host call's rejection: the host's text unchanged as the message (and as the text the value
 * reads as), with the kind of failure beside it, so that no caller has to read the text to tell
 * failures apart.
 */
export class HostRejection extends Error {
  readonly code: HostErrorCode;

  constructor(text: string, code: unknown = 'failed') {
    super(text);
    this.name = 'HostRejection';
    this.code = typeof code === 'string' && kHostErrorCodes.has(code) ? (code as HostErrorCode) : 'failed';
  }

  override toString(): string {
    return this.message;
  }
}

/** The host's code of a rejection, or null when the reason is not a host rejection. */
export function hostErrorCode(reason: unknown): HostErrorCode | null {
  return reason instanceof HostRejection ? reason.code : null;
}

/** The time a call's answer took, apart from its wait behind the calls before it. */
export interface CallTime {
  /** The host's own time for the call, as its reply says. */
  readonly hostMs: number;
  /** The page's time reading the reply's text. */
  readonly readMs: number;
}

// Keyed by the answer itself (rows are an array), so that no caller's signature changes.
const callTimes = new WeakMap<object, CallTime>();

/** The time behind an answer that `invoke` gave, when the host told it; null otherwise. */
export function callTimeOf(answer: unknown): CallTime | null {
  return answer !== null && typeof answer === 'object' ? (callTimes.get(answer) ?? null) : null;
}

/**
 * Reads one reply: {"ok": value}, or {"err": "text", "code": "kind"} as a HostRejection. A reply's
 * "ms" (the host's own time) is kept beside an answer that is an object or array.
 */
export function readReply(reply: unknown): unknown {
  const began = performance.now();
  const parsed: unknown = typeof reply === 'string' ? JSON.parse(reply) : reply;
  if (parsed !== null && typeof parsed === 'object') {
    if ('err' in parsed) {
      const { err, code } = parsed as { err: unknown; code?: unknown };
      throw new HostRejection(String(err), code);
    }
    if ('ok' in parsed) {
      const { ok, ms } = parsed as { ok: unknown; ms?: unknown };
      if (typeof ms === 'number' && ok !== null && typeof ok === 'object')
        callTimes.set(ok, { hostMs: ms, readMs: performance.now() - began });
      return ok;
    }
  }
  throw new HostRejection('malformed host reply');
}

// JSON.stringify writes a lone UTF-16 surrogate (a text cut inside a pair) as an escape such as
// "\ud83d" and paired ones as they are, so every surrogate escape in its output is a lone one,
// unless its backslash is itself escaped.
const kLoneSurrogateEscape = /(?<!\\)((?:\\\\)*)\\u[dD][89a-fA-F][0-9a-fA-F]{2}/g;

/** The JSON text of a call with every lone surrogate written as U+FFFD: the host reads well-formed text only. */
export function callText(command: string, args: HostArgs): string {
  return JSON.stringify({ cmd: command, args }).replace(kLoneSurrogateEscape, '$1\\ufffd');
}

function webViewTransport(): HostTransport | null {
  if (typeof window === 'undefined') return null;
  const marker = window.__QUORVANE_HOST__;
  if (!marker?.invoke) return null;
  return {
    call: async (command, args) => readReply(await marker.invoke!(callText(command, args))),
  };
}

/** Whether the page runs inside the desktop program's web view (not under a test transport). */
export function inDesktopProgram(): boolean {
  return webViewTransport() !== null;
}

/** Calls a host command. Rejects with a HostRejection carrying the host's text unchanged. */
export async function invoke<T = unknown>(command: string, args: HostArgs = {}): Promise<T> {
  const channel = transport ?? webViewTransport();
  if (!channel) throw new HostRejection('host not present', 'unavailable');
  return (await channel.call(command, args)) as T;
}

/**
 * Tells the host an event of the page's. A host that cannot be told is ending the program or was
 * never there; nothing waits on the answer.
 */
export function emitToHost(event: string): void {
  invoke('plugin:event|emit', { event, payload: null }).catch(() => undefined);
}

/** Delivers a host event to the page's listeners; the host calls it through its marker. */
export function dispatchHostEvent(event: string, payload: unknown): void {
  const listeners = handlers.get(event);
  if (!listeners) return;
  for (const [id, handler] of [...listeners]) handler({ event, id, payload });
}

if (typeof window !== 'undefined' && window.__QUORVANE_HOST__) {
  window.__QUORVANE_HOST__.dispatch = dispatchHostEvent;
}

let nextHandlerId = 1;

/** Subscribes to a host event; resolves to the function that ends the subscription. */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  const handlerId = nextHandlerId++;
  const eventId = await invoke<number>('plugin:event|listen', { event, target: { kind: 'Any' }, handler: handlerId });
  let listeners = handlers.get(event);
  if (!listeners) handlers.set(event, (listeners = new Map<number, EventHandler>()));
  listeners.set(eventId, handler as EventHandler);
  return () => {
    listeners.delete(eventId);
    // The page no longer handles the event; a host that did not hear this sends to no listener.
    void invoke('plugin:event|unlisten', { event, eventId }).catch(() => undefined);
  };
}

/**
 * The stop of a subscription still being made, callable at once (as an effect's cleanup is): a
 * stop before the subscription is made ends it when it arrives. A subscription that could not be
 * made (no host) leaves nothing to stop.
 */
export function stopWhenMade(subscription: Promise<Unlisten>): Unlisten {
  let stopped = false;
  let stop: Unlisten | null = null;
  subscription.then(
    (made) => {
      if (stopped) made();
      else stop = made;
    },
    () => undefined,
  );
  return () => {
    stopped = true;
    stop?.();
  };
}
