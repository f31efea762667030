import { afterEach, describe, expect, it } from 'vitest';
import {
  calendarDateOf,
  calendarOptionsFor,
  currentSuiteLocale,
  datePatterns,
  daysInCalendarMonth,
  firstDayOfWeek,
  formatLocalDate,
  isRtl,
  localeIntlId,
  pickerTypeOptionFor,
  setSuiteLocale,
  startOfCalendarMonth,
  stepCalendarMonth,
  withSuiteLocale,
  zoneLocalPosition,
  type Locale,
} from './locale';

// Wall-clock dates of the device, so the cases hold in any time zone.
const nowruz1405 = new Date(2026, 2, 21, 9, 5); // Saturday, 1 Farvardin 1405
const lastOf1403 = new Date(2025, 2, 20, 12); // Thursday, 30 Esfand 1403 (a leap year)
const may5 = new Date(2026, 4, 5, 21, 7, 30); // Tuesday, 15 Ordibehesht 1405

afterEach(() => setSuiteLocale(localeIntlId.en));

describe('locale tables', () => {
  it.each([
    ['en', false, 'en', 1, { calendar: 'gregorian', calendarOptions: { firstDayOfWeek: 1 }, pickerType: 'calendar' }, {}],
    [
      'fa',
      true,
      'fa-u-nu-latn',
      6,
      { calendar: 'persian', calendarOptions: { firstDayOfWeek: 6 }, pickerType: 'rollers' },
      { pickerType: 'rollers' },
    ],
  ] as const)('%s', (locale, rtl, intlId, weekStart, calendarOptions, pickerOption) => {
    expect(isRtl(locale)).toBe(rtl);
    expect(localeIntlId[locale]).toBe(intlId);
    expect(firstDayOfWeek[locale]).toBe(weekStart);
    expect(calendarOptionsFor(locale)).toEqual(calendarOptions);
    expect(pickerTypeOptionFor(locale)).toEqual(pickerOption);
  });
});

describe('formatLocalDate', () => {
  it.each([
    [nowruz1405, datePatterns.dayMonth, 'en', 'Mar 21'],
    [nowruz1405, datePatterns.dayMonth, 'fa', '1 فروردین'],
    [nowruz1405, datePatterns.dayMonthYear, 'en', 'Mar 21, 2026'],
    [nowruz1405, datePatterns.dayMonthYear, 'fa', '1 فروردین 1405'],
    [nowruz1405, datePatterns.dayMonthYearShort, 'en', '21 Mar 2026'],
    [nowruz1405, datePatterns.dayMonthTime, 'en', 'Mar 21, 09:05'],
    [nowruz1405, datePatterns.dayMonthTime, 'fa', '1 فروردین 09:05'],
    [nowruz1405, datePatterns.dayTitle, 'en', 'Saturday, March 21'],
    [nowruz1405, datePatterns.dayTitle, 'fa', 'شنبه 1 فروردین'],
    // The pattern's order, not Intl's own "1405 فروردین".
    [nowruz1405, datePatterns.monthTitle, 'fa', 'فروردین 1405'],
    [nowruz1405, datePatterns.monthTitle, 'en', 'March 2026'],
    [nowruz1405, datePatterns.weekStart, 'fa', '1'],
    [nowruz1405, datePatterns.weekEnd, 'en', '21'],
    [lastOf1403, datePatterns.dayMonthYear, 'fa', '30 اسفند 1403'],
    [lastOf1403, 'EEEE', 'fa', 'پنجشنبه'],
    [may5, 'EEEE d MMMM yyyy', 'fa', 'سه‌شنبه 15 اردیبهشت 1405'],
    [may5, 'yyyy/MM/dd HH:mm', 'fa', '1405/02/15 21:07'],
    [may5, 'yyyy/MM/dd HH:mm', 'en', '2026/05/05 21:07'],
    [may5, 'HH:mm', 'fa', '21:07'],
    [may5, "h:mm:ss a 'on' EEE", 'en', '9:07:30 PM on Tue'],
    [may5, "d MMM ''yy", 'en', "5 May '26"],
    [may5, 'shortdate', 'fa', '1405/2/15'],
    [may5, 'shortdate', 'en', '5/5/26'],
    ['2026-03-21T09:05:00', 'd MMMM', 'fa', '1 فروردین'],
  ] as const)('%s in %j (%s) is %j', (date, pattern, locale, text) => {
    expect(formatLocalDate(date, pattern, locale)).toBe(text);
  });

  it('writes Persian dates in Latin digits only', () => {
    for (const pattern of Object.values(datePatterns)) {
      expect(formatLocalDate(may5, pattern, 'fa')).not.toMatch(/[\u0660-\u0669\u06F0-\u06F9]/u);
    }
  });

  it('throws on an invalid date and gives the widget kit its locale back', () => {
    setSuiteLocale('en');
    expect(() => formatLocalDate('not a date', datePatterns.dayMonth, 'fa')).toThrow(RangeError);
    expect(() => formatLocalDate(may5, 'QQQ', 'fa')).toThrow(/not supported/);
    expect(currentSuiteLocale()).toBe('en');
  });

  it('formats inside the locale of the widget kit', () => {
    const seen = withSuiteLocale('fa', () => currentSuiteLocale());
    expect(seen).toBe('fa-u-nu-latn');
    expect(currentSuiteLocale()).toBe('en');
  });
});

describe('months of the locale calendar', () => {
  it.each([
    // Persian months, across the leap year end of 1403 and the ordinary one of 1404.
    ['2026-04-04', 1, 'fa', '2026-04-21'], // 15 Farvardin → 1 Ordibehesht
    ['2026-04-04', -1, 'fa', '2026-02-20'], // → 1 Esfand 1404
    ['2025-03-10', 1, 'fa', '2025-03-21'], // 20 Esfand 1403 → 1 Farvardin 1404
    ['2025-03-20', 1, 'fa', '2025-03-21'], // 30 Esfand (the leap day) → 1 Farvardin
    ['2025-03-21', -1, 'fa', '2025-02-19'], // 1 Farvardin → 1 Esfand 1403
    ['2025-03-25', -2, 'fa', '2025-01-20'], // → 1 Bahman 1403
    ['2025-03-25', 13, 'fa', '2026-04-21'], // → 1 Ordibehesht 1405
    ['2026-03-21', 0, 'fa', '2026-03-21'],
    // Gregorian months.
    ['2024-01-31', 1, 'en', '2024-02-01'],
    ['2024-01-31', -1, 'en', '2023-12-01'],
    ['2024-12-15', 1, 'en', '2025-01-01'],
  ] as const)('from %s, %d months in %s starts on %s', (day, months, locale, first) => {
    expect(stepCalendarMonth(day, months, locale)).toBe(first);
  });

  it.each([
    ['2025-03-20', 'fa', '2025-02-19', 30, { year: 1403, month: 12, day: 30 }],
    ['2026-03-10', 'fa', '2026-02-20', 29, { year: 1404, month: 12, day: 19 }],
    ['2026-04-10', 'fa', '2026-03-21', 31, { year: 1405, month: 1, day: 21 }],
    ['2026-10-10', 'fa', '2026-09-23', 30, { year: 1405, month: 7, day: 18 }],
    ['2024-02-10', 'en', '2024-02-01', 29, { year: 2024, month: 2, day: 10 }],
    ['2023-02-28', 'en', '2023-02-01', 28, { year: 2023, month: 2, day: 28 }],
  ] as const)('%s in %s: month from %s, %d days, %o', (day, locale: Locale, first, length, parts) => {
    expect(startOfCalendarMonth(day, locale)).toBe(first);
    expect(daysInCalendarMonth(day, locale)).toBe(length);
    expect(calendarDateOf(day, locale)).toEqual(parts);
  });
});

describe('zoneLocalPosition', () => {
  it.each([
    ['2026-03-01T23:30:00Z', 'Asia/Shanghai', { day: '2026-03-02', minutes: 450 }],
    ['2026-03-01T16:00:00Z', 'Asia/Shanghai', { day: '2026-03-02', minutes: 0 }],
    ['2026-03-21T20:30:00Z', 'Asia/Tehran', { day: '2026-03-22', minutes: 0 }],
    // Seconds count as a fraction of a minute; the New York day has just sprung forward.
    ['2026-03-08T07:30:15Z', 'America/New_York', { day: '2026-03-08', minutes: 210.25 }],
    ['2026-03-08T06:59:00Z', 'America/New_York', { day: '2026-03-08', minutes: 119 }],
    ['0999-06-01T12:00:00Z', 'UTC', { day: '0999-06-01', minutes: 720 }],
  ])('%s in %s', (instant, zone, position) => {
    expect(zoneLocalPosition(instant, zone)).toEqual(position);
  });

  // The wall clock as the zone's formatter reads it, instant by instant, to hold the result to.
  const references = new Map<string, Intl.DateTimeFormat>();
  function formatterReading(ms: number, zone: string) {
    let reference = references.get(zone);
    if (!reference) references.set(zone, (reference = referenceFormatter(zone)));
    const parts = reference.formatToParts(new Date(ms));
    const read = (type: string) => Number(parts.find((part) => part.type === type)?.value);
    const two = (n: number) => String(n).padStart(2, '0');
    return {
      day: `${String(read('year')).padStart(4, '0')}-${two(read('month'))}-${two(read('day'))}`,
      minutes: read('hour') * 60 + read('minute') + read('second') / 60,
    };
  }
  function referenceFormatter(zone: string) {
    return new Intl.DateTimeFormat('en-US', {
      timeZone: zone,
      hourCycle: 'h23',
      year: 'numeric',
      month: 'numeric',
      day: 'numeric',
      hour: 'numeric',
      minute: 'numeric',
      second: 'numeric',
    });
  }

  // Hours around offset changes: forward and back an hour, a change on the half hour (Lord Howe,
  // half an hour), one to a quarter-hour offset (Kathmandu), one by seconds of local mean time
  // (Monrovia, from -0:44:30), and a day that was skipped (Apia).
  const changes = [
    ['America/New_York', '2026-03-08T07:00:00Z'],
    ['America/New_York', '2026-11-01T06:00:00Z'],
    ['Europe/Paris', '2026-03-29T01:00:00Z'],
    ['Europe/Paris', '2026-10-25T01:00:00Z'],
    ['Asia/Tehran', '2022-03-21T20:30:00Z'],
    ['Asia/Tehran', '2022-09-21T19:30:00Z'],
    ['Australia/Lord_Howe', '2026-04-04T15:00:00Z'],
    ['Australia/Lord_Howe', '2026-10-03T15:30:00Z'],
    ['Asia/Kathmandu', '1985-12-31T18:30:00Z'],
    ['Africa/Monrovia', '1972-01-07T00:44:30Z'],
    ['Pacific/Apia', '2011-12-30T10:00:00Z'],
  ] as const;

  it.each(changes)('reads %s around %s as its formatter does, whichever instant comes first', (zone, at) => {
    const change = Date.parse(at);
    // Every 37 s over four hours, then the seconds on either side of the change, then all again
    // backwards: hours read before are taken from what the first reads left.
    const instants: number[] = [];
    for (let ms = change - 2 * 3_600_000; ms < change + 2 * 3_600_000; ms += 37_000) instants.push(ms);
    for (let ms = change - 3_000; ms <= change + 3_000; ms += 250) instants.push(ms);
    for (const ms of [...instants, ...instants.reverse()]) {
      expect(zoneLocalPosition(new Date(ms).toISOString(), zone), new Date(ms).toISOString()).toEqual(formatterReading(ms, zone));
    }
  });

  it('reads a whole year of a zone with two changes as its formatter does', () => {
    for (let ms = Date.parse('2026-01-01T00:00:00Z'); ms < Date.parse('2027-01-01T00:00:00Z'); ms += 3_607_000) {
      expect(zoneLocalPosition(new Date(ms).toISOString(), 'America/New_York')).toEqual(formatterReading(ms, 'America/New_York'));
    }
  });

  it.each([
    ['not a time', 'UTC'],
    ['', 'Asia/Tehran'],
    ['2026-03-01T00:00:00Z', 'Not/AZone'],
  ])('is null for %j in %j', (instant, zone) => {
    expect(zoneLocalPosition(instant, zone)).toBeNull();
  });
});
