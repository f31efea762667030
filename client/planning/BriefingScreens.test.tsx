// @vitest-environment jsdom
// The phone briefing's commit: hidden workspaces stay out of it, and the committed mark belongs to
// the plan it was given for, so toggling a workspace asks for a new commit.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TranslatorProvider } from '../i18n/translator';
import { boardTask } from '../test-support/taskFixtures';
import '../test-support/jsdomGaps';
import { UiProvider } from '../ui/UiProvider';
import type { Workspace } from '../workspaces/workspaceStore';
import { buildBriefingFacts } from './briefingFacts';
import { PhoneBriefing } from './BriefingScreens';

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
