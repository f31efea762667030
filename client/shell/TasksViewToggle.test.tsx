// @vitest-environment jsdom
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, test } from 'vitest';
import '../test-support/jsdomGaps';
import { UiProvider } from '../ui/UiProvider';
import { fakeScreenForEachTest } from '../test-support/fakeMediaQuery';
import type { TasksView } from './navigation';
import { TasksViewToggle } from './TasksViewToggle';

const fake = fakeScreenForEachTest(400);

function Strip({ start }: { start: TasksView }) {
  const [view, setView] = useState<TasksView>(start);
  return (
    <TasksViewToggle
      view={view}
      onViewChange={setView}
      board={<p>desktop board</p>}
      phoneBoard={<p>phone board</p>}
      backlog={<p>backlog</p>}
    >
      <p>list</p>
    </TasksViewToggle>
  );
}

function selectedTab(): HTMLElement {
  return screen.getByRole('tab', { selected: true });
}

describe('the phone tab strip moves along the reading direction', () => {
  test.each([
    { dir: 'ltr', start: 'list', key: 'ArrowRight', lands: 'Board' },
    { dir: 'ltr', start: 'backlog', key: 'ArrowRight', lands: 'List' },
    { dir: 'ltr', start: 'list', key: 'ArrowLeft', lands: 'Backlog' },
    { dir: 'ltr', start: 'board', key: 'ArrowLeft', lands: 'List' },
    { dir: 'rtl', start: 'board', key: 'ArrowRight', lands: 'List' },
    { dir: 'rtl', start: 'list', key: 'ArrowRight', lands: 'Backlog' },
    { dir: 'rtl', start: 'list', key: 'ArrowLeft', lands: 'Board' },
    { dir: 'rtl', start: 'backlog', key: 'ArrowLeft', lands: 'List' },
    { dir: 'ltr', start: 'board', key: 'Home', lands: 'List' },
    { dir: 'ltr', start: 'list', key: 'End', lands: 'Backlog' },
    { dir: 'rtl', start: 'backlog', key: 'Home', lands: 'List' },
  ] as const)('$dir: $key from $start selects and focuses $lands', ({ dir, start, key, lands }) => {
    render(
      <UiProvider locale={dir === 'rtl' ? 'fa' : 'en'}>
        <Strip start={start} />
      </UiProvider>,
    );
    const from = selectedTab();
    from.focus();
    const event = fireEvent.keyDown(from, { key });
    expect(event).toBe(false); // the default action is suppressed
    expect(selectedTab().textContent).toBe(lands);
    expect(document.activeElement).toBe(selectedTab());
  });

  test('only the selected tab is in the tab order', () => {
    render(<Strip start="board" />);
    const order = screen.getAllByRole('tab').map((tab) => [tab.textContent, tab.tabIndex]);
    expect(order).toEqual([
      ['List', -1],
      ['Board', 0],
      ['Backlog', -1],
    ]);
  });
});

describe('the view below the strip', () => {
  test.each([
    { width: 400, view: 'list', shows: 'list', strip: true },
    { width: 400, view: 'board', shows: 'phone board', strip: true },
    { width: 400, view: 'backlog', shows: 'backlog', strip: true },
    { width: 1024, view: 'list', shows: 'list', strip: false },
    { width: 1024, view: 'board', shows: 'desktop board', strip: false },
    { width: 1024, view: 'backlog', shows: 'backlog', strip: false },
  ] as const)('$width px, $view: $shows', ({ width, view, shows, strip }) => {
    fake.setWidth(width);
    render(<Strip start={view} />);
    expect(screen.getByText(shows)).toBeTruthy();
    expect(screen.queryByRole('tablist') !== null).toBe(strip);
  });

  test('on the phone the view is the panel of the selected tab', () => {
    render(<Strip start="board" />);
    const panel = document.getElementById(selectedTab().getAttribute('aria-controls') ?? '');
    expect(panel?.getAttribute('role')).toBe('tabpanel');
    expect(panel?.textContent).toBe('phone board');
  });

  test('narrowing the window brings the strip and the phone board at once', () => {
    fake.setWidth(1024);
    render(<Strip start="board" />);
    expect(screen.getByText('desktop board')).toBeTruthy();
    act(() => fake.setWidth(700));
    expect(screen.getByRole('tablist', { name: 'View' })).toBeTruthy();
    expect(screen.getByText('phone board')).toBeTruthy();
  });
});
