// @vitest-environment jsdom
// Runs once per zone of the test configuration; times are local wall-clock times.
import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { computeDayClock, useDayClock } from './dayClock';

const defaults = { morningTime: '07:30', nightTime: '21:00' };

function local(day: string, time: string): Date {
  const [y, m, d] = day.split('-').map(Number);
  const [hh, mm] = time.split(':').map(Number);
  return new Date(y ?? 0, (m ?? 1) - 1, d ?? 1, hh ?? 0, mm ?? 0);
}

const hhmm = (at: Date) => `${String(at.getHours()).padStart(2, '0')}:${String(at.getMinutes()).padStart(2, '0')}`;

describe('the part of the day', () => {
  const cases = [
    { at: '00:00', morningReached: false, reviewDay: '2026-05-03', next: '07:30' },
    { at: '06:59', morningReached: false, reviewDay: '2026-05-03', next: '07:30' },
    { at: '07:30', morningReached: true, reviewDay: null, next: '21:00' },
    { at: '20:59', morningReached: true, reviewDay: null, next: '21:00' },
    { at: '21:00', morningReached: true, reviewDay: '2026-05-04', next: '00:00' },
    { at: '23:59', morningReached: true, reviewDay: '2026-05-04', next: '00:00' },
  ];
  it.each(cases)('at $at: morning $morningReached, review $reviewDay, next change $next', (c) => {
    const state = computeDayClock(local('2026-05-04', c.at), defaults);
    expect(state).toMatchObject({ today: '2026-05-04', morningReached: c.morningReached, reviewDay: c.reviewDay });
    expect(hhmm(state.nextChange)).toBe(c.next);
    expect(state.nextChange.getTime()).toBeGreaterThan(local('2026-05-04', c.at).getTime());
  });

  it('follows the user’s own times', () => {
    const own = { morningTime: '06:00', nightTime: '23:30' };
    expect(computeDayClock(local('2026-05-04', '05:59'), own).reviewDay).toBe('2026-05-03');
    expect(computeDayClock(local('2026-05-04', '06:00'), own).reviewDay).toBeNull();
    expect(computeDayClock(local('2026-05-04', '23:29'), own).reviewDay).toBeNull();
    expect(hhmm(computeDayClock(local('2026-05-04', '23:29'), own).nextChange)).toBe('23:30');
  });

  it('keeps its boundaries on the wall clock across a daylight-saving night', () => {
    // New York moves its clocks on 8 March and 1 November 2026; elsewhere these are plain nights.
    for (const [day, yesterday] of [
      ['2026-03-08', '2026-03-07'],
      ['2026-11-01', '2026-10-31'],
    ] as const) {
      const night = computeDayClock(local(day, '03:30'), defaults);
      expect(night).toMatchObject({ today: day, morningReached: false, reviewDay: yesterday });
      expect(hhmm(night.nextChange)).toBe('07:30');
      expect(night.nextChange.getDate()).toBe(Number(day.slice(8)));
      const late = computeDayClock(local(day, '22:00'), defaults);
      expect(late.reviewDay).toBe(day);
      expect(hhmm(late.nextChange)).toBe('00:00');
    }
  });
});

describe('the day clock hook', () => {
  afterEach(() => vi.useRealTimers());

  it('moves on at the night time, at midnight and at the morning time', () => {
    vi.useFakeTimers();
    vi.setSystemTime(local('2026-05-04', '20:59'));
    const { result } = renderHook(() => useDayClock(defaults));
    expect(result.current.reviewDay).toBeNull();
    act(() => {
      vi.advanceTimersByTime(60_000);
    });
    expect(result.current.reviewDay).toBe('2026-05-04');
    act(() => {
      vi.advanceTimersByTime(3 * 3_600_000);
    });
    expect(result.current).toMatchObject({ today: '2026-05-05', reviewDay: '2026-05-04', morningReached: false });
    act(() => {
      vi.advanceTimersByTime(7 * 3_600_000 + 29 * 60_000);
    });
    expect(result.current.morningReached).toBe(false);
    act(() => {
      vi.advanceTimersByTime(60_000);
    });
    expect(result.current).toMatchObject({ morningReached: true, reviewDay: null });
  });

  it('catches up at once when the page becomes visible again', () => {
    vi.useFakeTimers();
    vi.setSystemTime(local('2026-05-05', '06:00'));
    const { result } = renderHook(() => useDayClock(defaults));
    expect(result.current.reviewDay).toBe('2026-05-04');
    // A suspended page: the clock jumps without the timer firing.
    vi.setSystemTime(local('2026-05-05', '09:00'));
    act(() => {
      document.dispatchEvent(new Event('visibilitychange'));
    });
    expect(result.current).toMatchObject({ morningReached: true, reviewDay: null });
  });
});
