// The sync client: the engine wired to the server's endpoints, the cycle the
// scheduler runs (probe when needed, push, pull) and the calls screens make.
import type { DatabaseAdapter } from '../data/adapter';
import type { HlcGenerator } from '../data/clock';
import { createApiClient, type FetchFn, type SendOptions, type TokenSource } from './apiClient';
import {
  ApiError,
  readDeviceSyncStatus,
  SIGNED_OUT_MESSAGES,
  SYNC_PROTOCOL_UNSUPPORTED,
  SyncSignedOutError,
  updateRequiredError,
} from './apiEnvelope';
import { obtainActorId } from './registration';
import { runPendingFullResync } from './accountSwitch';
import { createDataChangedBus } from './dataChangedBus';
import { runFullResync, type FetchFullResyncFn, type FullResyncOptions, type SnapshotPage } from './fullResync';
import {
  isPostUpgradePassPending,
  reapplySetAsideOnce,
  runPostUpgradePass,
  wasRemovalDeclinedRecently,
} from './postUpgradePass';
import type { FetchedPullPage } from './pull';
import { pinSentActor, toWireOps, type PushFn } from './push';
import { createSyncEngine, type SyncEngine } from './syncEngine';
import { workspaceSettingsMove } from './workspaceSettings';
import {
  aiUsageRequest,
  briefingSummaryRequest,
  discardRequest,
  fullResyncRequest,
  pullRequest,
  pushRequest,
  retryRequest,
  updateProbeRequest,
  type AiUsage,
  type BriefingRequest,
  type BriefingSummary,
  type DiscardResult,
  type PushResult,
  type RetryResult,
} from './wire';
import { reportFailure } from '../data/reportFailure';

export const UPDATE_PROBE_INTERVAL_MS = 3_600_000;

/** The code that says the server no longer knows this device's actor id. */
export const DEVICE_UNKNOWN = 'DEVICE_UNKNOWN';

export interface SyncClientOptions extends TokenSource, Pick<SendOptions, 'timeoutMs'> {
  readonly adapter: DatabaseAdapter;
  readonly deviceId: string;
  readonly apiBaseUrl: string;
  readonly getActorId: () => Promise<string | null>;
  readonly getSignedInSubject: () => string | null;
  readonly hlcGenerator: HlcGenerator;
  readonly fetchFn?: FetchFn;
  readonly now?: () => number;
  readonly debounceMs?: number;
}

export interface SyncClient extends SyncEngine {
  runSyncCycle(): Promise<void>;
  retryNeedsAttention(opId: string): Promise<RetryResult>;
  discardNeedsAttention(opId: string): Promise<DiscardResult>;
  requestBriefingSummary(request: BriefingRequest): Promise<BriefingSummary>;
  readAiUsage(): Promise<AiUsage>;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function malformed(label: string, problem: string): ApiError {
  return new ApiError({ label, status: 200, problem });
}

function readResults(content: unknown, label: string): PushResult[] {
  if (!isObject(content) || !Array.isArray(content.results)) throw malformed(label, 'response has no results');
  return content.results.filter(
    (r): r is PushResult => isObject(r) && typeof r.opId === 'string' && typeof r.status === 'string',
  );
}

/** True for failures that mean the server could not be reached. */
export function isNetworkFailure(error: unknown): boolean {
  const name = isObject(error) || error instanceof Error ? (error as { name?: unknown }).name : undefined;
  return name === 'NetworkError' || name === 'AbortError';
}

export function createSyncClient(options: SyncClientOptions): SyncClient {
  const { adapter, deviceId, apiBaseUrl } = options;
  const now = options.now ?? Date.now;
  const api = createApiClient({ ...options, fetchFn: options.fetchFn });
  const bus = createDataChangedBus();
  let lastProbeAt = 0;
  // The server's last "too many requests" with a wait: no sync request goes out before its end.
  let waitFor: { until: number; error: ApiError } | null = null;

  const syncCall: typeof api.call = async (request) => {
    try {
      return await api.call(request);
    } catch (error) {
      if (error instanceof ApiError && error.retryAfterMs !== null && error.retryAfterMs > 0) {
        waitFor = { until: now() + error.retryAfterMs, error };
      }
      throw error;
    }
  };

  /** The server's refusal again, with the wait that is left, while it lasts. */
  function stillWaiting(): ApiError | null {
    if (waitFor === null || now() >= waitFor.until) return null;
    const { error, until } = waitFor;
    return new ApiError({
      label: error.label,
      status: error.status,
      code: error.code,
      serverMessage: error.serverMessage,
      details: error.details,
      problem: error.code === null ? 'the server asked to wait' : null,
      retryAfterMs: until - now(),
    });
  }

  const sendPushBatch: PushFn = async (ops, knownActorId) => {
    if (ops.length === 0) return { results: [] };
    let actorId = knownActorId ?? (await options.getActorId());
    if (actorId === null) {
      const token = await options.getAccessToken();
      if (token === null) return { results: [] };
      try {
        actorId = await obtainActorId(adapter, {
          apiBaseUrl,
          accessToken: token,
          subject: options.getSignedInSubject(),
          fetchFn: api.registrationFetch,
          timeoutMs: options.timeoutMs,
        });
      } catch (error) {
        if (error instanceof SyncSignedOutError) return { results: [] };
        throw error;
      }
    }
    const { wireOps, sendableOpIds, heldBack } = toWireOps(await pinSentActor(adapter, ops, actorId), actorId);
    if (wireOps.length === 0) return { results: [], heldBack };
    const request = pushRequest(deviceId, wireOps);
    let answer;
    try {
      answer = await syncCall(request);
    } catch (error) {
      // The server lost this device: register again at the next push.
      if (error instanceof ApiError && error.code === DEVICE_UNKNOWN) {
        await adapter.execute('UPDATE device SET actor_id = NULL WHERE device_id = ?', [deviceId]);
      }
      throw error;
    }
    if (answer === null) return { results: [] };
    const content = answer.content as Record<string, unknown> | null;
    return {
      results: readResults(content, request.label),
      highWaterSeq: content?.highWaterSeq,
      traceId: answer.traceId,
      heldBack,
      sentOpIds: sendableOpIds,
      actorId,
    };
  };

  const fetchFullResyncPage: FetchFullResyncFn = async ({ cursor }): Promise<SnapshotPage> => {
    const request = fullResyncRequest({ deviceId, cursor: cursor === '' ? null : cursor });
    const answer = await syncCall(request);
    if (answer === null) throw new SyncSignedOutError(SIGNED_OUT_MESSAGES.fullResync);
    const content = answer.content;
    if (!isObject(content) || !Array.isArray(content.entities) || typeof content.hasMore !== 'boolean') {
      throw malformed(request.label, 'response is not a snapshot page');
    }
    return {
      entities: content.entities,
      hasMore: content.hasMore,
      nextCursor: typeof content.nextCursor === 'string' ? content.nextCursor : '',
    };
  };

  // The full resync over this client's channel; the pull's own asks set aside rows again after it.
  const fullResync = (extra: Pick<FullResyncOptions, 'reapplySetAside'>) =>
    runFullResync({
      adapter,
      pushFn: sendPushBatch,
      fetchFullResyncFn: fetchFullResyncPage,
      hlcGenerator: options.hlcGenerator,
      dataChanged: bus,
      ...extra,
    });

  const fetchPullPage = async ({ since }: { since: number }): Promise<FetchedPullPage> => {
    const request = pullRequest({ since, deviceId });
    const answer = await syncCall(request);
    if (answer === null) return { rows: [], hasMore: false };
    const content = answer.content;
    if (!isObject(content) || !Array.isArray(content.rows)) throw malformed(request.label, 'response is not a pull page');
    if (content.resyncRequired === true) {
      // Run by the pull once no page of it is being stored.
      return { rows: [], hasMore: false, instead: () => fullResync({ reapplySetAside: true }) };
    }
    return { rows: content.rows, hasMore: content.hasMore === true, traceId: answer.traceId };
  };

  async function runBeforePull(): Promise<void> {
    await reapplySetAsideOnce(adapter, bus);
    if ((await options.getAccessToken()) === null) return;
    try {
      await runPendingFullResync(adapter, () => fullResync({}));
    } catch (error) {
      // Tried again before the next pull; the pull from the reset cursor goes on.
      reportFailure('full resync after an account switch failed', error);
    }
    if (!(await isPostUpgradePassPending(adapter)) || (await wasRemovalDeclinedRecently(adapter, now()))) return;
    try {
      await runPostUpgradePass({
        adapter,
        pushFn: sendPushBatch,
        fetchFullResyncFn: fetchFullResyncPage,
        hlcGenerator: options.hlcGenerator,
        dataChanged: bus,
        now,
        getSignedInSubject: options.getSignedInSubject,
      });
    } catch (error) {
      // Tried again before the next pull; the pull itself goes on.
      reportFailure('post-upgrade pass failed', error);
    }
  }

  async function probeUpdateRequired(): Promise<void> {
    if ((await options.getAccessToken()) === null) return;
    if (lastProbeAt !== 0 && now() - lastProbeAt < UPDATE_PROBE_INTERVAL_MS) return;
    const previous = lastProbeAt;
    lastProbeAt = now();
    try {
      if ((await syncCall(updateProbeRequest())) === null) lastProbeAt = previous;
    } catch (error) {
      if (!(error instanceof ApiError && error.code === SYNC_PROTOCOL_UNSUPPORTED)) lastProbeAt = previous;
    }
  }

  const engine = createSyncEngine({
    adapter,
    deviceId,
    pushFn: sendPushBatch,
    pullFn: fetchPullPage,
    hlcGenerator: options.hlcGenerator,
    debounceMs: options.debounceMs,
    dataChanged: bus,
    beforePull: runBeforePull,
    canSend: async () => (await options.getAccessToken()) !== null,
    remapFollowers: (provisionalId, canonicalId) =>
      workspaceSettingsMove(adapter, {
        provisionalId,
        canonicalId,
        subject: options.getSignedInSubject(),
        clock: { hlcGenerator: options.hlcGenerator, actorId: deviceId },
      }),
  });

  async function heldForUpdate(label: string): Promise<void> {
    if ((await readDeviceSyncStatus(adapter)).updateRequired) throw updateRequiredError(label);
  }

  return {
    ...engine,
    scheduleDebouncedPush() {
      // The cycle at the end of the server's wait sends it.
      if (stillWaiting() === null) engine.scheduleDebouncedPush();
    },
    async runSyncCycle() {
      const waiting = stillWaiting();
      if (waiting !== null) throw waiting;
      if ((await readDeviceSyncStatus(adapter)).updateRequired) await probeUpdateRequired();
      try {
        await engine.pushNow();
      } catch (pushError) {
        // A push the server keeps refusing must not keep other devices' changes
        // away for ever; when the server could not be reached, a pull would fail too.
        if (!isNetworkFailure(pushError)) await engine.pullNow().catch(() => undefined);
        throw pushError;
      }
      await engine.pullNow();
    },
    async retryNeedsAttention(opId) {
      const request = retryRequest(opId);
      await heldForUpdate(request.label);
      const answer = await api.call(request);
      if (answer === null) throw new SyncSignedOutError(SIGNED_OUT_MESSAGES.retry);
      const c = answer.content as Record<string, unknown>;
      return {
        opId: String(c.opId),
        status: c.status as RetryResult['status'],
        ...(typeof c.reason === 'string' ? { reason: c.reason } : {}),
      };
    },
    async discardNeedsAttention(opId) {
      const request = discardRequest(opId);
      await heldForUpdate(request.label);
      const answer = await api.call(request);
      if (answer === null) throw new SyncSignedOutError(SIGNED_OUT_MESSAGES.discard);
      const c = answer.content as Record<string, unknown>;
      return {
        opId: String(c.opId),
        entityType: String(c.entityType),
        entityId: String(c.entityId),
        exists: c.exists === true,
        ...(isObject(c.fields) ? { fields: c.fields as Record<string, string> } : {}),
      };
    },
    async requestBriefingSummary(request) {
      const answer = await api.call(briefingSummaryRequest(request));
      if (answer === null) throw new SyncSignedOutError(SIGNED_OUT_MESSAGES.briefing);
      const bullets = isObject(answer.content) && Array.isArray(answer.content.bullets) ? answer.content.bullets : [];
      return { bullets: bullets.filter(isObject).map((b) => ({ taskId: String(b.taskId), text: String(b.text) })) };
    },
    async readAiUsage() {
      const answer = await api.call(aiUsageRequest());
      if (answer === null) throw new SyncSignedOutError(SIGNED_OUT_MESSAGES.aiUsage);
      const c = (answer.content ?? {}) as Record<string, unknown>;
      return {
        spentUsd: Number(c.spentUsd),
        budgetUsd: Number(c.budgetUsd),
        requestsToday: Number(c.requestsToday),
        dailyCap: Number(c.dailyCap),
      };
    },
  };
}
