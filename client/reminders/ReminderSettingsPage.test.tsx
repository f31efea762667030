// @vitest-environment jsdom
// The reminder settings: editing a workspace's quiet hours as a table, and the page's rows.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TranslatorProvider } from '../i18n/translator';
import type { Workspace } from '../workspaces/workspaceStore';
import type { ReminderSettings } from './reminderRepository';
import { editQuietHours, ReminderSettingsPage } from './ReminderSettingsPage';

afterEach(cleanup);

const workspace = (id: string, seedKey: string | null, archivedAt: string | null = null): Workspace => ({
  id,
  name: id,
  color: '#0F6CBD',
  seedKey,
  archivedAt,
  createdAt: '2025-01-01T00:00:00Z',
});
const workspaces = [workspace('home', 'home'), workspace('work', 'work'), workspace('old', null, '2025-02-01T00:00:00Z')];
const settings: ReminderSettings = {
  quietHours: { home: { start: '23:00', end: '06:00' }, old: { start: '01:00', end: '02:00' } },
  holdDuringEvents: true,
  breakThroughDnd: false,
  digest: true,
};

describe('editing quiet hours', () => {
  it.each([
    [
      'a workspace without its own takes the home pair with the new start',
      'work',
      'start',
      '22:30',
      { kind: 'save', work: { start: '22:30', end: '06:00' } },
    ],
    ['the displayed value again changes nothing', 'work', 'start', '23:00', { kind: 'unchanged' }],
    ['an end equal to the start is a problem and saves nothing', 'home', 'end', '23:00', { kind: 'problem' }],
    ['an archived workspace has no row to edit', 'old', 'start', '03:00', { kind: 'unchanged' }],
  ] as const)('%s', (_name, id, side, time, expected) => {
    const edit = editQuietHours(settings, workspaces, id, side, time);
    if (expected.kind !== 'save') {
      expect(edit).toEqual(expected);
      return;
    }
    expect(edit.kind).toBe('save');
    if (edit.kind !== 'save') return;
    // Home keeps its own; the archived workspace's stored pair is left as it was.
    expect(edit.settings.quietHours).toEqual({ ...settings.quietHours, work: expected.work });
  });
});

describe('the reminder settings page', () => {
  function renderPage(props: Partial<Parameters<typeof ReminderSettingsPage>[0]> = {}, locale: 'en' | 'fa' = 'en') {
    const onSave = vi.fn(() => Promise.resolve());
    render(
      <TranslatorProvider locale={locale}>
        <ReminderSettingsPage
          settings={settings}
          workspaces={workspaces}
          health={{ exactAlarms: 'granted', notifications: 'granted' }}
          onFixNotifications={() => undefined}
          onSave={onSave}
          onBack={() => undefined}
          {...props}
        />
      </TranslatorProvider>,
    );
    return { onSave };
  }

  it('lists the workspaces that are not archived and saves a switch with the rest unchanged', () => {
    const { onSave } = renderPage();
    expect(document.querySelectorAll('.rs-group')).toHaveLength(2);
    fireEvent.click(screen.getByRole('switch', { name: 'Digest when 2+ reminders are due' }));
    expect(onSave).toHaveBeenCalledWith({ ...settings, digest: false });
    expect(screen.getByText('If you finish a task on another device, its reminder may still fire here once.')).toBeTruthy();
  });

  it.each([
    [
      'this computer with notifications off',
      { device: { on: true, onChange: () => Promise.resolve() } },
      'Notifications are off for Quorvane on this computer',
    ],
    ['no computer switch, notifications off', {}, 'Notifications are off for Quorvane'],
  ])('%s shows the attention row with its fix', (_name, extra, text) => {
    const onFix = vi.fn();
    renderPage({ ...extra, health: { exactAlarms: 'granted', notifications: 'denied' }, onFixNotifications: onFix });
    expect(screen.getByText(text)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Fix' }));
    expect(onFix).toHaveBeenCalled();
  });

  it('the computer switch keeps the user value while its change is in flight', async () => {
    let finish: () => void = () => undefined;
    const onChange = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    renderPage({ device: { on: false, onChange } }, 'fa');
    const toggle = screen.getByRole('switch', { name: 'نمایش یادآورها روی این رایانه' });
    fireEvent.click(toggle);
    expect(onChange).toHaveBeenCalledWith(true);
    expect((toggle as HTMLInputElement).checked).toBe(true);
    finish();
    await vi.waitFor(() => expect((toggle as HTMLInputElement).checked).toBe(false));
  });

  it('shows placeholders until the settings arrive', () => {
    renderPage({ settings: null });
    expect(document.querySelectorAll('.rs-skeleton')).toHaveLength(5);
  });
});
