// @vitest-environment jsdom
import { fireEvent, render, screen, within } from '@testing-library/react';
import { useReducer } from 'react';
import { describe, expect, test, vi } from 'vitest';
import '../test-support/jsdomGaps';
import { AppShell, type AppShellProps } from './AppShell';
import { fakeScreenForEachTest } from '../test-support/fakeMediaQuery';
import { useIsPhone } from './layout';
import { navigate, sectionOf, shownOf, START_NAVIGATION, type Navigation, type Shown } from './route';
import { TasksViewToggle } from './TasksViewToggle';

const fake = fakeScreenForEachTest(1024);

type Screen = 'today' | 'tasks' | 'calendar' | 'notes' | 'projects';

function shownAt(nav: Navigation, isPhone = false): Shown {
  return shownOf(nav, { ready: true, failed: false, signedIn: true, briefingLoaded: true, isPhone });
}

// The part of the root that decides which pane shows, reduced to what the shell drives: the real
// navigation value and its actions.
function ShellWithPanes({ fullPage = false }: { fullPage?: boolean }) {
  const start: Navigation = fullPage ? navigate(START_NAVIGATION, { type: 'openSettingsPage', page: 'trash' }) : START_NAVIGATION;
  const [nav, go] = useReducer(navigate, start);
  const shown = shownAt(nav, useIsPhone());
  const moves = {
    go,
    openProject: (projectId: string) => go({ type: 'openProject', projectId }),
    openCalendar: () => go({ type: 'openSection', section: 'calendar' }),
    openToday: () => go({ type: 'openSection', section: 'today' }),
  };
  const pane = (which: Screen, text: string) => (
    <div className="shell-pane" data-testid={`${which}-pane`} hidden={shown.page || sectionOf(nav.place) !== which}>
      {text}
    </div>
  );
  return (
    <AppShell nav={nav} shown={shown} moves={moves} profileSwitcher={<span>profile</span>} projects={[]} taskCount={null}>
      {pane('today', 'today screen')}
      {pane('calendar', 'calendar screen')}
      {pane('notes', 'notes screen')}
      {pane('projects', 'projects screen')}
      <div className="shell-pane" data-testid="tasks-pane" hidden={shown.tasksHidden}>
        <TasksViewToggle
          view={nav.tasksView}
          onViewChange={(view) => go({ type: 'openTasksView', view })}
          board={<p>board screen</p>}
          phoneBoard={<p>phone board screen</p>}
        >
          <p>list screen</p>
        </TasksViewToggle>
      </div>
    </AppShell>
  );
}

function navItem(name: string): HTMLElement {
  return within(screen.getByRole('navigation', { name: 'Main navigation' })).getByRole('button', { name });
}

function shownPanes(): string[] {
  return screen
    .getAllByTestId(/-pane$/)
    .filter((pane) => !pane.hidden)
    .map((pane) => pane.dataset.testid!);
}

const TASKS_LIST: Navigation = { ...START_NAVIGATION, place: { kind: 'section', section: 'tasks' } };

function baseProps(nav: Navigation = TASKS_LIST, overrides: Partial<AppShellProps> = {}) {
  const moves = { go: vi.fn(), openProject: vi.fn(), openCalendar: vi.fn(), openToday: vi.fn() };
  const props: AppShellProps = {
    nav,
    shown: shownAt(nav),
    moves,
    profileSwitcher: null,
    projects: [],
    taskCount: null,
    ...overrides,
  };
  return { props, moves };
}

describe('navigation switches the one visible pane', () => {
  test('each item shows its own pane and hides the others', () => {
    render(<ShellWithPanes />);
    expect(shownPanes()).toEqual(['today-pane']);
    const steps = [
      { item: 'Board', panes: ['tasks-pane'], body: 'board screen', title: 'Board' },
      { item: 'Calendar', panes: ['calendar-pane'], title: 'Calendar' },
      { item: 'Tasks', panes: ['tasks-pane'], body: 'list screen', title: 'Tasks' },
      { item: 'Notes', panes: ['notes-pane'], title: 'Notes' },
      { item: 'Backlog', panes: ['tasks-pane'], title: 'Backlog' },
      { item: 'Today', panes: ['today-pane'], title: 'Today' },
    ];
    for (const step of steps) {
      fireEvent.click(navItem(step.item));
      expect({ item: step.item, panes: shownPanes() }).toEqual({ item: step.item, panes: step.panes });
      expect(screen.getByRole('heading', { level: 1 }).textContent).toBe(step.title);
      expect(navItem(step.item).getAttribute('aria-current')).toBe('page');
      if (step.body) expect(screen.getByText(step.body)).toBeTruthy();
    }
  });

  test('a backlog that has not landed yet leaves a named empty place', () => {
    render(<ShellWithPanes />);
    fireEvent.click(navItem('Backlog'));
    expect(within(screen.getByTestId('tasks-pane')).getByRole('region', { name: 'Backlog' }).childElementCount).toBe(0);
  });

  test('the phone keeps one tasks item current while the tab strip changes the view', () => {
    fake.setWidth(400);
    render(<ShellWithPanes />);
    fireEvent.click(navItem('Tasks'));
    const tabs = screen.getByRole('tablist', { name: 'View' });
    fireEvent.keyDown(within(tabs).getByRole('tab', { name: 'List' }), { key: 'ArrowRight' });
    expect(screen.getByText('phone board screen')).toBeTruthy();
    expect(navItem('Tasks').getAttribute('aria-current')).toBe('page');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Tasks');
  });

  test('a full page hides every pane, the head and the create button, and marks no tasks item', () => {
    render(<ShellWithPanes fullPage />);
    expect(shownPanes()).toEqual([]);
    expect(screen.queryByRole('banner')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Create task' })).toBeNull();
    for (const name of ['Tasks', 'Backlog', 'Board']) expect(navItem(name).getAttribute('aria-current')).toBeNull();
  });
});

describe('what a navigation press does', () => {
  test('pressing the current Today item does nothing', () => {
    const { props, moves } = baseProps(START_NAVIGATION);
    render(<AppShell {...props} />);
    fireEvent.click(navItem('Today'));
    expect(moves.openToday).not.toHaveBeenCalled();
  });

  test('pressing the current projects item while a project is open returns to the list', () => {
    const { props, moves } = baseProps({ ...START_NAVIGATION, place: { kind: 'projects', projectId: 'p1' } });
    fake.setWidth(400);
    render(<AppShell {...props} />);
    fireEvent.click(navItem('Projects'));
    expect(moves.go).toHaveBeenCalledExactlyOnceWith({ type: 'openSection', section: 'projects' });
  });

  test.each([
    { item: 'Calendar', move: 'openCalendar' },
    { item: 'Today', move: 'openToday' },
  ] as const)('$item makes its section move, which does more than one action', ({ item, move }) => {
    const { props, moves } = baseProps();
    render(<AppShell {...props} />);
    fireEvent.click(navItem(item));
    expect(moves[move]).toHaveBeenCalledTimes(1);
    expect(moves.go).not.toHaveBeenCalled();
  });
});

describe('the head', () => {
  test.each([
    { taskCount: 0, subtitle: 'Due this week', shown: '0 tasks' },
    { taskCount: 1, subtitle: null, shown: '1 task' },
    { taskCount: 1234, subtitle: null, shown: '1,234 tasks' },
    { taskCount: null, subtitle: 'Due this week', shown: 'Due this week' },
  ])('count $taskCount with subtitle $subtitle shows "$shown"', ({ taskCount, subtitle, shown }) => {
    render(<AppShell {...baseProps(TASKS_LIST, { taskCount, subtitle }).props} />);
    expect(within(screen.getByRole('banner')).getByText(shown)).toBeTruthy();
  });

  test('without count or subtitle the title stands alone', () => {
    render(<AppShell {...baseProps().props} />);
    expect(screen.getByRole('banner').querySelector('.shell-count')).toBeNull();
  });

  test('the create button and the settings button move the navigation', () => {
    const { props, moves } = baseProps();
    render(<AppShell {...props} />);
    fireEvent.click(screen.getByRole('button', { name: 'Create task' }));
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(moves.go.mock.calls).toEqual([[{ type: 'createTask' }], [{ type: 'openSettings', fromShell: true }]]);
  });
});

describe('the sidebar projects', () => {
  const projects = [
    { id: 'p1', name: 'Launch', color: '#4F46A5', status: 'active' },
    { id: 'p2', name: 'پروژه', color: '#0B7A63', status: 'on_hold' },
  ];
  const at = (projectId: string | null): Navigation => ({ ...START_NAVIGATION, place: { kind: 'projects', projectId } });

  test('mark the open project, label those on hold and open the one pressed', () => {
    const { props, moves } = baseProps(at('p2'), { projects });
    render(<AppShell {...props} />);
    const held = screen.getByRole('button', { name: /پروژه/ });
    expect(held.getAttribute('aria-current')).toBe('page');
    expect(within(held).getByText('On hold')).toBeTruthy();
    expect(within(held).getByText('پروژه').getAttribute('dir')).toBe('auto');
    const launch = screen.getByRole('button', { name: 'Launch' });
    expect(launch.getAttribute('aria-current')).toBeNull();
    expect(screen.getByRole('button', { name: 'Projects', current: false })).toBeTruthy();
    fireEvent.click(launch);
    expect(moves.openProject).toHaveBeenCalledWith('p1');
  });

  test('the heading is current only for the list itself', () => {
    render(<AppShell {...baseProps(at(null), { projects }).props} />);
    const heading = document.querySelector('.shell-projects-heading')!;
    expect(heading.getAttribute('aria-current')).toBe('page');
  });
});
