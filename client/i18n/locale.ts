// The two interface languages and everything that follows from the choice: direction, calendar,
// number and date formatting, the first day of the week. A date's numbers come from the date kit's
// calendar, the one its boxes show and step months by, and its names from Intl, so a label and the
// box beside it never disagree.
import { CalendarDate, GregorianCalendar, parseDate, PersianCalendar, toCalendar } from '@internationalized/date';
import './calendarSpan';

export type Locale = 'en' | 'fa';
export type TextDirection = 'ltr' | 'rtl';
export type CalendarName = 'gregorian' | 'persian';
export type PickerType = 'calendar' | 'rollers';
/** 0 = Sunday … 6 = Saturday. */
export type Weekday = 0 | 1 | 2 | 3 | 4 | 5 | 6;

export const LOCALES: readonly Locale[] = ['en', 'fa'];

export const localeDirection: Readonly<Record<Locale, TextDirection>> = { en: 'ltr', fa: 'rtl' };
export const localeCalendar: Readonly<Record<Locale, CalendarName>> = { en: 'gregorian', fa: 'persian' };
/** The locale id for Intl: Persian with Latin digits. */
export const localeIntlId: Readonly<Record<Locale, string>> = { en: 'en', fa: 'fa-u-nu-latn' };
export const firstDayOfWeek: Readonly<Record<Locale, Weekday>> = { en: 1, fa: 6 };
export const localePickerType: Readonly<Record<Locale, PickerType>> = { en: 'calendar', fa: 'rollers' };

// Intl spells the Gregorian calendar "gregory".
const intlCalendar: Readonly<Record<CalendarName, string>> = { gregorian: 'gregory', persian: 'persian' };

/** One date pattern (Unicode LDML pattern language) per locale. */
export interface LocalePattern {
  readonly en: string;
  readonly fa: string;
}

export const datePatterns = {
  dayMonth: { en: 'MMM d', fa: 'd MMMM' },
  dayMonthYear: { en: 'MMM d, yyyy', fa: 'd MMMM yyyy' },
  dayMonthYearShort: { en: 'd MMM yyyy', fa: 'd MMMM yyyy' },
  dayMonthTime: { en: 'MMM d, HH:mm', fa: 'd MMMM HH:mm' },
  chipDay: { en: 'd MMM', fa: 'd MMM' },
  weekStart: { en: 'MMM d', fa: 'd' },
  weekEnd: { en: 'd', fa: 'd MMMM' },
  dayTitle: { en: 'EEEE, MMMM d', fa: 'EEEE d MMMM' },
  monthTitle: { en: 'MMMM yyyy', fa: 'MMMM yyyy' },
} as const satisfies Record<string, LocalePattern>;

export type DatePatternName = keyof typeof datePatterns;

/** The tones of the reminder probe's log lines; not localised. */
export type LogTone = 'info' | 'ok' | 'error';

export function isRtl(locale: Locale): boolean {
  return localeDirection[locale] === 'rtl';
}

/**
 * Times, ranges and numbers in a left-to-right isolate in a right-to-left locale, so that
 * "09:00–12:00" keeps its order whatever text stands before or after it.
 */
export function isolateNumbers(text: string, locale: Locale): string {
  return isRtl(locale) ? `\u2066${text}\u2069` : text;
}

export interface CalendarOptions {
  readonly calendar: CalendarName;
  readonly calendarOptions: { readonly firstDayOfWeek: Weekday };
  readonly pickerType: PickerType;
}

/** What every date box and calendar widget gets. */
export function calendarOptionsFor(locale: Locale): CalendarOptions {
  return {
    calendar: localeCalendar[locale],
    calendarOptions: { firstDayOfWeek: firstDayOfWeek[locale] },
    pickerType: localePickerType[locale],
  };
}

/** For date boxes that otherwise keep the widget's own picker: only Persian changes it. */
export function pickerTypeOptionFor(locale: Locale): { readonly pickerType?: PickerType } {
  return locale === 'fa' ? { pickerType: 'rollers' } : {};
}

// The widget kit's current locale (an Intl id). Set once at start-up; formatting borrows it.
let suiteLocale = localeIntlId.en;

export function currentSuiteLocale(): string {
  return suiteLocale;
}

export function setSuiteLocale(intlId: string): void {
  suiteLocale = intlId;
}

/** Runs fn with the widget kit switched to the locale, and always switches it back. */
export function withSuiteLocale<T>(locale: Locale, fn: () => T): T {
  const remembered = suiteLocale;
  suiteLocale = localeIntlId[locale];
  try {
    return fn();
  } finally {
    suiteLocale = remembered;
  }
}

// ---- Date formatting with LDML patterns -------------------------------------------------------

type FormatterKind =
  | 'monthLong'
  | 'monthShort'
  | 'monthNarrow'
  | 'standaloneLong'
  | 'standaloneShort'
  | 'weekdayLong'
  | 'weekdayShort'
  | 'weekdayNarrow'
  | 'dayPeriod'
  | 'shortDate';

const formatterOptions: Record<FormatterKind, Intl.DateTimeFormatOptions> = {
  // Month names in a date take the format form, read next to a day.
  monthLong: { month: 'long', day: 'numeric' },
  monthShort: { month: 'short', day: 'numeric' },
  monthNarrow: { month: 'narrow', day: 'numeric' },
  standaloneLong: { month: 'long' },
  standaloneShort: { month: 'short' },
  weekdayLong: { weekday: 'long' },
  weekdayShort: { weekday: 'short' },
  weekdayNarrow: { weekday: 'narrow' },
  dayPeriod: { hour: 'numeric', hour12: true },
  shortDate: { dateStyle: 'short' },
};

const dateFormatters = new Map<string, Intl.DateTimeFormat>();

function dateFormatter(locale: Locale, kind: FormatterKind): Intl.DateTimeFormat {
  const cacheKey = `${locale}|${kind}`;
  let formatter = dateFormatters.get(cacheKey);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat(localeIntlId[locale], {
      ...formatterOptions[kind],
      calendar: intlCalendar[localeCalendar[locale]],
    });
    dateFormatters.set(cacheKey, formatter);
  }
  return formatter;
}

function partOf(formatter: Intl.DateTimeFormat, date: Date, type: Intl.DateTimeFormatPartTypes): string {
  return formatter.formatToParts(date).find((part) => part.type === type)?.value ?? '';
}

function pad(value: number, width: number): string {
  return String(value).padStart(width, '0');
}

interface CalendarFields {
  readonly year: number;
  readonly month: number;
  readonly day: number;
}

// The year, month and day of a wall-clock day in the locale's calendar, as the date boxes
// reckon them: Intl's Gregorian turns Julian before 1582 and its Persian names years before
// 1 AP, so a label read through it could show another day than the box beside it.
function shownFields(date: Date, locale: Locale): CalendarFields {
  const day = new CalendarDate(date.getFullYear(), date.getMonth() + 1, date.getDate());
  const shown = toCalendar(day, calendars[localeCalendar[locale]]);
  return { year: shown.year, month: shown.month, day: shown.day };
}

// A day of the given month of the locale's calendar in a recent year, for Intl to name the month.
const monthSamples = new Map<string, Date>();

function monthSample(locale: Locale, month: number): Date {
  const key = `${locale}|${month}`;
  let sample = monthSamples.get(key);
  if (!sample) {
    const calendar = calendars[localeCalendar[locale]];
    const year = localeCalendar[locale] === 'persian' ? 1400 : 2001;
    const day = toCalendar(new CalendarDate(calendar, year, month, 15), calendars.gregorian);
    sample = new Date(day.year, day.month - 1, day.day, 12);
    monthSamples.set(key, sample);
  }
  return sample;
}

export type DateInput = Date | string | number;

function toDate(input: DateInput): Date {
  return input instanceof Date ? input : new Date(input);
}

type Token = { readonly field: string } | { readonly literal: string };

const patternTokens = new Map<string, readonly Token[]>();

// Letters are fields (a run of one letter is one field), text in single quotes is literal ('' is a
// quote), everything else is copied as it is.
function tokenize(pattern: string): readonly Token[] {
  const cached = patternTokens.get(pattern);
  if (cached) return cached;
  const tokens: Token[] = [];
  let i = 0;
  while (i < pattern.length) {
    const ch = pattern.charAt(i);
    if (/[A-Za-z]/.test(ch)) {
      let j = i;
      while (pattern.charAt(j) === ch) j++;
      tokens.push({ field: pattern.slice(i, j) });
      i = j;
    } else if (ch === "'") {
      if (pattern.charAt(i + 1) === "'") {
        tokens.push({ literal: "'" });
        i += 2;
        continue;
      }
      let text = '';
      let j = i + 1;
      while (j < pattern.length) {
        if (pattern.charAt(j) === "'") {
          if (pattern.charAt(j + 1) === "'") {
            text += "'";
            j += 2;
            continue;
          }
          break;
        }
        text += pattern.charAt(j);
        j++;
      }
      tokens.push({ literal: text });
      i = j + 1;
    } else {
      tokens.push({ literal: ch });
      i++;
    }
  }
  patternTokens.set(pattern, tokens);
  return tokens;
}

function formatField(field: string, date: Date, locale: Locale, fields: () => CalendarFields): string {
  const letter = field.charAt(0);
  const width = field.length;
  switch (letter) {
    case 'y': {
      const year = fields().year;
      if (width === 2) return pad(year % 100, 2);
      return pad(year, width);
    }
    case 'M':
    case 'L': {
      if (width <= 2) return pad(fields().month, width);
      const standalone = letter === 'L';
      // Named by its number, so the name is the month the numbers give.
      const sample = monthSample(locale, fields().month);
      if (width === 3) {
        return partOf(dateFormatter(locale, standalone ? 'standaloneShort' : 'monthShort'), sample, 'month');
      }
      if (width === 4) {
        return partOf(dateFormatter(locale, standalone ? 'standaloneLong' : 'monthLong'), sample, 'month');
      }
      return partOf(dateFormatter(locale, 'monthNarrow'), sample, 'month');
    }
    case 'd':
      return pad(fields().day, width);
    case 'E':
      if (width <= 3) return partOf(dateFormatter(locale, 'weekdayShort'), date, 'weekday');
      if (width === 4) return partOf(dateFormatter(locale, 'weekdayLong'), date, 'weekday');
      return partOf(dateFormatter(locale, 'weekdayNarrow'), date, 'weekday');
    case 'H':
      return pad(date.getHours(), width);
    case 'h':
      return pad(date.getHours() % 12 || 12, width);
    case 'm':
      return pad(date.getMinutes(), width);
    case 's':
      return pad(date.getSeconds(), width);
    case 'a':
      return partOf(dateFormatter(locale, 'dayPeriod'), date, 'dayPeriod');
    default:
      throw new Error(`date pattern field not supported: ${field}`);
  }
}

/**
 * Formats an instant on the device's wall clock with an LDML pattern (or a pattern pair such as
 * an entry of datePatterns) in the locale's calendar: "d MMMM" for Persian gives the Persian day
 * and month name with Latin digits. The pattern "shortdate" is the locale's own short date.
 * An invalid date throws.
 */
export function formatLocalDate(date: DateInput, pattern: string | LocalePattern, locale: Locale): string {
  const text = typeof pattern === 'string' ? pattern : pattern[locale];
  const when = toDate(date);
  return withSuiteLocale(locale, () => {
    if (Number.isNaN(when.getTime())) throw new RangeError('formatLocalDate: invalid date');
    if (text === 'shortdate') return dateFormatter(locale, 'shortDate').format(when);
    let fields: CalendarFields | undefined;
    const readFields = (): CalendarFields => (fields ??= shownFields(when, locale));
    return tokenize(text)
      .map((token) => ('literal' in token ? token.literal : formatField(token.field, when, locale, readFields)))
      .join('');
  });
}

// ---- Wall-clock position in a time zone --------------------------------------------------------

export interface ZonePosition {
  /** The wall-clock day, "YYYY-MM-DD". */
  readonly day: string;
  /** Minutes since the wall clock's midnight, seconds as a fraction. */
  readonly minutes: number;
}

const zoneFormatters = new Map<string, Intl.DateTimeFormat>();

function zoneFormatter(timeZone: string): Intl.DateTimeFormat | null {
  let formatter = zoneFormatters.get(timeZone);
  if (!formatter) {
    try {
      formatter = new Intl.DateTimeFormat('en-US', {
        timeZone,
        // h23, not hour12: false, which can print 24 at midnight.
        hourCycle: 'h23',
        year: 'numeric',
        month: 'numeric',
        day: 'numeric',
        hour: 'numeric',
        minute: 'numeric',
        second: 'numeric',
      });
    } catch {
      // A zone id this engine does not know (one written on another device, say).
      return null;
    }
    zoneFormatters.set(timeZone, formatter);
  }
  return formatter;
}

interface WallClock {
  readonly year: number;
  readonly month: number;
  readonly day: number;
  readonly hour: number;
  readonly minute: number;
  readonly second: number;
}

function wallClockOf(formatter: Intl.DateTimeFormat, ms: number): WallClock {
  const parts = formatter.formatToParts(new Date(ms));
  const read = (type: Intl.DateTimeFormatPartTypes): number => Number(parts.find((part) => part.type === type)?.value);
  return {
    year: read('year'),
    month: read('month'),
    day: read('day'),
    hour: read('hour'),
    minute: read('minute'),
    second: read('second'),
  };
}

const kSecondMs = 1000;
const kHourMs = 3_600_000;
const kDayMs = 86_400_000;
// Where the zone's wall clock is plain Gregorian arithmetic on the instant plus its offset (the
// formatter's calendar turns Julian before 1582 and names eras before year 1).
const kOffsetsFrom = Date.UTC(1900, 0, 1);
const kOffsetsUntil = Date.UTC(9999, 0, 1);
const kMaxOffsetHours = 20_000;

/** The wall clock's reading minus the instant's whole second, in ms; transitions fall on whole seconds. */
function offsetAt(formatter: Intl.DateTimeFormat, ms: number): number {
  const wall = wallClockOf(formatter, ms);
  const second = Math.floor(ms / kSecondMs) * kSecondMs;
  return Date.UTC(wall.year, wall.month - 1, wall.day, wall.hour, wall.minute, wall.second) - second;
}

// Each zone's offset by UTC hour, read at the hour's first and last moment: when the two agree the
// offset held all hour (no zone changes its offset twice within one hour). An hour that holds a
// change is null: each of its instants is read whole. One formatter read costs tens of
// microseconds in the web view, and a start reads thousands of completion times.
const zoneOffsets = new Map<string, Map<number, number | null>>();

function hourOffset(timeZone: string, formatter: Intl.DateTimeFormat, ms: number): number | null {
  if (ms < kOffsetsFrom || ms >= kOffsetsUntil) return null;
  let offsets = zoneOffsets.get(timeZone);
  if (!offsets) zoneOffsets.set(timeZone, (offsets = new Map<number, number | null>()));
  const hour = Math.floor(ms / kHourMs);
  let offset = offsets.get(hour);
  if (offset === undefined) {
    const first = offsetAt(formatter, hour * kHourMs);
    offset = first === offsetAt(formatter, (hour + 1) * kHourMs - 1) ? first : null;
    if (offsets.size >= kMaxOffsetHours) offsets.clear();
    offsets.set(hour, offset);
  }
  return offset;
}

/** The Gregorian reading of ms since 1970 taken as a wall clock (days to civil date, Hinnant). */
function wallClockAt(wall: number): WallClock {
  const days = Math.floor(wall / kDayMs);
  const secondOfDay = Math.floor((wall - days * kDayMs) / kSecondMs);
  const z = days + 719_468;
  const era = Math.floor(z / 146_097);
  const dayOfEra = z - era * 146_097;
  const yearOfEra = Math.floor(
    (dayOfEra - Math.floor(dayOfEra / 1460) + Math.floor(dayOfEra / 36_524) - Math.floor(dayOfEra / 146_096)) / 365,
  );
  const dayOfYear = dayOfEra - (365 * yearOfEra + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100));
  const shifted = Math.floor((5 * dayOfYear + 2) / 153);
  const month = shifted < 10 ? shifted + 3 : shifted - 9;
  return {
    year: yearOfEra + era * 400 + (month <= 2 ? 1 : 0),
    month,
    day: dayOfYear - Math.floor((153 * shifted + 2) / 5) + 1,
    hour: Math.floor(secondOfDay / 3600),
    minute: Math.floor(secondOfDay / 60) % 60,
    second: secondOfDay % 60,
  };
}

/**
 * The day and minute of an instant on the wall clock of a time zone; null when either does not
 * parse. Read through the zone's formatter, or from the offset it gave for the same hour.
 */
export function zoneLocalPosition(isoInstant: string, timeZone: string): ZonePosition | null {
  const ms = Date.parse(isoInstant);
  if (Number.isNaN(ms)) return null;
  const formatter = zoneFormatter(timeZone);
  if (!formatter) return null;
  const offset = hourOffset(timeZone, formatter, ms);
  const wall = offset === null ? wallClockOf(formatter, ms) : wallClockAt(Math.floor(ms / kSecondMs) * kSecondMs + offset);
  const day = `${pad(wall.year, 4)}-${pad(wall.month, 2)}-${pad(wall.day, 2)}`;
  return { day, minutes: wall.hour * 60 + wall.minute + wall.second / 60 };
}

// ---- Months of the locale's calendar on LocalDate days -----------------------------------------

const calendars = { gregorian: new GregorianCalendar(), persian: new PersianCalendar() } as const;

function inLocaleCalendar(day: string, locale: Locale): CalendarDate {
  return toCalendar(parseDate(day), calendars[localeCalendar[locale]]);
}

function dayOf(date: CalendarDate): string {
  return toCalendar(date, calendars.gregorian).toString();
}

/** The year, month and day numbers of a LocalDate in the locale's calendar. */
export function calendarDateOf(day: string, locale: Locale): CalendarFields {
  const date = inLocaleCalendar(day, locale);
  return { year: date.year, month: date.month, day: date.day };
}

/** The first day of the locale-calendar month that holds the day. */
export function startOfCalendarMonth(day: string, locale: Locale): string {
  return dayOf(inLocaleCalendar(day, locale).set({ day: 1 }));
}

/**
 * The first day of the month `months` months after (or, when negative, before) the month that
 * holds the day, months being those of the locale's calendar (Persian months for Persian).
 */
export function stepCalendarMonth(day: string, months: number, locale: Locale): string {
  return dayOf(inLocaleCalendar(day, locale).set({ day: 1 }).add({ months }));
}

/** How many days the locale-calendar month that holds the day has. */
export function daysInCalendarMonth(day: string, locale: Locale): number {
  const date = inLocaleCalendar(day, locale);
  return date.calendar.getDaysInMonth(date);
}
