// @vitest-environment jsdom
// The held reminders of Today: only tasks the pane lists, with project and due time, under their
// count, on the briefing, the night review and the phone's committed plan alike.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { datePatterns, formatLocalDate } from '../i18n/locale';
import { TranslatorProvider } from '../i18n/translator';
import type { HeldReminder } from '../reminders/reminderEngine';
import { boardTask } from '../test-support/taskFixtures';
import '../test-support/jsdomGaps';
import { UiProvider } from '../ui/UiProvider';
import type { Project, Workspace } from '../workspaces/workspaceStore';
import { buildBriefingFacts } from './briefingFacts';
import { DesktopBriefing, TodayPlan } from './BriefingScreens';
import { HeldRemindersSection } from './HeldRemindersSection';
import { NightReview } from './NightReview';

afterEach(cleanup);

const project = { id: 'p1', name: 'Launch' } as Project;
const dueAt = new Date(2025, 2, 9, 23, 30).getTime();

describe('the held reminders of the briefing', () => {
  it.each([
    ['en', 'Held for you'],
    ['fa', 'یادآورهای منتظر شما'],
  ] as const)('in %s lists the held tasks the briefing knows, and opens the one pressed', (locale, heading) => {
    const onOpen = vi.fn();
    const held = [
      { taskId: 'a', key: 'ka', dueAt },
      { taskId: 'gone', key: 'kg', dueAt },
      { taskId: 'b', key: 'kb', dueAt },
    ];
    render(
      <TranslatorProvider locale={locale}>
        <HeldRemindersSection
          held={held}
          tasks={[
            boardTask({ id: 'a', title: 'Call Sara', project_id: 'p1' }),
            boardTask({ id: 'b', title: 'Pay rent', project_id: null }),
          ]}
          projects={[project]}
          onOpen={onOpen}
        />
      </TranslatorProvider>,
    );
    const title = screen.getByRole('heading');
    expect(title.firstChild?.textContent).toBe(heading);
    expect(title.querySelector('.held-count')?.textContent).toBe('2');
    const due = formatLocalDate(dueAt, datePatterns.dayMonthTime, locale);
    const rows = screen.getAllByRole('button');
    expect(rows.map((row) => row.textContent)).toEqual([`Call Sara${'Launch · ' + due}`, `Pay rent${due}`]);
    fireEvent.click(screen.getByRole('button', { name: /^Pay rent/ }));
    expect(onOpen).toHaveBeenCalledWith(held[2]);
  });

  it('shows nothing when no held task is in the briefing', () => {
    const { container } = render(
      <HeldRemindersSection held={[{ taskId: 'gone', key: 'k', dueAt }]} tasks={[]} projects={[]} onOpen={() => undefined} />,
    );
    expect(container.innerHTML).toBe('');
  });
});

describe('the held reminders on every Today screen', () => {
  const today = '2026-05-04';
  const workspaces: Workspace[] = [
    { id: 'w1', name: 'Work', color: '#000000', seedKey: null, archivedAt: null, createdAt: '2025-01-01T00:00:00.000Z' },
  ];
  const tasks = [
    boardTask({ id: 'a', title: 'Call Sara', workspace_id: 'w1', plan_date: today }),
    boardTask({ id: 'b', title: 'Pay rent', workspace_id: 'w1', status: 'done', completed_at: '2026-05-04T10:00:00.000Z' }),
  ];
  const held: HeldReminder[] = [
    { taskId: 'b', key: 'kb', dueAt: new Date(2026, 4, 4, 20, 0).getTime() },
    { taskId: 'a', key: 'ka', dueAt: new Date(2026, 4, 3, 23, 30).getTime() },
  ];
  const facts = buildBriefingFacts(tasks, workspaces, today, 'UTC', 360);
  const review = (openIds: string[], doneIds: string[]) => (onOpenHeld: (entry: HeldReminder) => void) => (
    <NightReview
      review={{ doneIds, openIds }}
      failed={false}
      tasks={tasks}
      projects={[]}
      reviewDay={today}
      today={today}
      onOpenTask={vi.fn()}
      onToggleDone={vi.fn()}
      onMoveToTomorrow={vi.fn()}
      onFollowUp={vi.fn()}
      onRetry={vi.fn()}
      onClose={vi.fn()}
      held={held}
      onOpenHeld={onOpenHeld}
    />
  );
  const screens: [string, (onOpenHeld: (entry: HeldReminder) => void) => ReactNode][] = [
    [
      'the desktop briefing',
      (onOpenHeld) => (
        <DesktopBriefing
          facts={facts}
          tasks={tasks}
          workspaces={workspaces}
          today={today}
          committed
          summary={null}
          onOpenTask={vi.fn()}
          onCommit={vi.fn()}
          onCreateTask={vi.fn()}
          held={held}
          onOpenHeld={onOpenHeld}
        />
      ),
    ],
    ['the night review', review(['a'], ['b'])],
    ['the night review with nothing left', review([], [])],
    [
      "the phone's committed plan",
      (onOpenHeld) => (
        <TodayPlan
          tasks={tasks}
          workspaces={workspaces}
          projects={[]}
          today={today}
          facts={facts}
          onOpenTask={vi.fn()}
          onToggleDone={vi.fn()}
          onDelete={vi.fn()}
          held={held}
          onOpenHeld={onOpenHeld}
        />
      ),
    ],
  ];

  it.each(screens)('%s lists them with their count; Open acknowledges the one pressed', (_, draw) => {
    const onOpenHeld = vi.fn();
    const { container } = render(
      <UiProvider locale="en">
        <TranslatorProvider locale="en">{draw(onOpenHeld)}</TranslatorProvider>
      </UiProvider>,
    );
    const section = container.querySelector<HTMLElement>('[data-section="held"]');
    expect(section).not.toBeNull();
    expect(within(section!).getByRole('heading').textContent).toBe('Held for you2');
    const rows = within(section!).getAllByRole('button');
    expect(rows.map((row) => row.querySelector('.briefing-row-title')?.textContent)).toEqual(['Pay rent', 'Call Sara']);
    fireEvent.click(rows[1]!);
    expect(onOpenHeld).toHaveBeenCalledWith(held[1]);
  });
});
