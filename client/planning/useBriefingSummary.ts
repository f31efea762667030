// The summary at the top of the briefing: the sync server's, once it answered
// for today in this language, else the one put together on the device. One
// request per day and language for the life of the hook: the server's summary
// costs money, so a failure is not asked again until the key changes.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { LocalDate } from '../data/localDate';
import type { Locale } from '../i18n/locale';
import { currentTimeZone } from '../tasks/model/taskFormModel';
import { buildDeviceBullets, type BriefingFacts, type BulletKind } from './briefingFacts';
import { reportFailure } from '../data/reportFailure';

/** A bullet of the summary: the server's sentence, or for a device bullet null and its kind. */
export type SummaryBullet =
  | { readonly taskId: string; readonly text: string }
  | { readonly taskId: string; readonly text: null; readonly kind: BulletKind };

export type SummarySource = 'device' | 'ai' | 'limit';

export interface BriefingSummaryResult {
  readonly bullets: readonly SummaryBullet[];
  readonly source: SummarySource;
  readonly pending: boolean;
}

/**
 * The summary over the screen's own facts: the device bullets of `facts` wherever the server's
 * summary is not shown. The shell keeps the request (one per day and language for the page's
 * life) and the screen that built the facts adds their bullets, so the shell needs no copy of them.
 */
export function withDeviceBullets(summary: BriefingSummaryResult, facts: BriefingFacts): BriefingSummaryResult {
  if (summary.source === 'ai') return summary;
  return { ...summary, bullets: deviceBulletsOf(facts) };
}

function deviceBulletsOf(facts: BriefingFacts): readonly SummaryBullet[] {
  return buildDeviceBullets(facts).map(({ taskId, kind }) => ({ taskId, text: null, kind }));
}

/** What the summary needs of the sync client. */
export interface BriefingSummarySource {
  requestBriefingSummary(request: {
    readonly localDate: LocalDate;
    readonly timeZone: string;
    readonly locale: Locale;
    readonly force: boolean;
  }): Promise<{ readonly bullets: readonly { readonly taskId: string; readonly text: string }[] }>;
}

type StoredSummary =
  | { readonly key: string; readonly status: 'ai'; readonly bullets: readonly SummaryBullet[] }
  | { readonly key: string; readonly status: 'limit' | 'failed' };

// The sync layer's ApiError, known by its name and code: screens do not import the network modules.
function isBudgetReached(error: unknown): boolean {
  return error instanceof Error && error.name === 'ApiError' && (error as { code?: unknown }).code === 'AI_BUDGET_REACHED';
}

function minutesOfDay(time: string): number {
  const [hours, minutes] = time.split(':').map(Number);
  return (hours ?? 0) * 60 + (minutes ?? 0);
}

/**
 * `client` is given only while the Today pane shows, no night review is pending and the user is
 * signed in; `locale` is the translator's.
 */
export function useBriefingSummary(
  client: BriefingSummarySource | null,
  facts: BriefingFacts,
  today: LocalDate,
  now: Date,
  morningTime: string,
  locale: Locale,
): BriefingSummaryResult {
  const key = `${today}|${locale}`;
  const morningReached = now.getHours() * 60 + now.getMinutes() >= minutesOfDay(morningTime);
  const [stored, setStored] = useState<StoredSummary | null>(null);
  const requestedKey = useRef<string | null>(null);
  const currentKey = useRef(key);
  const mounted = useRef(false);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  useEffect(() => {
    currentKey.current = key;
  }, [key]);

  useEffect(() => {
    if (client === null || !morningReached || requestedKey.current === key) return;
    requestedKey.current = key;
    // Kept only while mounted and still for this key; a client taken away meanwhile still counts.
    const keep = (summary: StoredSummary) => {
      if (mounted.current && currentKey.current === key) setStored(summary);
    };
    client.requestBriefingSummary({ localDate: today, timeZone: currentTimeZone(), locale, force: false }).then(
      (answer) => keep({ key, status: 'ai', bullets: answer.bullets.map(({ taskId, text }) => ({ taskId, text })) }),
      (error: unknown) => {
        reportFailure('failed to fetch the briefing summary', error);
        keep({ key, status: isBudgetReached(error) ? 'limit' : 'failed' });
      },
    );
  }, [client, morningReached, key, today, locale]);

  const deviceBullets = useMemo(() => deviceBulletsOf(facts), [facts]);
  const forKey = stored?.key === key ? stored : null;
  return useMemo(() => {
    if (forKey?.status === 'ai' && forKey.bullets.length > 0) {
      return { bullets: forKey.bullets, source: 'ai', pending: false };
    }
    return {
      bullets: deviceBullets,
      source: forKey?.status === 'limit' ? 'limit' : 'device',
      pending: client !== null && morningReached && forKey === null,
    };
  }, [forKey, deviceBullets, client, morningReached]);
}
