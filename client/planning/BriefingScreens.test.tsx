// @vitest-environment jsdom
// The briefing screens: hidden workspaces stay out of the commit, the committed mark (the root's on
// the desktop, the phone's own after its commit, which toggling a workspace forgets), the empty
// day, and the phone's plan of the day with its progress and done checks.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TranslatorProvider } from '../i18n/translator';
import { boardTask } from '../test-support/taskFixtures';
import '../test-support/jsdomGaps';
import { UiProvider } from '../ui/UiProvider';
import type { Workspace } from '../workspaces/workspaceStore';
import { buildBriefingFacts } from './briefingFacts';
import { DesktopBriefing, PhoneBriefing, TodayPlan } from './BriefingScreens';

afterEach(cleanup);

const today = '2026-05-04';
const workspace = (id: string, name: string): Workspace => ({
  id,
  name,
  color: '#000000',
  seedKey: null,
  archivedAt: null,
  createdAt: '2025-01-01T00:00:00.000Z',
});
const workspaces = [workspace('w1', 'Work'), workspace('w2', 'Home')];
const tasks = [
  boardTask({ id: 'a', title: 'Write the report', workspace_id: 'w1', status: 'todo', deadline: today }),
  boardTask({ id: 'b', title: 'Water the plants', workspace_id: 'w2', status: 'todo', deadline: today }),
];

function phone(onCommit: (ids: readonly string[]) => Promise<unknown>) {
  const facts = buildBriefingFacts(tasks, workspaces, today, 'UTC', 360);
  return render(
    <UiProvider locale="en">
      <TranslatorProvider locale="en">
        <PhoneBriefing
          facts={facts}
          tasks={tasks}
          workspaces={workspaces}
          today={today}
          summary={null}
          onOpenTask={vi.fn()}
          onCommit={onCommit}
          onCreateTask={vi.fn()}
        />
      </TranslatorProvider>
    </UiProvider>,
  );
}

describe('the phone briefing', () => {
  it('commits the visible plan and forgets the mark when a workspace is toggled', async () => {
    const onCommit = vi.fn(() => Promise.resolve());
    phone(onCommit);
    fireEvent.click(screen.getByRole('button', { name: 'Home' }));
    expect(screen.getByText('1 hidden')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: "Commit today's plan" }));
    await screen.findByRole('button', { name: 'Plan committed' });
    expect(onCommit).toHaveBeenLastCalledWith(['a']);

    fireEvent.click(screen.getByRole('button', { name: 'Home' }));
    const commit = screen.getByRole('button', { name: "Commit today's plan" });
    expect(commit.hasAttribute('disabled')).toBe(false);
    fireEvent.click(commit);
    await waitFor(() => expect(onCommit).toHaveBeenLastCalledWith(['a', 'b']));
  });

  it('keeps the button for another try when the commit fails', async () => {
    const onCommit = vi.fn(() => Promise.reject(new Error('locked')));
    phone(onCommit);
    fireEvent.click(screen.getByRole('button', { name: "Commit today's plan" }));
    await waitFor(() => expect(onCommit).toHaveBeenCalledOnce());
    await waitFor(() => expect(screen.getByRole('button', { name: "Commit today's plan" }).hasAttribute('disabled')).toBe(false));
  });

  it('disables the commit when every workspace is hidden', () => {
    phone(vi.fn(() => Promise.resolve()));
    fireEvent.click(screen.getByRole('button', { name: 'Work' }));
    fireEvent.click(screen.getByRole('button', { name: 'Home' }));
    expect(screen.getByRole('button', { name: "Commit today's plan" }).hasAttribute('disabled')).toBe(true);
  });
});

function desktop(options: { committed?: boolean; onCommit?: (ids: readonly string[]) => Promise<unknown>; shown?: typeof tasks }) {
  const shown = options.shown ?? tasks;
  const facts = buildBriefingFacts(shown, workspaces, today, 'UTC', 360);
  const onCommit = vi.fn(options.onCommit ?? (() => Promise.resolve()));
  const onCreateTask = vi.fn();
  render(
    <UiProvider locale="en">
      <TranslatorProvider locale="en">
        <DesktopBriefing
          facts={facts}
          tasks={shown}
          workspaces={workspaces}
          today={today}
          committed={options.committed ?? false}
          summary={<p>The summary</p>}
          onOpenTask={vi.fn()}
          onCommit={onCommit}
          onCreateTask={onCreateTask}
        />
      </TranslatorProvider>
    </UiProvider>,
  );
  return { onCommit, onCreateTask };
}

const commitButton = () => screen.getByRole<HTMLButtonElement>('button', { name: /^(Commit today's plan|Plan committed)$/ });

describe('the desktop briefing', () => {
  it('commits only the workspaces shown, and keeps the button for another try when that fails', async () => {
    const { onCommit } = desktop({ onCommit: () => Promise.reject(new Error('locked')) });
    fireEvent.click(screen.getByRole('button', { name: 'Work' }));
    expect(screen.getByText('1 hidden')).toBeTruthy();
    expect(screen.queryByText('Write the report')).toBeNull();
    fireEvent.click(commitButton());
    await waitFor(() => expect(onCommit).toHaveBeenCalledWith(['b']));
    await waitFor(() => expect(commitButton().disabled).toBe(false));
    expect(commitButton().textContent).toBe("Commit today's plan");

    fireEvent.click(screen.getByRole('button', { name: 'Home' }));
    expect(commitButton().disabled).toBe(true);
  });

  it.each([
    { committed: true, label: 'Plan committed', disabled: true },
    { committed: false, label: "Commit today's plan", disabled: false },
  ])("shows the root's committed mark: $committed", ({ committed, label, disabled }) => {
    desktop({ committed });
    expect(commitButton().textContent).toBe(label);
    expect(commitButton().disabled).toBe(disabled);
    expect(screen.getByText('The summary')).toBeTruthy();
  });

  it('with nothing for today shows the summary and the create button, no commit', () => {
    const { onCreateTask } = desktop({ shown: [boardTask({ id: 'c', workspace_id: 'w1', status: 'todo' })] });
    expect(screen.getByText('The summary')).toBeTruthy();
    expect(screen.getByText('Nothing planned today')).toBeTruthy();
    expect(screen.queryByRole('button', { name: "Commit today's plan" })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Create task' }));
    expect(onCreateTask).toHaveBeenCalledOnce();
  });
});

describe('the phone briefing with nothing for today', () => {
  it('shows the summary, the empty state and the groups, and no commit', () => {
    const none = [boardTask({ id: 'c', workspace_id: 'w1', status: 'todo' })];
    render(
      <UiProvider locale="en">
        <TranslatorProvider locale="en">
          <PhoneBriefing
            facts={buildBriefingFacts(none, workspaces, today, 'UTC', 360)}
            tasks={none}
            workspaces={workspaces}
            today={today}
            summary={<p>The summary</p>}
            onOpenTask={vi.fn()}
            onCommit={vi.fn()}
            onCreateTask={vi.fn()}
          />
        </TranslatorProvider>
      </UiProvider>,
    );
    expect(screen.getByText('The summary')).toBeTruthy();
    expect(screen.getByText('Nothing planned today')).toBeTruthy();
    expect(screen.getAllByText('Nothing overdue')).toHaveLength(2);
    expect(screen.queryByRole('button', { name: "Commit today's plan" })).toBeNull();
  });
});

describe("the phone's plan of the day", () => {
  const planned = [
    boardTask({ id: 'p1', title: 'Send the invoice', workspace_id: 'w1', plan_date: today }),
    boardTask({ id: 'p2', title: 'Buy bread', workspace_id: 'w2', plan_date: today, status: 'done' }),
    boardTask({ id: 'p3', title: 'Yesterday only', workspace_id: 'w2', plan_date: '2026-05-03' }),
  ];

  function plan(shown: typeof planned, onToggleDone: () => Promise<unknown>) {
    render(
      <UiProvider locale="en">
        <TranslatorProvider locale="en">
          <TodayPlan
            tasks={shown}
            workspaces={workspaces}
            projects={[]}
            today={today}
            facts={buildBriefingFacts(shown, workspaces, today, 'UTC', 360)}
            onOpenTask={vi.fn()}
            onToggleDone={onToggleDone}
            onDelete={vi.fn()}
          />
        </TranslatorProvider>
      </UiProvider>,
    );
  }

  it("lists today's committed tasks by workspace with their progress, and puts back a failed done check", async () => {
    const onToggleDone = vi.fn(() => Promise.reject(new Error('locked')));
    plan(planned, onToggleDone);
    expect(screen.getByText('1 of 2 done today')).toBeTruthy();
    expect(within(screen.getByRole('region', { name: 'Work' })).getByText('Send the invoice')).toBeTruthy();
    expect(within(screen.getByRole('region', { name: 'Home' })).getByText('Buy bread')).toBeTruthy();
    expect(screen.queryByText('Yesterday only')).toBeNull();
    expect(document.querySelector<HTMLElement>('.today-plan-bar span')?.style.width).toBe('50%');

    const box = screen.getByRole<HTMLInputElement>('checkbox', { name: 'Mark Send the invoice done' });
    fireEvent.click(box);
    await waitFor(() => expect(onToggleDone).toHaveBeenCalledOnce());
    await waitFor(() => expect(box.checked).toBe(false));
  });

  it('says when nothing is planned today', () => {
    plan([planned[2]!], vi.fn());
    expect(screen.getByText('0 of 0 done today')).toBeTruthy();
    expect(screen.getByText('Nothing planned today')).toBeTruthy();
    expect(document.querySelector<HTMLElement>('.today-plan-bar span')?.style.width).toBe('0%');
  });
});
