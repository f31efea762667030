import { describe, expect, it } from 'vitest';
import { taskRowDateLabel } from './taskRowDateLabel';

// Local wall-clock moments, so that the table holds in every zone the suite runs in.
const at = (y: number, m: number, d: number, h: number, min: number) => new Date(y, m - 1, d, h, min).toISOString();
const now = new Date(2025, 4, 5, 8, 0); // Monday 5 May 2025, 08:00 local

describe('the row date label', () => {
  it.each([
    {
      name: 'today with start and end',
      start: at(2025, 5, 5, 9, 0),
      end: at(2025, 5, 5, 10, 30),
      label: { kind: 'text', text: '09:00–10:30' },
    },
    { name: 'today with only an end', start: null, end: at(2025, 5, 5, 17, 5), label: { kind: 'text', text: '17:05' } },
    { name: 'just after midnight tomorrow', start: at(2025, 5, 6, 0, 5), end: null, label: { kind: 'tomorrow', time: '00:05' } },
    { name: 'tomorrow', start: at(2025, 5, 6, 8, 15), end: null, label: { kind: 'tomorrow', time: '08:15' } },
    { name: 'within five days: the weekday', start: at(2025, 5, 10, 14, 0), end: null, label: { kind: 'text', text: 'Sat 14:00' } },
    { name: 'six days on: the date', start: at(2025, 5, 11, 14, 0), end: null, label: { kind: 'text', text: 'May 11' } },
    { name: 'yesterday: the date', start: at(2025, 5, 4, 9, 0), end: null, label: { kind: 'text', text: 'May 4' } },
  ])('$name', ({ start, end, label }) => {
    expect(taskRowDateLabel(start, end, 'en', now)).toEqual(label);
  });

  it('is empty without a time, and in Persian keeps Latin digits and the Persian month', () => {
    expect(taskRowDateLabel(null, null, 'en', now)).toBeNull();
    expect(taskRowDateLabel(at(2025, 5, 20, 9, 0), null, 'fa', now)).toEqual({ kind: 'text', text: '30 اردیبهشت' });
  });

  it('in Persian holds every time and range in one left-to-right isolate', () => {
    const isolated = (text: string) => `\u2066${text}\u2069`;
    expect(taskRowDateLabel(at(2025, 5, 5, 9, 0), at(2025, 5, 5, 10, 30), 'fa', now)).toEqual({
      kind: 'text',
      text: isolated('09:00–10:30'),
    });
    expect(taskRowDateLabel(at(2025, 5, 6, 8, 15), null, 'fa', now)).toEqual({ kind: 'tomorrow', time: isolated('08:15') });
    expect(taskRowDateLabel(at(2025, 5, 10, 14, 0), null, 'fa', now)).toEqual({ kind: 'text', text: `شنبه ${isolated('14:00')}` });
  });
});
