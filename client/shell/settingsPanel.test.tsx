// @vitest-environment jsdom
// The settings panel: the workspace manager through the running root over the
// real host commands, the language switcher and the panel's entries.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SqliteCommandAdapter, type DatabaseAdapter } from '../data/adapter';
import { setHostTransport } from '../host';
import { englishTexts as en } from '../i18n/en';
import { persianTexts as fa } from '../i18n/fa';
import type { Locale } from '../i18n/locale';
import { TranslatorProvider } from '../i18n/translator';
import { BridgeHost } from '../test-support/bridge';
import { UiProvider } from '../ui';
import { App } from './Root';
import { NEW_WORKSPACE_COLOR } from '../workspaces/workspaceStore';
import { SettingsPanel, type SettingsPanelProps } from './settingsPanel';

// jsdom lacks CSS.escape, which the select box's list needs; the web view has it.
if (typeof globalThis.CSS === 'undefined') {
  Object.defineProperty(globalThis, 'CSS', {
    value: { escape: (text: string) => text.replace(/[^\w-]/g, (c) => `\\${c}`) },
  });
}

let host: BridgeHost;
let adapter: DatabaseAdapter;

beforeEach(() => {
  host = new BridgeHost();
  setHostTransport(host);
  adapter = new SqliteCommandAdapter();
  localStorage.clear();
});

afterEach(async () => {
  cleanup();
  setHostTransport(null);
  await host.close();
});

const kWait = { timeout: 15000 };

async function workspaceRows() {
  return adapter.select('SELECT name, color, archived_at FROM workspace ORDER BY created_at, seed_key DESC');
}

async function workspaceOps(): Promise<number> {
  const rows = await adapter.select("SELECT COUNT(*) AS n FROM outbox WHERE entity_type = 'workspace'");
  return Number(rows[0]?.n);
}

// The root with its settings panel open, once Work and Home are listed.
async function openManager() {
  render(<App adapter={adapter} />);
  await waitFor(() => expect(document.querySelector('#app-ready[data-database="ready"]')).not.toBeNull(), kWait);
  fireEvent.click(document.querySelector('.shell-settings') as HTMLElement);
  const region = await screen.findByRole('region', { name: en['manageWorkspaces.heading'] }, kWait);
  await within(region).findByRole('textbox', { name: 'Rename Home' }, kWait);
  return region;
}

function nameBox(region: HTMLElement, name: string): HTMLInputElement {
  return within(region).getByRole('textbox', { name: `Rename ${name}` });
}

describe('the workspace manager', () => {
  it('renames on Enter with the name trimmed, and the lists follow', async () => {
    const region = await openManager();
    const before = await workspaceOps();
    const box = nameBox(region, 'Home');
    fireEvent.change(box, { target: { value: '  Family  ' } });
    fireEvent.keyDown(box, { key: 'Enter' });

    await within(region).findByRole('textbox', { name: 'Rename Family' }, kWait);
    expect(nameBox(region, 'Family').value).toBe('Family');
    expect((await workspaceRows()).map((row) => row.name)).toEqual(['Work', 'Family']);
    expect(await workspaceOps()).toBe(before + 1);
  });

  it.each([
    { name: 'its own name with blanks around it', typed: '  Home ' },
    { name: 'a blank name', typed: '   ' },
    { name: 'an empty name', typed: '' },
  ])('writes nothing for $name and shows the stored name again', async ({ typed }) => {
    const region = await openManager();
    const before = await workspaceOps();
    const box = nameBox(region, 'Home');
    fireEvent.change(box, { target: { value: typed } });
    fireEvent.blur(box);
    await waitFor(() => expect(nameBox(region, 'Home').value).toBe('Home'), kWait);
    expect(await workspaceOps()).toBe(before);
  });

  it('keeps the edit and shows the error under its row when the rename fails', async () => {
    const region = await openManager();
    await adapter.execute("CREATE TRIGGER no_rename BEFORE UPDATE ON workspace BEGIN SELECT RAISE(ABORT, 'locked'); END");
    const box = nameBox(region, 'Work');
    fireEvent.change(box, { target: { value: 'Office' } });
    fireEvent.blur(box);

    const alert = await within(region).findByRole('alert', {}, kWait);
    expect(alert.textContent).toBe(en['manageWorkspaces.renameError']);
    expect(nameBox(region, 'Work').value).toBe('Office');
    expect((await workspaceRows()).map((row) => row.name)).toEqual(['Work', 'Home']);

    // Fixed: the next commit of the same edit goes through and clears the error.
    await adapter.execute('DROP TRIGGER no_rename');
    fireEvent.keyDown(nameBox(region, 'Work'), { key: 'Enter' });
    await within(region).findByRole('textbox', { name: 'Rename Office' }, kWait);
    expect(within(region).queryByRole('alert')).toBeNull();
  });

  it('adds a workspace in the new colour after the seeds; the button waits for a name', async () => {
    const region = await openManager();
    const addButton = within(region).getByRole('button', { name: en['manageWorkspaces.addWorkspace'] });
    const newBox = within(region).getByRole<HTMLInputElement>('textbox', {
      name: en['manageWorkspaces.newWorkspacePlaceholder'],
    });
    expect(addButton.hasAttribute('disabled')).toBe(true);
    fireEvent.change(newBox, { target: { value: '   ' } });
    expect(addButton.hasAttribute('disabled')).toBe(true);

    fireEvent.change(newBox, { target: { value: ' Garden ' } });
    expect(addButton.hasAttribute('disabled')).toBe(false);
    fireEvent.click(addButton);

    await within(region).findByRole('textbox', { name: 'Rename Garden' }, kWait);
    expect(newBox.value).toBe('');
    const rows = await workspaceRows();
    expect(rows.map((row) => [row.name, row.color])).toEqual([
      ['Work', '#4F46A5'],
      ['Home', '#0B7A63'],
      ['Garden', NEW_WORKSPACE_COLOR],
    ]);
  });

  it('shows the add error and keeps the name when the insert fails', async () => {
    const region = await openManager();
    await adapter.execute("CREATE TRIGGER no_add BEFORE INSERT ON workspace BEGIN SELECT RAISE(ABORT, 'full'); END");
    const newBox = within(region).getByRole<HTMLInputElement>('textbox', {
      name: en['manageWorkspaces.newWorkspacePlaceholder'],
    });
    fireEvent.change(newBox, { target: { value: 'Garden' } });
    fireEvent.click(within(region).getByRole('button', { name: en['manageWorkspaces.addWorkspace'] }));
    const alert = await within(region).findByRole('alert', {}, kWait);
    expect(alert.textContent).toBe(en['manageWorkspaces.addError']);
    expect(newBox.value).toBe('Garden');
  });

  it('archives and unarchives; an archived workspace stays listed, dimmed', async () => {
    const region = await openManager();
    fireEvent.click(within(region).getByRole('button', { name: 'Archive Work' }));
    const unarchive = await within(region).findByRole('button', { name: 'Unarchive Work' }, kWait);
    expect(unarchive.textContent).toBe(en['manageWorkspaces.unarchive']);
    expect(nameBox(region, 'Work').closest('.workspace-manager-row')?.classList.contains('is-archived')).toBe(true);
    expect((await workspaceRows())[0]?.archived_at).not.toBeNull();

    fireEvent.click(unarchive);
    await within(region).findByRole('button', { name: 'Archive Work' }, kWait);
    expect((await workspaceRows())[0]?.archived_at).toBeNull();
  });

  it.each([
    { state: 'active', button: 'Archive Home', error: en['manageWorkspaces.archiveError'] },
    { state: 'archived', button: 'Unarchive Home', error: en['manageWorkspaces.unarchiveError'] },
  ])('names the failed change of an $state workspace', async ({ state, button, error }) => {
    const region = await openManager();
    if (state === 'archived') {
      fireEvent.click(within(region).getByRole('button', { name: 'Archive Home' }));
      await within(region).findByRole('button', { name: 'Unarchive Home' }, kWait);
    }
    await adapter.execute("CREATE TRIGGER no_archive BEFORE UPDATE ON workspace BEGIN SELECT RAISE(ABORT, 'locked'); END");
    fireEvent.click(within(region).getByRole('button', { name: button }));
    const alert = await within(region).findByRole('alert', {}, kWait);
    expect(alert.textContent).toBe(error);
  });
});

function renderPanel(overrides: Partial<SettingsPanelProps> = {}, locale: Locale = 'en') {
  const props: SettingsPanelProps = {
    adapter,
    workspaces: [],
    isPhone: false,
    onWorkspacesChanged: () => undefined,
    onClose: () => undefined,
    onSaveLocale: () => Promise.resolve(),
    onReload: () => undefined,
    ...overrides,
  };
  return render(
    <TranslatorProvider locale={locale}>
      <UiProvider locale={locale}>
        <SettingsPanel {...props} />
      </UiProvider>
    </TranslatorProvider>,
  );
}

async function chooseLanguage(label: string) {
  fireEvent.click(screen.getByRole('button', { name: new RegExp(en['languageSwitcher.menuEntry']) }));
  fireEvent.click(await screen.findByRole('option', { name: label }));
}

describe('the language switcher', () => {
  it('asks before switching, and "Not now" saves nothing', async () => {
    const onSaveLocale = vi.fn(() => Promise.resolve());
    renderPanel({ onSaveLocale });
    await chooseLanguage(en['languageSwitcher.optionFarsi']);
    const confirm = screen.getByRole('dialog', { name: en['languageSwitcher.confirm.message'] });
    fireEvent.click(within(confirm).getByRole('button', { name: en['languageSwitcher.confirm.notNow'] }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(onSaveLocale).not.toHaveBeenCalled();
  });

  it('saves the other language, then reloads the page', async () => {
    const order: string[] = [];
    const onSaveLocale = vi.fn((locale: Locale) => {
      order.push(`save ${locale}`);
      return Promise.resolve();
    });
    const onReload = vi.fn(() => order.push('reload'));
    renderPanel({ onSaveLocale, onReload });
    await chooseLanguage(en['languageSwitcher.optionFarsi']);
    fireEvent.click(screen.getByRole('button', { name: en['languageSwitcher.confirm.restartNow'] }));
    await waitFor(() => expect(onReload).toHaveBeenCalledTimes(1));
    expect(order).toEqual(['save fa', 'reload']);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('keeps the question open and does not reload when the save fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const onReload = vi.fn();
    renderPanel({ onSaveLocale: () => Promise.reject(new Error('disk full')), onReload });
    await chooseLanguage(en['languageSwitcher.optionFarsi']);
    fireEvent.click(screen.getByRole('button', { name: en['languageSwitcher.confirm.restartNow'] }));
    await waitFor(() => expect(warn).toHaveBeenCalledWith('failed to save the language', expect.any(Error)));
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(onReload).not.toHaveBeenCalled();
    warn.mockRestore();
  });

  it('does nothing when the page language is chosen again', async () => {
    const onSaveLocale = vi.fn(() => Promise.resolve());
    renderPanel({ onSaveLocale }, 'fa');
    fireEvent.click(screen.getByRole('button', { name: new RegExp(fa['languageSwitcher.menuEntry']) }));
    fireEvent.click(await screen.findByRole('option', { name: fa['languageSwitcher.optionFarsi'] }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(onSaveLocale).not.toHaveBeenCalled();
  });
});

describe('the panel', () => {
  it.each([
    { layout: 'desktop', isPhone: false, signedIn: false, entries: ['reminder.settings.title', 'trash.title'] },
    {
      layout: 'phone',
      isPhone: true,
      signedIn: false,
      entries: ['briefing.settings.title', 'reminder.settings.title', 'trash.title', 'needsAttentionList.heading'],
    },
    {
      layout: 'desktop',
      isPhone: false,
      signedIn: true,
      entries: ['reminder.settings.title', 'trash.title', 'texts.title'],
    },
  ] as const)('on the $layout (signed in $signedIn) offers $entries', ({ isPhone, signedIn, entries }) => {
    const open = () => undefined;
    renderPanel({
      isPhone,
      onOpenTrash: open,
      onOpenNeedsAttention: open,
      onOpenBriefingSettings: open,
      onOpenReminderSettings: open,
      onOpenTexts: signedIn ? open : undefined,
    });
    const shown = [...document.querySelectorAll('button.settings-panel-entry')].map((b) => b.textContent);
    expect(shown).toEqual(entries.map((key) => en[key]));
  });

  it('closes from its close button, which the back button finds', () => {
    const onClose = vi.fn();
    renderPanel({ onClose });
    const close = screen.getByRole('button', { name: en['shell.settings.close'] });
    expect(close.hasAttribute('data-back-closes')).toBe(true);
    fireEvent.click(close);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    { usage: { spentUsd: 1.5, budgetUsd: 10 }, locale: 'en', expected: '1.50 of 10.00 USD' },
    { usage: { spentUsd: 1234.567, budgetUsd: 2000 }, locale: 'en', expected: '1,234.57 of 2,000.00 USD' },
    {
      usage: { spentUsd: 1.5, budgetUsd: 10 },
      locale: 'fa',
      expected: fa['briefing.aiUsageValue'].replace('{spent}', '1.50').replace('{budget}', '10.00'),
    },
    { usage: 'offline', locale: 'en', expected: `— ${en['briefing.aiUsageOffline']}` },
    { usage: 'signedOut', locale: 'en', expected: `— ${en.AUTH_SIGNED_OUT}` },
  ] as const)('shows AI usage $usage in $locale as "$expected"', ({ usage, locale, expected }) => {
    renderPanel({ aiUsage: usage }, locale);
    const row = document.querySelector('.settings-panel-usage');
    expect(row?.lastElementChild?.textContent).toBe(expected);
  });
});
