import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { compareHlc, createHlcGenerator, hlcWins, parseHlc, type HlcStamp } from './clock';

const actor = '0190a5b2-0000-7000-8000-000000000001';
const kMalformed = (stamp: string) => `malformed HLC '${stamp}' -- expected "{13-digit ms}:{6-digit counter}:{actorId}"`;

/** A wall clock the test moves by hand. */
function manualClock(start: number) {
  let now = start;
  return {
    now: () => now,
    set: (next: number) => {
      now = next;
    },
  };
}

const stamp = (ms: number, counter: number, who = actor): HlcStamp =>
  `${String(ms).padStart(13, '0')}:${String(counter).padStart(6, '0')}:${who}`;

describe('tick', () => {
  it('starts at the wall clock with a zero counter and counts within one millisecond', () => {
    const wall = manualClock(1_718_000_000_123);
    const clock = createHlcGenerator(actor, wall.now);
    expect(clock.tick()).toBe(`1718000000123:000000:${actor}`);
    expect(clock.tick()).toBe(`1718000000123:000001:${actor}`);
    wall.set(1_718_000_000_124);
    expect(clock.tick()).toBe(`1718000000124:000000:${actor}`);
  });

  it('pads early times to 13 digits', () => {
    expect(createHlcGenerator('a', () => 42).tick()).toBe('0000000000042:000000:a');
  });

  it('keeps going forward when the wall clock steps back', () => {
    const wall = manualClock(1_718_000_010_000);
    const clock = createHlcGenerator(actor, wall.now);
    const first = clock.tick();
    wall.set(1_718_000_000_000);
    const second = clock.tick();
    expect(second).toBe(`1718000010000:000001:${actor}`);
    expect(compareHlc(first, second)).toBe(-1);
  });

  it('moves to the next millisecond instead of writing a seventh counter digit', () => {
    const wall = manualClock(1_718_000_000_000);
    const clock = createHlcGenerator(actor, wall.now);
    clock.receive(stamp(1_718_000_000_000, 999_998));
    expect(clock.tick()).toBe(stamp(1_718_000_000_000, 999_999));
    const next = clock.tick();
    expect(next).toBe(stamp(1_718_000_000_001, 0));
    expect(() => parseHlc(next)).not.toThrow();
    // Once the wall clock catches up it no longer jumps ahead of the borrowed millisecond.
    wall.set(1_718_000_000_001);
    expect(clock.tick()).toBe(stamp(1_718_000_000_001, 1));
  });
});

describe('receive', () => {
  it.each<[string, HlcStamp, HlcStamp]>([
    ['a stamp from the future is adopted and counted on', stamp(2_000_000_000_000, 7, 'other'), stamp(2_000_000_000_000, 8)],
    ['equal ms and a higher counter raises the counter', stamp(1_718_000_000_000, 5, 'other'), stamp(1_718_000_000_000, 6)],
    ['equal ms and a lower counter changes nothing', stamp(1_718_000_000_000, 0, 'other'), stamp(1_718_000_000_000, 4)],
    ['an older stamp changes nothing', stamp(1_600_000_000_000, 900, 'other'), stamp(1_718_000_000_000, 4)],
  ])('%s', (_name, received, expectedNext) => {
    const clock = createHlcGenerator(actor, () => 1_718_000_000_000);
    for (let i = 0; i < 4; i += 1) clock.tick(); // counter 3
    clock.receive(received);
    expect(clock.tick()).toBe(expectedNext);
  });

  it('keeps the future milliseconds until the wall clock passes them', () => {
    const wall = manualClock(1_718_000_000_000);
    const clock = createHlcGenerator(actor, wall.now);
    clock.receive(stamp(1_718_000_005_000, 0, 'other'));
    expect(clock.tick()).toBe(stamp(1_718_000_005_000, 1));
    wall.set(1_718_000_004_999);
    expect(clock.tick()).toBe(stamp(1_718_000_005_000, 2));
    wall.set(1_718_000_005_001);
    expect(clock.tick()).toBe(stamp(1_718_000_005_001, 0));
  });

  it.each([
    '',
    'garbage',
    '1718000000000:00001:a',
    '1718000000000:000001:',
    'x718000000000:000001:a',
    '9999999999999:00000x:a',
    '99999999999999:000001:a',
    '1718000000000.5:000001:a',
  ])('ignores the malformed stamp %j and keeps its state', (bad) => {
    const clock = createHlcGenerator(actor, () => 1_718_000_000_000);
    clock.tick();
    expect(() => clock.receive(bad)).not.toThrow();
    expect(clock.tick()).toBe(stamp(1_718_000_000_000, 1));
  });
});

describe('compareHlc', () => {
  it.each<[HlcStamp, HlcStamp, -1 | 0 | 1]>([
    [stamp(1, 0), stamp(2, 0), -1],
    [stamp(2, 0), stamp(1, 999_999), 1],
    [stamp(5, 1), stamp(5, 2), -1],
    [stamp(5, 1, 'ABC'), stamp(5, 1, 'abc'), 0],
    [stamp(5, 1, 'a'), stamp(5, 1, 'b'), -1],
    [stamp(5, 1, 'b:x'), stamp(5, 1, 'b'), 1],
  ])('%s against %s is %i', (a, b, expected) => {
    expect(compareHlc(a, b)).toBe(expected);
  });

  it.each([['1718000000000:00001:a'], ['1718000000000:0000001:a'], ['171800000000:000001:a'], ['']])(
    'fails on the malformed stamp %j whichever side it is on',
    (bad) => {
      expect(() => compareHlc(bad, stamp(1, 0))).toThrow(kMalformed(bad));
      expect(() => compareHlc(stamp(1, 0), bad)).toThrow(kMalformed(bad));
    },
  );

  it('is a total order consistent with the numbers and the lower-cased actor', () => {
    const anyStamp = fc
      .tuple(
        fc.integer({ min: 0, max: 9_999_999_999_999 }),
        fc.integer({ min: 0, max: 999_999 }),
        fc.constantFrom('a', 'A', 'b', 'a:b', 'Z'),
      )
      .map(([ms, counter, who]) => stamp(ms, counter, who));
    fc.assert(
      fc.property(anyStamp, anyStamp, anyStamp, (a, b, c) => {
        expect(compareHlc(a, b)).toBe(-compareHlc(b, a) || 0);
        expect(compareHlc(a, a)).toBe(0);
        if (compareHlc(a, b) <= 0 && compareHlc(b, c) <= 0) expect(compareHlc(a, c)).toBeLessThanOrEqual(0);
        const [pa, pb] = [parseHlc(a), parseHlc(b)];
        const [na, nb] = [BigInt(pa.prefix.replace(':', '')), BigInt(pb.prefix.replace(':', ''))];
        if (na !== nb) expect(compareHlc(a, b)).toBe(na < nb ? -1 : 1);
      }),
    );
  });

  it('orders every tick of one generator after the one before, across received stamps', () => {
    fc.assert(
      fc.property(
        fc.array(
          fc.oneof(
            fc.constant('tick'),
            fc.integer({ min: -3, max: 3 }),
            fc.integer({ min: 0, max: 999_999 }).map((c) => ({ c })),
          ),
          { maxLength: 80 },
        ),
        (steps) => {
          let now = 1_718_000_000_000;
          const clock = createHlcGenerator(actor, () => now);
          let previous: HlcStamp | null = null;
          for (const step of steps) {
            if (step === 'tick') {
              const next = clock.tick();
              if (previous !== null) expect(compareHlc(previous, next)).toBe(-1);
              previous = next;
            } else if (typeof step === 'number') {
              now += step;
            } else {
              const seen = stamp(now + 1, step.c, 'other');
              clock.receive(seen);
              const next = clock.tick();
              expect(compareHlc(seen, next)).toBe(-1);
              if (previous !== null) expect(compareHlc(previous, next)).toBe(-1);
              previous = next;
            }
          }
        },
      ),
    );
  });
});

describe('parseHlc and hlcWins', () => {
  it('splits at the first two colons only', () => {
    expect(parseHlc('1718000000000:000042:dev:ice')).toEqual({ prefix: '1718000000000:000042', actor: 'dev:ice' });
  });

  it.each<[HlcStamp, HlcStamp | null, boolean]>([
    [stamp(1, 0), null, true],
    [stamp(2, 0), stamp(1, 0), true],
    [stamp(1, 0), stamp(2, 0), false],
    [stamp(1, 0, 'A'), stamp(1, 0, 'a'), false],
  ])('%s against %s wins: %s', (candidate, existing, wins) => {
    expect(hlcWins(candidate, existing)).toBe(wins);
  });
});
