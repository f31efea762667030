// The part of the day on the device's own clock: today, whether the morning
// time has come, and which day (if any) waits for its night review. After
// the night time the review is of today; from midnight until the morning
// time it is still of yesterday.
import { useEffect, useState } from 'react';
import { addDays, toLocalDate, type LocalDate } from '../data/localDate';
import { pageNow } from '../data/pageClock';

export interface DayClockState {
  readonly today: LocalDate;
  readonly morningReached: boolean;
  readonly reviewDay: LocalDate | null;
  /** The next instant at which any of the above can change. */
  readonly nextChange: Date;
}

export const DAY_CLOCK_MIN_DELAY_MS = 50;

function atTimeOfDay(day: Date, time: string): Date {
  const [hours, minutes] = time.split(':').map(Number);
  return new Date(day.getFullYear(), day.getMonth(), day.getDate(), hours ?? 0, minutes ?? 0, 0, 0);
}

/** The two briefing settings the clock runs on, "HH:mm" each, night later than morning. */
export interface ClockTimes {
  readonly morningTime: string;
  readonly nightTime: string;
}

export function computeDayClock(now: Date, settings: ClockTimes): DayClockState {
  const today = toLocalDate(now);
  const morning = atTimeOfDay(now, settings.morningTime);
  const night = atTimeOfDay(now, settings.nightTime);
  const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, 0, 0, 0, 0);
  const morningReached = now >= morning;
  const reviewDay = now >= night ? today : morningReached ? null : addDays(today, -1);
  const nextChange = [morning, night, midnight].filter((at) => at > now).sort((a, b) => a.getTime() - b.getTime())[0];
  return { today, morningReached, reviewDay, nextChange: nextChange ?? midnight };
}

/** The day clock, moved on by a timer at each change and when the page becomes visible again. */
export function useDayClock(settings: ClockTimes): DayClockState {
  const { morningTime, nightTime } = settings;
  const [state, setState] = useState(() => computeDayClock(pageNow(), settings));
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const step = () => {
      if (timer !== undefined) clearTimeout(timer);
      const now = pageNow();
      const next = computeDayClock(now, { morningTime, nightTime });
      setState(next);
      timer = setTimeout(step, Math.max(next.nextChange.getTime() - now.getTime(), DAY_CLOCK_MIN_DELAY_MS));
    };
    const onVisible = () => {
      if (document.visibilityState === 'visible') step();
    };
    step();
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      if (timer !== undefined) clearTimeout(timer);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [morningTime, nightTime]);
  return state;
}
