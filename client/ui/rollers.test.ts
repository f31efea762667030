import { describe, expect, it } from 'vitest';
import { dragSteps, rollerColumnForKey, rollerValueForKey, turnRoller } from './rollers';

describe('a key on a time roller', () => {
  it.each([
    { column: 'hour', value: 7, key: 'ArrowUp', next: 8 },
    { column: 'hour', value: 23, key: 'ArrowUp', next: 0 },
    { column: 'hour', value: 0, key: 'ArrowDown', next: 23 },
    { column: 'hour', value: 21, key: 'PageUp', next: 3 },
    { column: 'hour', value: 2, key: 'PageDown', next: 20 },
    { column: 'hour', value: 13, key: 'Home', next: 0 },
    { column: 'hour', value: 13, key: 'End', next: 23 },
    { column: 'minute', value: 59, key: 'ArrowUp', next: 0 },
    { column: 'minute', value: 0, key: 'ArrowDown', next: 59 },
    { column: 'minute', value: 55, key: 'PageUp', next: 5 },
    { column: 'minute', value: 5, key: 'PageDown', next: 55 },
    { column: 'minute', value: 30, key: 'End', next: 59 },
    { column: 'minute', value: 30, key: 'Enter', next: null },
    { column: 'minute', value: 30, key: '5', next: null },
  ] as const)('$key on $column $value gives $next', ({ column, value, key, next }) => {
    expect(rollerValueForKey(column, value, key)).toBe(next);
  });

  it.each([
    { column: 'hour', key: 'ArrowRight', to: 'minute' },
    { column: 'minute', key: 'ArrowLeft', to: 'hour' },
    { column: 'hour', key: 'ArrowLeft', to: null },
    { column: 'minute', key: 'ArrowRight', to: null },
  ] as const)('$key on the $column wheel moves to $to (the same in both directions)', ({ column, key, to }) => {
    expect(rollerColumnForKey(column, key)).toBe(to);
  });
});

describe('turning a roller', () => {
  it.each([
    { value: 10, delta: 48, next: 10 },
    { value: 10, delta: -35, next: 23 },
    { value: 0, delta: 0, next: 0 },
  ])('hour $value turned by $delta gives $next', ({ value, delta, next }) => {
    expect(turnRoller('hour', value, delta)).toBe(next);
  });

  it.each([
    { dy: 0, steps: 0 },
    { dy: 31, steps: 0 },
    { dy: -31, steps: 0 },
    { dy: 32, steps: 1 },
    { dy: 70, steps: 2 },
    { dy: -33, steps: -1 },
  ])('a drag of $dy px is $steps whole rows', ({ dy, steps }) => {
    expect(dragSteps(dy, 32)).toBe(steps);
  });
});
