// Dates read back from stored rows. A row may come from an older build, another
// device or a hand-edited file, so a value that is not the shape the screens
// expect reads as empty (logged once per column and value) instead of throwing
// somewhere in a render.
import { daysInMonth, type LocalDate } from './localDate';

const kDay = /^(\d{4})-(\d{2})-(\d{2})$/;
// A day followed by a time, as another writer may store a day column.
const kDayWithTime = /^(\d{4}-\d{2}-\d{2})[T ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})?$/;
const kLocalDateTime = /^(\d{4}-\d{2}-\d{2}) ([01]\d|2[0-3]):[0-5]\d$/;

// The kinds a stored date or time has, as this program writes them; the pull refuses a value of
// another kind, and the screens read one as empty.
export type ValueKind = 'LocalDate' | 'LocalDateTime' | 'Instant';

const kPulledDateTime = /^(\d{4}-\d{2}-\d{2})[ T](\d{2}):(\d{2})(?::(\d{2}))?$/;
// Four-digit years only: `Date.parse` also reads "+275760-09-13T00:00:00.000Z", which no day box can show.
const kInstant = /^(\d{4}-\d{2}-\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.\d{1,9})?)?(?:Z|[+-]\d{2}:\d{2})$/;

function isClock(hours: string | undefined, minutes: string | undefined, seconds: string | undefined): boolean {
  return Number(hours) < 24 && Number(minutes) < 60 && (seconds === undefined || Number(seconds) < 60);
}

// The instants every screen can show: years 1 to 9999 with a day's margin at each end, so their
// day is in those years on any zone's clock. Bounded by the UTC value, not the year as written:
// "9999-12-31T23:00:00-05:00" is already year 10000.
const kFirstInstantMs = Date.parse('0001-01-02T00:00:00Z');
const kLastInstantMs = Date.parse('9999-12-31T00:00:00Z') - 1;

export function isValueOfKind(kind: ValueKind, text: string): boolean {
  if (kind === 'LocalDate') return isCalendarDay(text);
  const match = (kind === 'LocalDateTime' ? kPulledDateTime : kInstant).exec(text);
  if (!match) return false;
  if (!isCalendarDay(match[1] ?? '') || !isClock(match[2], match[3], match[4])) return false;
  if (kind !== 'Instant') return true;
  const ms = Date.parse(text);
  return ms >= kFirstInstantMs && ms <= kLastInstantMs;
}

const logged = new Set<string>();

function unreadable(column: string, value: string): null {
  const key = `${column}\u0000${value}`;
  if (!logged.has(key)) {
    logged.add(key);
    console.warn(`unreadable stored ${column}, shown as empty`, value);
  }
  return null;
}

function isCalendarDay(text: string): boolean {
  const match = kDay.exec(text);
  if (!match) return false;
  // Year 0000 is no year of either calendar the screens show.
  if (match[1] === '0000') return false;
  const month = Number(match[2]);
  const day = Number(match[3]);
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(Number(match[1]), month);
}

/** A "YYYY-MM-DD" day column; a day with a time keeps its day, anything else reads as null. */
export function readStoredDay(value: string | null, column = 'day'): LocalDate | null {
  if (value === null) return null;
  if (isCalendarDay(value)) return value;
  const day = kDayWithTime.exec(value)?.[1];
  if (day !== undefined && isCalendarDay(day)) return day;
  return unreadable(column, value);
}

/** An ISO-8601 instant column with a four-digit year and a zone, within the years shown, else null. */
export function readStoredInstant(value: string | null, column = 'instant'): string | null {
  if (value === null) return null;
  return isValueOfKind('Instant', value) ? value : unreadable(column, value);
}

/** A wall-clock "YYYY-MM-DD HH:mm" column, else null. */
export function readStoredLocalText(value: string | null, column = 'local time'): string | null {
  if (value === null) return null;
  const day = kLocalDateTime.exec(value)?.[1];
  return day !== undefined && isCalendarDay(day) ? value : unreadable(column, value);
}
