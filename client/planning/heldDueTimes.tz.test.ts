// The held rows' due times on the day New York's clocks go back: 01:30 comes twice, and the two
// rows say which is which; other rows, and one instant held for two tasks, read as they are.
import { describe, expect, it } from 'vitest';
import { heldDueTimes } from './HeldRemindersSection';

const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
const held = [
  { taskId: 'a', key: 'k1', dueAt: Date.parse('2026-11-01T05:30:00Z') },
  { taskId: 'b', key: 'k2', dueAt: Date.parse('2026-11-01T06:30:00Z') },
  { taskId: 'c', key: 'k3', dueAt: Date.parse('2026-11-01T06:30:00Z') },
  { taskId: 'd', key: 'k4', dueAt: Date.parse('2026-11-01T07:30:00Z') },
];
const bare = (texts: string[]) => texts.map((text) => text.replace(/[\u200e\u200f\u2066-\u2069]/g, ''));

const expected: Record<string, Record<'en' | 'fa', string[]>> = {
  'America/New_York': {
    en: ['Nov 1, 01:30 EDT', 'Nov 1, 01:30 EST', 'Nov 1, 01:30 EST', 'Nov 1, 02:30'],
    fa: ['10 آبان 01:30 −4 گرینویچ', '10 آبان 01:30 −5 گرینویچ', '10 آبان 01:30 −5 گرینویچ', '10 آبان 02:30'],
  },
  'Asia/Tehran': {
    en: ['Nov 1, 09:00', 'Nov 1, 10:00', 'Nov 1, 10:00', 'Nov 1, 11:00'],
    fa: ['10 آبان 09:00', '10 آبان 10:00', '10 آبان 10:00', '10 آبان 11:00'],
  },
  UTC: {
    en: ['Nov 1, 05:30', 'Nov 1, 06:30', 'Nov 1, 06:30', 'Nov 1, 07:30'],
    fa: ['10 آبان 05:30', '10 آبان 06:30', '10 آبان 06:30', '10 آبان 07:30'],
  },
};

describe(`the held due times in ${zone}`, () => {
  it.each(['en', 'fa'] as const)('in %s name the zone only where two instants read alike', (locale) => {
    expect(bare(heldDueTimes(held, locale))).toEqual(expected[zone]![locale]);
  });
});
