// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, test, vi } from 'vitest';
import '../test-support/jsdomGaps';
import { fakeScreenForEachTest } from '../test-support/fakeMediaQuery';
import { ProfileSwitcher, type ProfileSwitcherProps } from './ProfileSwitcher';

const workspaces = [
  { id: 'w-work', name: 'Work', color: '#4F46A5' },
  { id: 'w-home', name: 'خانه', color: '#0B7A63' },
];

const fake = fakeScreenForEachTest(400);

function renderSwitcher(overrides: Partial<ProfileSwitcherProps> = {}) {
  const props: ProfileSwitcherProps = {
    workspaces,
    activeWorkspaceId: 'all',
    onChange: vi.fn(),
    onOpenSettings: vi.fn(),
    ...overrides,
  };
  render(<ProfileSwitcher {...props} />);
  return props;
}

// While the menu is open the page beneath it, the pill too, is hidden from assistive technology.
function pill(): HTMLElement {
  return screen.getByRole('button', { name: /, Switch workspace$/, hidden: true });
}

function menu(): HTMLElement {
  return screen.getByRole('dialog', { name: 'Switch workspace' });
}

function options(): string[] {
  return Array.from(menu().querySelectorAll('.profile-option'), (option) => option.textContent ?? '');
}

describe('the profile switcher', () => {
  test.each([
    { active: 'w-home', shows: 'خانه' },
    { active: 'all', shows: 'All workspaces' },
    // An archived or unknown workspace falls back to all of them.
    { active: 'w-gone', shows: 'All workspaces' },
  ])('the pill shows the current item ($active)', ({ active, shows }) => {
    renderSwitcher({ activeWorkspaceId: active });
    expect(pill().querySelector('.profile-pill-name')?.textContent).toBe(shows);
    expect(pill().getAttribute('aria-haspopup')).toBe('dialog');
  });

  test('the all-workspaces item shows both seed colours', () => {
    renderSwitcher();
    const dots = Array.from(pill().querySelectorAll<HTMLElement>('.workspace-dot'), (dot) => dot.style.backgroundColor);
    expect(dots).toEqual(['rgb(79, 70, 165)', 'rgb(11, 122, 99)']);
  });

  test('opening moves focus to the current option, choosing reports it and focus returns to the pill', async () => {
    const props = renderSwitcher({ activeWorkspaceId: 'w-work' });
    fireEvent.click(pill());
    expect(pill().getAttribute('aria-expanded')).toBe('true');
    expect(menu().getAttribute('aria-modal')).toBe('true');
    expect(pill().closest('[aria-hidden="true"]')).not.toBeNull();
    await waitFor(() => expect(document.activeElement?.textContent).toBe('Work'));
    expect(document.activeElement?.getAttribute('aria-current')).toBe('true');
    fireEvent.click(within(menu()).getByRole('button', { name: 'خانه' }));
    expect(props.onChange).toHaveBeenCalledWith('w-home');
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(document.activeElement).toBe(pill()));
  });

  test('Escape closes the menu without reaching what lies beneath it', async () => {
    const beneath = vi.fn();
    document.addEventListener('keydown', beneath);
    try {
      renderSwitcher();
      pill().focus();
      fireEvent.click(pill());
      fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
      expect(screen.queryByRole('dialog')).toBeNull();
      await waitFor(() => expect(document.activeElement).toBe(pill()));
      expect(beneath).not.toHaveBeenCalled();
    } finally {
      document.removeEventListener('keydown', beneath);
    }
  });

  test('the scrim closes the menu and changes nothing', () => {
    const props = renderSwitcher();
    fireEvent.click(pill());
    const scrim = document.querySelector('.profile-scrim')!;
    expect(scrim.getAttribute('aria-label')).toBe('Close');
    fireEvent.click(scrim);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(props.onChange).not.toHaveBeenCalled();
  });

  test('the phone sheet has a title and ends with the settings option', () => {
    const props = renderSwitcher();
    fireEvent.click(pill());
    expect(within(menu()).getByRole('heading', { name: 'Workspace' })).toBeTruthy();
    expect(options()).toEqual(['All workspaces', 'Work', 'خانه', 'Settings']);
    fireEvent.click(within(menu()).getByRole('button', { name: 'Settings' }));
    expect(props.onOpenSettings).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('the desktop drop-down has neither title nor settings option', () => {
    fake.setWidth(1024);
    renderSwitcher();
    fireEvent.click(pill());
    expect(within(menu()).queryByRole('heading')).toBeNull();
    expect(options()).toEqual(['All workspaces', 'Work', 'خانه']);
  });

  test('workspace names keep their own direction', () => {
    renderSwitcher();
    fireEvent.click(pill());
    expect(within(menu()).getByText('خانه').getAttribute('dir')).toBe('auto');
  });
});
