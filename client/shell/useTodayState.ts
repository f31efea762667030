// The Today section's own state: the day clock, which view it shows, the
// night review's close, and the briefing's summary with the "now" it reads.
import { useEffect, useState } from 'react';
import type { LocalDate } from '../data/localDate';
import { pageNow } from '../data/pageClock';
import type { Locale } from '../i18n/locale';
import { buildBriefingFacts, type BriefingFacts } from '../planning/briefingFacts';
import { useDayClock, type DayClockState } from '../planning/dayClock';
import { useBriefingSummary, type BriefingSummaryResult } from '../planning/useBriefingSummary';
import type { BriefingSettings } from '../settings/settingsStore';
import type { SyncSession } from './syncSession';
import { chooseTodayView, type TodayView } from './startup';

// The Today pane adds the device bullets of its own facts (`withDeviceBullets`): the shell keeps
// only the server's request, so a new set of facts draws the pane once, not the shell again.
const kNoFacts: BriefingFacts = buildBriefingFacts([], [], '1970-01-01', 'UTC', 0);

/** How often "now" moves while the briefing shows, so the summary comes within a minute of the morning time. */
export const NOW_TICK_MS = 60_000;

export interface TodayState {
  readonly clock: DayClockState;
  readonly todayView: TodayView;
  readonly summary: BriefingSummaryResult;
  readonly setCommittedToday: (committed: boolean) => void;
  readonly setClosedReviewDay: (day: LocalDate | null) => void;
  /** Opening Today reads the time again. */
  readonly refreshNow: () => void;
}

export interface TodayStateInput {
  readonly settings: BriefingSettings;
  readonly ready: boolean;
  readonly isPhone: boolean;
  /** Today is in view with the database ready. */
  readonly active: boolean;
  /** The server writes the summary only for a signed-in user; signed out (null) it is the device's. */
  readonly summaryClient: SyncSession['client'];
  readonly locale: Locale;
}

export function useTodayState({ settings, ready, isPhone, active, summaryClient, locale }: TodayStateInput): TodayState {
  const clock = useDayClock(settings);
  // Set by the night review's close, for this page's life only.
  const [closedReviewDay, setClosedReviewDay] = useState<LocalDate | null>(null);
  const [committedToday, setCommittedToday] = useState(false);
  const [now, setNow] = useState(() => pageNow());
  const todayView = chooseTodayView({ ready, clock, closedReviewDay, isPhone, committed: committedToday });
  const reviewPending = clock.reviewDay !== null && clock.reviewDay !== closedReviewDay;
  const ticks = active && !reviewPending;
  useEffect(() => {
    if (!ticks) return;
    const timer = setInterval(() => setNow(pageNow()), NOW_TICK_MS);
    return () => clearInterval(timer);
  }, [ticks]);
  const summary = useBriefingSummary(ticks ? summaryClient : null, kNoFacts, clock.today, now, settings.morningTime, locale);
  return {
    clock,
    todayView,
    summary,
    setCommittedToday,
    setClosedReviewDay,
    refreshNow: () => setNow(pageNow()),
  };
}
