// Runs once per zone of the test configuration; the patch keeps wall-clock
// times of the device's zone, so expectations are built from local times.
import { describe, expect, it } from 'vitest';
import { addDays } from '../data/localDate';
import type { Workspace } from '../workspaces/workspaceStore';
import { boardTask } from '../test-support/taskFixtures';
import type { BoardTask } from '../tasks/model/taskModel';
import { moveToTomorrowPatch, nightReviewSets } from './nightReview';

const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
const ws: Workspace[] = [{ id: 'w1', name: 'w1', color: '#000000', seedKey: null, archivedAt: null, createdAt: '2025-01-01T00:00:00Z' }];
const task = (id: string, overrides: Partial<BoardTask> = {}) => boardTask({ id, title: id, workspace_id: 'w1', ...overrides });

function localIso(day: string, time: string): string {
  const [y, m, d] = day.split('-').map(Number);
  const [hh, mm] = time.split(':').map(Number);
  return new Date(y ?? 0, (m ?? 1) - 1, d ?? 1, hh ?? 0, mm ?? 0).toISOString();
}

describe('moving a task to tomorrow', () => {
  const cases = [
    { name: 'a review of yesterday held after midnight moves it to today', review: '2026-05-03', from: '2026-05-03', to: '2026-05-04' },
    { name: 'into the night the clocks go forward', review: '2026-03-07', from: '2026-03-07', to: '2026-03-08' },
    { name: 'out of the night the clocks go back', review: '2026-10-31', from: '2026-10-31', to: '2026-11-01' },
    { name: 'a task on a later day comes back to the next day', review: '2026-05-04', from: '2026-05-09', to: '2026-05-05' },
  ];
  it.each(cases)('$name, keeping 14:00-15:00 on the wall clock', ({ review, from, to }) => {
    const patch = moveToTomorrowPatch(
      task('a', {
        planned_date: from,
        start_instant: localIso(from, '14:00'),
        end_instant: localIso(from, '15:00'),
        tz_id: 'Europe/Paris',
      }),
      review,
    );
    expect(patch).toEqual({
      planned_date: to,
      start_instant: localIso(to, '14:00'),
      end_instant: localIso(to, '15:00'),
      start_local_text: `${to} 14:00`,
      end_local_text: `${to} 15:00`,
      tz_id: zone,
    });
  });

  it('shifts a task with only an end by the end’s day, and leaves an unset planned day unset', () => {
    const patch = moveToTomorrowPatch(task('a', { end_instant: localIso('2026-05-02', '23:30') }), '2026-05-04');
    expect(patch).toEqual({ end_instant: localIso('2026-05-05', '23:30'), end_local_text: '2026-05-05 23:30', tz_id: zone });
  });

  it('gives a task without times only its planned day', () => {
    expect(moveToTomorrowPatch(task('a', { planned_date: '2026-05-04' }), '2026-05-04')).toEqual({ planned_date: '2026-05-05' });
    expect(moveToTomorrowPatch(task('a'), '2026-05-04')).toEqual({ planned_date: '2026-05-05' });
  });
});

describe('the done and open tasks of the review day', () => {
  const review = '2026-05-04';

  it('with a committed plan lists the planned tasks that are still open on that day', () => {
    const tasks = [
      task('open', { plan_date: review }),
      task('done', { plan_date: review, status: 'done', completed_at: localIso(review, '16:00') }),
      task('done after midnight', { plan_date: review, status: 'done', completed_at: localIso('2026-05-05', '00:30') }),
      task('own day later', { plan_date: review, planned_date: '2026-05-06' }),
      task('back today', { plan_date: review, status: 'follow_up', resurface_date: review }),
      task('back later', { plan_date: review, status: 'follow_up', resurface_date: '2026-05-07' }),
      task('not planned', { deadline: review }),
      task('other workspace', { plan_date: review, workspace_id: 'gone' }),
    ];
    expect(nightReviewSets(tasks, ws, review, zone)).toEqual({ doneIds: ['done'], openIds: ['open', 'back today'] });
  });

  // The days the clocks go forward and back in New York and Paris, and one with no change.
  it.each(['2026-03-08', '2026-03-29', '2026-10-25', '2026-11-01', '2026-05-04'])(
    'counts what was done on %s by its own wall clock, across a change of the clocks',
    (day) => {
      const before = addDays(day, -1);
      const after = addDays(day, 1);
      const done = (id: string, at: string) => task(id, { status: 'done', completed_at: at });
      const tasks = [
        done('day before, last minute', localIso(before, '23:59')),
        done('first minute', localIso(day, '00:00')),
        ...['00:59', '01:30', '02:00', '02:30', '03:00', '12:00'].map((time) => done(time, localIso(day, time))),
        done('last minute', localIso(day, '23:59')),
        done('day after, first minute', localIso(after, '00:00')),
        done('day after, at three', localIso(after, '03:00')),
      ];
      expect(nightReviewSets(tasks, ws, day, zone).doneIds).toEqual([
        'first minute',
        '00:59',
        '01:30',
        '02:00',
        '02:30',
        '03:00',
        '12:00',
        'last minute',
      ]);
    },
  );

  it('without a commit lists what that morning would have planned, minus done tasks', () => {
    const tasks = [
      task('due', { deadline: review }),
      task('overdue', { deadline: '2026-05-01' }),
      task('done', { deadline: review, status: 'done', completed_at: localIso(review, '00:00') }),
      task('someday'),
    ];
    expect(nightReviewSets(tasks, ws, review, zone)).toEqual({ doneIds: ['done'], openIds: ['overdue', 'due'] });
  });
});
