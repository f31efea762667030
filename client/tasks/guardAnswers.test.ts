import { describe, expect, it } from 'vitest';
import type { FollowUpMode } from './boardLanes';
import { clampWaitingOn, followUpAnswer, followUpChoiceOf, waitingOnAnswer } from './guardAnswers';
import type { ReviewInterval } from './taskModel';

describe('the follow-up sheet’s choice', () => {
  const today = '2025-03-10';
  const cases: [string, FollowUpMode | null, string | null, ReviewInterval | null, object | null][] = [
    ['a day after today', 'date', '2025-03-20', '1w', { resurface_date: '2025-03-20', review_interval: null }],
    ['today itself', 'date', today, null, { resurface_date: today, review_interval: null }],
    ['a day before today', 'date', '2025-03-09', null, null],
    ['the day option without a day', 'date', null, '1m', null],
    ['a rhythm', 'interval', '2025-03-20', '1m', { resurface_date: '2025-04-10', review_interval: '1m' }],
    ['two weeks', 'interval', null, '2w', { resurface_date: '2025-03-24', review_interval: '2w' }],
    ['the rhythm option without a rhythm', 'interval', '2025-03-20', null, null],
    ['no option', null, '2025-03-20', '1w', null],
  ];
  it.each(cases)('%s', (_, mode, date, interval, expected) => {
    expect(followUpChoiceOf(mode, date, interval, today)).toEqual(expected);
  });

  it('becomes the answer a move into Needs follow-up takes', () => {
    expect(followUpAnswer({ resurface_date: '2025-04-10', review_interval: '1m' })).toEqual({
      to: 'follow_up',
      resurfaceDate: '2025-04-10',
      reviewInterval: '1m',
    });
  });
});

describe('the waiting-on answer', () => {
  it('cuts pasted text at 120 characters, counting characters rather than code units', () => {
    expect(clampWaitingOn('x'.repeat(130))).toHaveLength(120);
    expect(clampWaitingOn('ok')).toBe('ok');
    const emoji = '😀'.repeat(121);
    expect(Array.from(clampWaitingOn(emoji))).toHaveLength(120);
  });

  it.each<[string | null, string | null]>([
    ['  vendor reply  ', 'vendor reply'],
    ['   ', null],
    [null, null],
    [`${'a'.repeat(119)}  b`, 'a'.repeat(119)],
  ])('%j is sent as %j', (text, waitingOn) => {
    expect(waitingOnAnswer(text)).toEqual({ to: 'blocked', waitingOn });
  });
});
