// Calendar arithmetic on "YYYY-MM-DD" days of the device's local calendar.
// Texts compare in calendar order; no time zone is stored with them.

export type LocalDate = string;

const kDayMs = 86_400_000;

/** The local day of an instant in the device's time zone. */
export function toLocalDate(instant: Date | number | string): LocalDate {
  const date = instant instanceof Date ? instant : new Date(instant);
  return joinLocalDate(date.getFullYear(), date.getMonth() + 1, date.getDate());
}

/** [year, month, day] of a day text. */
export function splitLocalDate(day: LocalDate): [number, number, number] {
  const [year, month, date] = day.split('-');
  return [Number(year), Number(month), Number(date)];
}

export function joinLocalDate(year: number, month: number, day: number): LocalDate {
  return `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
}

// setFullYear, unlike the Date constructor, keeps years 0-99 as written.
function localNoon(year: number, month: number, day: number): Date {
  const date = new Date(2000, 0, 1, 12, 0, 0, 0);
  date.setFullYear(year, month - 1, day);
  return date;
}

function utcNoon(day: LocalDate): number {
  const [year, month, date] = splitLocalDate(day);
  const at = new Date(Date.UTC(2000, 0, 1, 12));
  at.setUTCFullYear(year, month - 1, date);
  return at.getTime();
}

/** The day n days later (n may be negative). Anchored at noon, so a
 *  daylight-saving change never shifts the result by a day. */
export function addDays(day: LocalDate, n: number): LocalDate {
  const [year, month, date] = splitLocalDate(day);
  return toLocalDate(localNoon(year, month, date + n));
}

/** 12:00 local time on that day. */
export function localDateToNoon(day: LocalDate): Date {
  const [year, month, date] = splitLocalDate(day);
  return localNoon(year, month, date);
}

/** Whole days from a to b; both ends in UTC, so daylight saving cannot skew it. */
export function daysBetween(a: LocalDate, b: LocalDate): number {
  return Math.round((utcNoon(b) - utcNoon(a)) / kDayMs);
}

export function daysInMonth(year: number, month: number): number {
  if (month === 2) return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28;
  return month === 4 || month === 6 || month === 9 || month === 11 ? 30 : 31;
}

/** The day n months later (n >= 0), clamped to the target month's last day. */
export function addMonths(day: LocalDate, n: number): LocalDate {
  const [year, month, date] = splitLocalDate(day);
  const k = month - 1 + n;
  const targetYear = year + Math.floor(k / 12);
  const targetMonth = (k % 12) + 1;
  return joinLocalDate(targetYear, targetMonth, Math.min(date, daysInMonth(targetYear, targetMonth)));
}

/** Days from weekday `from` forward to the next weekday `to` (0 = Sunday). */
export function weekdayDistance(from: number, to: number): number {
  return (((to - from + 7) % 7) + 7) % 7;
}
