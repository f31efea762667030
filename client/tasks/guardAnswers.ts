// What the two guard sheets answer before a move into Needs follow-up or
// Blocked/Waiting, as the move's status target takes it.
import type { LocalDate } from '../data/localDate';
import type { FollowUpChoice, FollowUpMode, GuardAnswer } from './boardLanes';
import { addReviewInterval } from './taskDates';
import type { ReviewInterval } from './taskModel';

/** The waiting-on sheet keeps at most this many characters. */
export const WAITING_ON_MAX_LENGTH = 120;

/**
 * The follow-up sheet's choice: a picked day on or after today comes back
 * once; a rhythm comes back one interval from today. Anything else is none.
 */
export function followUpChoiceOf(
  mode: FollowUpMode | null,
  date: LocalDate | null,
  interval: ReviewInterval | null,
  today: LocalDate,
): FollowUpChoice | null {
  if (mode === 'date' && date !== null && date !== '' && date >= today) return { resurface_date: date, review_interval: null };
  if (mode === 'interval' && interval !== null) {
    return { resurface_date: addReviewInterval(today, interval), review_interval: interval };
  }
  return null;
}

export function followUpAnswer(choice: FollowUpChoice): GuardAnswer {
  return { to: 'follow_up', resurfaceDate: choice.resurface_date, reviewInterval: choice.review_interval };
}

/** Typed or pasted text as the waiting-on box keeps it: cut at the limit, in code points. */
export function clampWaitingOn(text: string): string {
  const chars = Array.from(text);
  return chars.length > WAITING_ON_MAX_LENGTH ? chars.slice(0, WAITING_ON_MAX_LENGTH).join('') : text;
}

/** Confirm sends the trimmed text, skip (null) clears what the task waits on. */
export function waitingOnAnswer(text: string | null): GuardAnswer {
  const trimmed = text === null ? '' : clampWaitingOn(text).trim();
  return { to: 'blocked', waitingOn: trimmed === '' ? null : trimmed };
}
