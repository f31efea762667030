import { afterAll, describe, expect, it } from 'vitest';
import {
  addDays,
  addMonths,
  daysBetween,
  daysInMonth,
  joinLocalDate,
  localDateToNoon,
  splitLocalDate,
  toLocalDate,
  weekdayDistance,
  type LocalDate,
} from './localDate';

const originalZone = process.env.TZ;
afterAll(() => {
  if (originalZone === undefined) delete process.env.TZ;
  else process.env.TZ = originalZone;
});

// Zones with daylight saving, with a half-hour offset, and with a half-hour
// saving change; each lists days around its own changes.
const zones: [string, LocalDate[]][] = [
  ['Europe/Berlin', ['2024-03-31', '2024-10-27']],
  ['America/New_York', ['2024-03-10', '2024-11-03']],
  ['Asia/Tehran', ['2021-03-22', '2021-09-22']],
  ['Australia/Lord_Howe', ['2024-04-07', '2024-10-06']],
  ['America/Sao_Paulo', ['2018-11-04', '2019-02-17']],
];

describe.each(zones)('in %s', (zone, changeDays) => {
  const inZone = <T>(run: () => T): T => {
    process.env.TZ = zone;
    return run();
  };

  it.each<[LocalDate, number, LocalDate]>([
    ['2024-02-28', 1, '2024-02-29'],
    ['2024-02-28', 2, '2024-03-01'],
    ['2025-01-01', -1, '2024-12-31'],
    ['2024-12-31', 0, '2024-12-31'],
    ['2024-01-31', 400, '2025-03-06'],
    ['0099-12-31', 1, '0100-01-01'],
  ])('addDays(%s, %i) is %s', (day, n, expected) => {
    expect(inZone(() => addDays(day, n))).toBe(expected);
  });

  it('steps over its daylight-saving changes one calendar day at a time', () => {
    inZone(() => {
      for (const change of changeDays) {
        const before = addDays(change, -1);
        expect(daysBetween(before, change)).toBe(1);
        expect(addDays(before, 1)).toBe(change);
        expect(addDays(change, 1)).toBe(addDays(before, 2));
        expect(addDays(addDays(change, 1), -1)).toBe(change);
        expect(daysBetween(before, addDays(before, 2))).toBe(2);
      }
    });
  });

  it('puts noon of a day on that day at 12:00 local time, also on change days', () => {
    inZone(() => {
      for (const day of [...changeDays, '2024-06-15']) {
        const noon = localDateToNoon(day);
        expect([noon.getHours(), noon.getMinutes(), noon.getSeconds(), noon.getMilliseconds()]).toEqual([12, 0, 0, 0]);
        expect(toLocalDate(noon)).toBe(day);
      }
    });
  });

  it('takes the local day of an instant', () => {
    inZone(() => {
      const instant = new Date(2024, 5, 15, 0, 30);
      expect(toLocalDate(instant)).toBe('2024-06-15');
      expect(toLocalDate(instant.toISOString())).toBe('2024-06-15');
      expect(toLocalDate(instant.getTime() - 60 * 60_000)).toBe('2024-06-14');
    });
  });
});

it.each<[string, LocalDate]>([
  ['Asia/Tehran', '2024-06-16'],
  ['America/New_York', '2024-06-15'],
  ['UTC', '2024-06-15'],
  ['Pacific/Kiritimati', '2024-06-16'],
])('the instant 2024-06-15T22:30Z falls on the local day of %s', (zone, expected) => {
  process.env.TZ = zone;
  expect(toLocalDate('2024-06-15T22:30:00Z')).toBe(expected);
});

describe('calendar arithmetic that needs no time zone', () => {
  it.each<[LocalDate, LocalDate, number]>([
    ['2024-03-30', '2024-04-02', 3],
    ['2024-04-02', '2024-03-30', -3],
    ['2024-03-09', '2024-03-11', 2],
    ['2023-12-31', '2025-01-01', 367],
    ['2024-05-05', '2024-05-05', 0],
  ])('daysBetween(%s, %s) is %i', (a, b, expected) => {
    expect(daysBetween(a, b)).toBe(expected);
  });

  it.each<[LocalDate, number, LocalDate]>([
    ['2024-01-31', 1, '2024-02-29'],
    ['2023-01-31', 1, '2023-02-28'],
    ['2024-11-15', 3, '2025-02-15'],
    ['2024-03-31', 1, '2024-04-30'],
    ['2024-05-10', 0, '2024-05-10'],
    ['2024-12-01', 25, '2027-01-01'],
  ])('addMonths(%s, %i) is %s', (day, n, expected) => {
    expect(addMonths(day, n)).toBe(expected);
  });

  it.each<[number, number, number]>([
    [1900, 2, 28],
    [2000, 2, 29],
    [2024, 2, 29],
    [2023, 2, 28],
    [2024, 4, 30],
    [2024, 9, 30],
    [2024, 12, 31],
    [2024, 1, 31],
  ])('daysInMonth(%i, %i) is %i', (year, month, expected) => {
    expect(daysInMonth(year, month)).toBe(expected);
  });

  it.each<[number, number, number]>([
    [5, 1, 3],
    [3, 3, 0],
    [0, 6, 6],
    [6, 0, 1],
  ])('weekdayDistance(%i, %i) is %i', (from, to, expected) => {
    expect(weekdayDistance(from, to)).toBe(expected);
  });

  it('joins and splits day texts with their paddings', () => {
    expect(joinLocalDate(2024, 3, 5)).toBe('2024-03-05');
    expect(joinLocalDate(99, 12, 31)).toBe('0099-12-31');
    expect(joinLocalDate(12345, 1, 1)).toBe('12345-01-01');
    expect(splitLocalDate('2024-03-05')).toEqual([2024, 3, 5]);
  });
});
