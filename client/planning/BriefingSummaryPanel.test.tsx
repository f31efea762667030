// @vitest-environment jsdom
// The summary panel: whose texts, which footers, the placeholder while the server writes, and a
// done check that goes back when its write fails.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Locale } from '../i18n/locale';
import { TranslatorProvider } from '../i18n/translator';
import { boardTask } from '../test-support/taskFixtures';
import { BriefingSummaryPanel } from './BriefingScreens';
import type { BriefingSummaryResult, SummaryBullet } from './useBriefingSummary';

afterEach(cleanup);

const tasks = [boardTask({ id: 'a', title: 'Report' }), boardTask({ id: 'b', title: 'Invoice', status: 'done' })];
const serverBullets: SummaryBullet[] = [
  { taskId: 'a', text: 'Finish the report first' },
  { taskId: 'gone', text: 'A task this device does not list' },
];
const deviceBullets: SummaryBullet[] = [
  { taskId: 'a', text: null, kind: 'overdue' },
  { taskId: 'b', text: null, kind: 'dueToday' },
];

function show(result: BriefingSummaryResult, locale: Locale = 'en', onToggleDone = vi.fn(() => Promise.resolve())) {
  const onOpenTask = vi.fn();
  const view = render(
    <TranslatorProvider locale={locale}>
      <BriefingSummaryPanel {...result} tasks={tasks} onOpenTask={onOpenTask} onToggleDone={onToggleDone} />
    </TranslatorProvider>,
  );
  const region = screen.getByRole('region');
  const bullets = [...region.querySelectorAll('.briefing-bullet-text')].map((node) => node.textContent);
  const footers = [...region.querySelectorAll('.briefing-footer')].map((node) => node.textContent);
  const skeleton = region.querySelector('.briefing-summary-skeleton') !== null;
  return { view, onOpenTask, bullets, footers, skeleton };
}

describe('the briefing summary panel', () => {
  it.each<[string, BriefingSummaryResult, Locale, string[], string[], boolean]>([
    [
      "the server's sentences, leaving out a task it does not list",
      { bullets: serverBullets, source: 'ai', pending: false },
      'en',
      ['Finish the report first'],
      ['Written by AI · from your data'],
      false,
    ],
    [
      "the device's sentences while the server writes",
      { bullets: deviceBullets, source: 'device', pending: true },
      'en',
      ['Report is overdue', 'Invoice is due today'],
      ['Summary written on this device'],
      true,
    ],
    [
      "the device's sentences and the limit",
      { bullets: deviceBullets, source: 'limit', pending: false },
      'en',
      ['Report is overdue', 'Invoice is due today'],
      ['Summary written on this device', 'AI limit reached this month'],
      false,
    ],
    [
      'the same in Persian',
      { bullets: deviceBullets, source: 'limit', pending: false },
      'fa',
      ['مهلت Report گذشته است', 'Invoice امروز باید انجام شود'],
      ['این خلاصه روی همین دستگاه نوشته شده است', 'سهمیه هوش مصنوعی این ماه تمام شده است'],
      false,
    ],
  ])('shows %s', (_, result, locale, bullets, footers, skeleton) => {
    expect(show(result, locale)).toMatchObject({ bullets, footers, skeleton });
  });

  it('opens the task of a bullet pressed and shows whether each is done', () => {
    const { onOpenTask } = show({ bullets: deviceBullets, source: 'device', pending: false });
    fireEvent.click(screen.getByText('Invoice is due today'));
    expect(onOpenTask).toHaveBeenCalledWith('b');
    expect(screen.getAllByRole('checkbox').map((box) => (box as HTMLInputElement).checked)).toEqual([false, true]);
  });

  it('keeps a done check the write took, and puts back one whose write failed', async () => {
    let settle: { resolve: () => void; reject: (error: Error) => void } | undefined;
    const onToggleDone = vi.fn(() => new Promise<void>((resolve, reject) => (settle = { resolve, reject })));
    show({ bullets: deviceBullets, source: 'device', pending: false }, 'en', onToggleDone);
    const [report, invoice] = screen.getAllByRole<HTMLInputElement>('checkbox');

    fireEvent.click(report as HTMLInputElement);
    expect(onToggleDone).toHaveBeenLastCalledWith(tasks[0], true);
    await act(async () => settle?.resolve());
    expect(report?.checked).toBe(true);

    fireEvent.click(invoice as HTMLInputElement);
    expect(invoice?.checked).toBe(false);
    await act(async () => settle?.reject(new Error('disk full')));
    expect(invoice?.checked).toBe(true);
  });
});
