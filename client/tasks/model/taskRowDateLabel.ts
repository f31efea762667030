import { datePatterns, formatLocalDate, isolateNumbers, type Locale } from '../../i18n/locale';

export type DateLabel =
  { readonly kind: 'text'; readonly text: string } | { readonly kind: 'tomorrow'; readonly time: string };

const kDayMs = 86_400_000;

// Whole local calendar days, each day taken as the UTC midnight of its local date.
function localDayNumber(date: Date): number {
  return Date.UTC(date.getFullYear(), date.getMonth(), date.getDate()) / kDayMs;
}

/**
 * The short date of a row: times today, "Tomorrow" and a time, a weekday within five days,
 * else the day and month. The caller fills the "tomorrow" text in through the translator.
 */
export function taskRowDateLabel(
  startInstant: string | null,
  endInstant: string | null,
  locale: Locale,
  now: Date,
): DateLabel | null {
  if (startInstant === null && endInstant === null) return null;
  const anchor = new Date((startInstant ?? endInstant) as string);
  if (Number.isNaN(anchor.getTime())) return null;
  const offset = Math.round(localDayNumber(anchor) - localDayNumber(now));
  const hhmm = (date: Date) => formatLocalDate(date, 'HH:mm', locale);
  const time = (date: Date) => isolateNumbers(hhmm(date), locale);
  if (offset === 0) {
    if (startInstant !== null && endInstant !== null) {
      const end = new Date(endInstant);
      if (!Number.isNaN(end.getTime())) {
        return { kind: 'text', text: isolateNumbers(`${hhmm(anchor)}–${hhmm(end)}`, locale) };
      }
    }
    return { kind: 'text', text: time(anchor) };
  }
  if (offset === 1) return { kind: 'tomorrow', time: time(anchor) };
  if (offset >= 2 && offset <= 5) return { kind: 'text', text: `${formatLocalDate(anchor, 'EEE', locale)} ${time(anchor)}` };
  return { kind: 'text', text: formatLocalDate(anchor, datePatterns.dayMonth, locale) };
}
