// The rules of the time rollers: one wheel of hours and one of minutes. A wheel turns
// round (after 23 comes 00), and larger values stand above the chosen one, so Up,
// a scroll up and a drag down all move to the next value.

export interface TimeOfDay {
  readonly hour: number;
  readonly minute: number;
}

export type RollerColumn = 'hour' | 'minute';

/** How many values each wheel holds, and how far Page Up and Page Down turn it. */
export const rollerSpans: Readonly<Record<RollerColumn, { readonly count: number; readonly page: number }>> = {
  hour: { count: 24, page: 6 },
  minute: { count: 60, page: 10 },
};

/** The wheel's value `delta` steps on, wrapping round. */
export function turnRoller(column: RollerColumn, value: number, delta: number): number {
  const { count } = rollerSpans[column];
  return (((value + delta) % count) + count) % count;
}

/** The value a key turns the wheel to, or null for a key the wheel does not take. */
export function rollerValueForKey(column: RollerColumn, value: number, key: string): number | null {
  const { count, page } = rollerSpans[column];
  switch (key) {
    case 'ArrowUp':
      return turnRoller(column, value, 1);
    case 'ArrowDown':
      return turnRoller(column, value, -1);
    case 'PageUp':
      return turnRoller(column, value, page);
    case 'PageDown':
      return turnRoller(column, value, -page);
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

/** The wheel a left or right arrow moves to: hours stand left of minutes in both directions. */
export function rollerColumnForKey(column: RollerColumn, key: string): RollerColumn | null {
  if (key === 'ArrowRight' && column === 'hour') return 'minute';
  if (key === 'ArrowLeft' && column === 'minute') return 'hour';
  return null;
}

/** Whole steps of a drag of `dy` pixels (down is positive) on a wheel whose rows are `rowHeight` tall. */
export function dragSteps(dy: number, rowHeight: number): number {
  // No negative zero: a short drag up is no step either.
  return Math.trunc(dy / rowHeight) || 0;
}

/** Two digits, Latin in both languages like every time the screens show. */
export function rollerText(value: number): string {
  return String(value).padStart(2, '0');
}
