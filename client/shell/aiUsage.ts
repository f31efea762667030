// The settings panel's AI usage figures, read through the sync server's client with the
// signed-in user's token (renewed once on a 401). The sync client takes this over when it lands.
import { useMemo, useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { reportFailure } from '../data/reportFailure';
import { useLatestRun } from '../data/useLatestLoad';
import { createApiClient, type TokenSource } from '../sync/apiClient';
import { SyncSignedOutError } from '../sync/apiEnvelope';
import { ensureDeviceId } from '../changelog/device';
import { aiUsageRequest } from '../sync/wire';
import type { AiUsageView } from './settingsPanel';

export async function readAiUsageView(
  adapter: DatabaseAdapter,
  apiBaseUrl: string,
  tokens: TokenSource,
): Promise<AiUsageView> {
  try {
    const deviceId = await ensureDeviceId(adapter);
    const answer = await createApiClient({ adapter, deviceId, apiBaseUrl, ...tokens }).call(aiUsageRequest());
    if (answer === null) return 'signedOut';
    const { spentUsd, budgetUsd } = (answer.content ?? {}) as { spentUsd?: unknown; budgetUsd?: unknown };
    if (typeof spentUsd !== 'number' || typeof budgetUsd !== 'number') return 'offline';
    return { spentUsd, budgetUsd };
  } catch (error) {
    return error instanceof SyncSignedOutError ? 'signedOut' : 'offline';
  }
}

/** The usage line, read again each time the settings panel opens; the value stays after it closes. */
export function useAiUsage(
  adapter: DatabaseAdapter,
  open: boolean,
  apiBaseUrl: string,
  tokens: TokenSource,
): AiUsageView | undefined {
  const [usage, setUsage] = useState<AiUsageView | undefined>(undefined);
  const load = useMemo(
    () => (open ? () => readAiUsageView(adapter, apiBaseUrl, tokens) : null),
    [open, adapter, apiBaseUrl, tokens],
  );
  useLatestRun(load, null, setUsage, (error) => reportFailure('failed to read the AI usage', error));
  return usage;
}
