import { describe, expect, it } from 'vitest';
import { rowWindow } from './calendarLayout';

describe('the rows an all-day cell draws', () => {
  it.each([
    { name: 'no rows', count: 0, scrollTop: 0, window: { first: 0, end: 0 } },
    { name: 'fewer rows than the view', count: 3, scrollTop: 0, window: { first: 0, end: 3 } },
    { name: 'the top of a long pile', count: 3000, scrollTop: 0, window: { first: 0, end: 6 } },
    { name: 'part way down', count: 3000, scrollTop: 240, window: { first: 8, end: 16 } },
    { name: 'between two rows', count: 3000, scrollTop: 250, window: { first: 8, end: 16 } },
    { name: 'the bottom', count: 3000, scrollTop: 2996 * 24, window: { first: 2994, end: 3000 } },
    { name: 'scrolled past the end', count: 10, scrollTop: 100_000, window: { first: 4, end: 10 } },
  ])('$name', ({ count, scrollTop, window }) => {
    // Four rows of 24 px in view, two more either side.
    expect(rowWindow(count, scrollTop, 24, 4, 2)).toEqual(window);
  });
});
