// @vitest-environment jsdom
// The held reminders of the briefing: only tasks the briefing lists, with project and due time.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { datePatterns, formatLocalDate } from '../i18n/locale';
import { TranslatorProvider } from '../i18n/translator';
import { boardTask } from '../test-support/taskFixtures';
import type { Project } from '../workspaces/workspaceStore';
import { HeldRemindersSection } from './HeldRemindersSection';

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
    expect(screen.getByRole('heading').textContent).toBe(heading);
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
