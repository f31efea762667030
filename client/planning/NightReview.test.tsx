// @vitest-environment jsdom
// The night review's rows: a moved task keeps its place with a status line after the reload
// drops it from the open set, a failed move offers a retry, and closing is offered only when
// nothing was done and nothing is open.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TranslatorProvider } from '../i18n/translator';
import { boardTask } from '../test-support/taskFixtures';
import '../test-support/jsdomGaps';
import { UiProvider } from '../ui/UiProvider';
import { NightReview, type NightReviewProps } from './NightReview';

afterEach(cleanup);

const tasks = ['First', 'Second', 'Third'].map((title, i) => boardTask({ id: `t${i}`, title, workspace_id: 'w' }));

function props(overrides: Partial<NightReviewProps> = {}): NightReviewProps {
  return {
    review: { doneIds: [], openIds: ['t0', 't1', 't2'] },
    failed: false,
    tasks,
    projects: [],
    reviewDay: '2026-05-04',
    today: '2026-05-04',
    onOpenTask: vi.fn(),
    onToggleDone: vi.fn(() => Promise.resolve()),
    onMoveToTomorrow: vi.fn(() => Promise.resolve()),
    onFollowUp: vi.fn(() => Promise.resolve()),
    onRetry: vi.fn(),
    onClose: vi.fn(),
    ...overrides,
  };
}

const frame = (p: NightReviewProps) => (
  <UiProvider locale="en">
    <TranslatorProvider locale="en">
      <NightReview {...p} />
    </TranslatorProvider>
  </UiProvider>
);

const rowTitles = () =>
  Array.from(document.querySelectorAll('.night-review-row'), (row) => row.querySelector('.night-review-title')?.textContent);

describe('the night review', () => {
  it('keeps a moved task at its place after it leaves the open set', async () => {
    const first = props();
    const { rerender } = render(frame(first));
    fireEvent.click(screen.getAllByRole('button', { name: 'Move to tomorrow' })[1]!);
    await screen.findByText('Moved to tomorrow');
    rerender(frame({ ...first, review: { doneIds: [], openIds: ['t0', 't2'] } }));
    expect(rowTitles()).toEqual(['First', 'Second', 'Third']);
    expect(screen.getByText('Moved to tomorrow').closest('li')?.getAttribute('data-task-id')).toBe('t1');
    expect(screen.queryByRole('button', { name: 'Close review' })).toBeNull();
  });

  it('says so when a move fails and moves again on retry', async () => {
    const onMoveToTomorrow = vi.fn().mockRejectedValueOnce(new Error('locked')).mockResolvedValueOnce(undefined);
    render(frame(props({ onMoveToTomorrow })));
    fireEvent.click(screen.getAllByRole('button', { name: 'Move to tomorrow' })[0]!);
    await screen.findByText("Couldn't move this.");
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(screen.getByText('Moved to tomorrow')).toBeTruthy());
    expect(onMoveToTomorrow).toHaveBeenCalledTimes(2);
  });

  it('shows the done and open sections only when one of them has a row', () => {
    // A section of another subsystem (the meetings' action items) that reports itself present.
    function Meetings({ onPresent }: { readonly onPresent: () => void }) {
      useEffect(onPresent, [onPresent]);
      return <p>From meetings</p>;
    }
    const sections = (onPresent: () => void) => <Meetings onPresent={onPresent} />;
    const empty = { doneIds: [], openIds: [] };
    const { rerender } = render(frame(props({ review: empty, sections })));
    expect(screen.getByText('From meetings')).toBeTruthy();
    expect(screen.queryByText('Done today')).toBeNull();
    expect(screen.queryByText('Still open')).toBeNull();
    expect(screen.queryByText('All done')).toBeNull();
    rerender(frame(props({ review: { doneIds: ['t0'], openIds: [] }, sections })));
    expect(screen.getByText('Done today')).toBeTruthy();
    expect(screen.getByText('Still open')).toBeTruthy();
    expect(screen.getByText('All done')).toBeTruthy();
  });

  it('offers to close only when nothing is done and nothing is open', () => {
    const onClose = vi.fn();
    render(frame(props({ review: { doneIds: [], openIds: [] }, reviewDay: '2026-05-03', onClose })));
    expect(screen.getByRole('heading').textContent).toBe('Review Sunday, May 3');
    fireEvent.click(screen.getByRole('button', { name: 'Close review' }));
    expect(onClose).toHaveBeenCalledOnce();
  });

  it("says nothing is left for today only of today's review, and for that day of an earlier one", () => {
    const empty = { doneIds: [], openIds: [] };
    const { rerender } = render(frame(props({ review: empty })));
    expect(screen.getByText('Nothing left for today')).toBeTruthy();
    rerender(frame(props({ review: empty, reviewDay: '2026-05-03' })));
    expect(screen.getByText('Nothing left for that day')).toBeTruthy();
    expect(screen.queryByText('Nothing left for today')).toBeNull();
  });
});
