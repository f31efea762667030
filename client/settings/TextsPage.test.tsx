// @vitest-environment jsdom
// The texts screen over the real host commands: validation across both
// languages, what a save or reset writes, search, groups and the marks.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useCallback, useEffect, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DatabaseAdapter } from '../data/adapter';
import { englishTexts as en } from '../i18n/en';
import { persianTexts as fa } from '../i18n/fa';
import type { Locale } from '../i18n/locale';
import { TranslatorProvider } from '../i18n/translator';
import { openTestDatabase, type TestDatabase } from '../test-support/testDatabase';
import { deriveTextOverrideId } from '../changelog/uuidV5';
import { loadTextOverrides, overridesByLocale, type TextOverrideRow } from './textOverrides';
import { TextsDesk } from './TextsDesk';
import { TextsPage, TEXTS_SEARCH_TIMEOUT_MS } from './TextsPage';

const kOwner = 'alice';
const kWait = { timeout: 15000 };

let db: TestDatabase;
let adapter: DatabaseAdapter;

beforeEach(async () => {
  db = await openTestDatabase();
  adapter = db.adapter;
});

afterEach(async () => {
  cleanup();
  await db.close();
});

interface Handlers {
  onBack: () => void;
  onOpenNeedsAttention: () => void;
}

// The root's part: the rows reload after each change and the page's translator takes them.
function Harness({ phone, locale, handlers, writer }: { phone: boolean; locale: Locale; handlers: Handlers; writer: DatabaseAdapter }) {
  const [rows, setRows] = useState<readonly TextOverrideRow[] | null>(null);
  const [token, setToken] = useState(0);
  useEffect(() => {
    let current = true;
    void loadTextOverrides(adapter, kOwner).then((loaded) => {
      if (current) setRows(loaded);
    });
    return () => {
      current = false;
    };
  }, [token]);
  const onChanged = useCallback(() => setToken((n) => n + 1), []);
  if (rows === null) return null;
  const Page = phone ? TextsPage : TextsDesk;
  return (
    <TranslatorProvider locale={locale} overrides={overridesByLocale(rows)}>
      <div dir={locale === 'fa' ? 'rtl' : 'ltr'} data-loaded={token}>
        <Page adapter={writer} overrides={rows} ownerSub={kOwner} offline={false} onChanged={onChanged} {...handlers} />
      </div>
    </TranslatorProvider>
  );
}

// eslint-disable-next-line @typescript-eslint/no-unnecessary-type-assertion -- widens the default to every locale
function show({ phone = false, locale = 'en' as Locale, writer = adapter } = {}) {
  const handlers = { onBack: vi.fn(), onOpenNeedsAttention: vi.fn() };
  render(<Harness phone={phone} locale={locale} handlers={handlers} writer={writer} />);
  return handlers;
}

async function queued() {
  return (await adapter.select("SELECT payload FROM outbox WHERE entity_type = 'text_override' ORDER BY rowid")).map((row) => {
    const payload = JSON.parse(String(row.payload)) as { opType: string; fields: Record<string, unknown> };
    return { opType: payload.opType, fields: payload.fields };
  });
}

async function storeOverride(locale: Locale, key: string, text: string | null) {
  const id = await deriveTextOverrideId(kOwner, locale, key);
  await adapter.execute('INSERT INTO text_override (id, locale, key, text) VALUES (?, ?, ?, ?)', [id, locale, key, text]);
  return id;
}

/** The grid's row of a key; the grid draws only the rows in view, so a row not drawn is searched for. */
function gridRow(key: string): HTMLElement {
  const find = () => screen.queryAllByText(key).find((node) => node.closest('[role="row"]'));
  const search = document.querySelector('.texts-grid-search');
  if (!find() && search) fireEvent.change(search, { target: { value: key } });
  return find()!.closest('[role="row"]') as HTMLElement;
}

async function openOnDesk(key: string) {
  await waitFor(() => expect(document.querySelector('.texts-grid-body [role="row"]')).not.toBeNull(), kWait);
  fireEvent.click(gridRow(key));
  return screen.getByRole('complementary', { name: en['texts.edit.title'] });
}

function editor(locale: Locale): HTMLTextAreaElement {
  return document.getElementById(`text-editor-${locale}`) as HTMLTextAreaElement;
}

function type(locale: Locale, text: string) {
  fireEvent.change(editor(locale), { target: { value: text } });
}

describe('saving from the editor', () => {
  it('refuses both languages when one lacks a placeholder of its default, and writes nothing', async () => {
    show();
    const panel = await openOnDesk('shell.taskCount.other');
    type('en', 'tasks');
    type('fa', '{N} کار');
    fireEvent.click(within(panel).getByRole('button', { name: en['texts.save'] }));
    const alert = await within(panel).findByRole('alert');
    expect(alert.textContent).toBe(en['texts.error.placeholder'].replace('{token}', '{N}'));
    expect(editor('en').getAttribute('aria-invalid')).toBe('true');
    expect(editor('en').getAttribute('aria-describedby')).toBe('text-editor-en-error');
    expect(editor('fa').hasAttribute('aria-invalid')).toBe(false);
    expect(await queued()).toEqual([]);
  });

  it('refuses a blank text', async () => {
    show();
    const panel = await openOnDesk('texts.title');
    type('fa', '   ');
    fireEvent.click(within(panel).getByRole('button', { name: en['texts.save'] }));
    expect((await within(panel).findByRole('alert')).textContent).toBe(en['texts.error.empty']);
    expect(await queued()).toEqual([]);
  });

  it('writes one operation for a Persian-only edit, marks it and offers its reset', async () => {
    show();
    const panel = await openOnDesk('texts.title');
    // An unchanged pair writes nothing.
    fireEvent.click(within(panel).getByRole('button', { name: en['texts.save'] }));
    await within(panel).findByText(en['texts.saved']);
    expect(await queued()).toEqual([]);
    expect(within(panel).queryByRole('button', { name: en['texts.reset'] })).toBeNull();

    type('fa', 'نوشته‌ها');
    fireEvent.click(within(panel).getByRole('button', { name: en['texts.save'] }));
    await within(panel).findByText(en['texts.saved'], {}, kWait);
    expect(await queued()).toEqual([{ opType: 'create', fields: { locale: 'fa', key: 'texts.title', text: 'نوشته‌ها' } }]);
    await waitFor(() => expect(within(gridRow('texts.title')).getByText('نوشته‌ها')).toBeTruthy(), kWait);
    expect(within(gridRow('texts.title')).getAllByText(en['texts.state.edited'])).toHaveLength(1);
    expect(within(gridRow('texts.title')).getAllByText(en['texts.pending'])).toHaveLength(1);

    // Reset keeps the row with no text; still waiting to sync, no longer edited.
    fireEvent.click(within(panel).getByRole('button', { name: en['texts.reset'] }));
    await waitFor(() => expect(within(gridRow('texts.title')).getByText(fa['texts.title'])).toBeTruthy(), kWait);
    expect((await queued()).at(-1)).toEqual({ opType: 'update', fields: { text: null } });
    expect(within(gridRow('texts.title')).queryByText(en['texts.state.edited'])).toBeNull();
    expect(within(gridRow('texts.title')).getByText(en['texts.pending'])).toBeTruthy();
  });

  it('applies an English override to the page at once', async () => {
    show();
    const panel = await openOnDesk('texts.title');
    type('en', 'Wording');
    fireEvent.click(within(panel).getByRole('button', { name: en['texts.save'] }));
    await screen.findByRole('heading', { level: 2, name: 'Wording' }, kWait);
  });

  it('shows the save failure and keeps the drafts', async () => {
    const failing: DatabaseAdapter = {
      open: () => adapter.open(),
      select: (sql, params) => adapter.select(sql, params),
      execute: () => Promise.reject(new Error('disk full')),
      writeAtomic: () => Promise.reject(new Error('disk full')),
    };
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    show({ writer: failing });
    const panel = await openOnDesk('texts.title');
    type('en', 'Wording');
    fireEvent.click(within(panel).getByRole('button', { name: en['texts.save'] }));
    // The grid lists the same text under its key: the alert is the page's own.
    await waitFor(
      () => expect(document.querySelector('.texts-save-failed[role="alert"]')?.textContent).toBe(en['board.saveFailed']),
      kWait,
    );
    expect(editor('en').value).toBe('Wording');
    expect(within(panel).queryByText(en['texts.saved'])).toBeNull();
    warn.mockRestore();
  });
});

describe('the desktop grid', () => {
  it('searches key and both texts regardless of case, counts, and clears an empty result', async () => {
    show();
    await screen.findByText(`${Object.keys(en).length} texts · 0 edited`, {}, kWait);
    const total = Object.keys(en).length;
    expect(screen.getByText(`${total} texts · 0 edited`)).toBeTruthy();
    const search = screen.getByRole('searchbox', { name: en['texts.search'] });
    fireEvent.change(search, { target: { value: 'ARCHIVE' } });
    expect(gridRow('manageWorkspaces.archive')).toBeTruthy();
    const keys = screen.getAllByRole('row').map((row) => row.querySelector('.texts-key')?.textContent);
    const expected = Object.keys(en).filter(
      (key) =>
        key.toLowerCase().includes('archive') ||
        en[key as keyof typeof en].toLowerCase().includes('archive') ||
        fa[key as keyof typeof fa].toLowerCase().includes('archive'),
    );
    expect(keys.filter(Boolean)).toEqual(expect.arrayContaining(expected));
    expect(screen.getByText(`${expected.length} of ${total} texts match`)).toBeTruthy();

    fireEvent.change(search, { target: { value: '  zzqx  ' } });
    expect(screen.getByText('No texts match "zzqx"')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: en['texts.clearSearch'] }));
    expect(screen.getByText(`${total} texts · 0 edited`)).toBeTruthy();
  });

  it('lists keys without a dot last, and draws only the rows near the focus', async () => {
    show();
    const rows = () => screen.getAllByRole('row').filter((row) => row.closest('.texts-grid-body'));
    await waitFor(() => expect(rows().length).toBeGreaterThan(2), kWait);
    const first = rows().find((row) => row.tabIndex === 0)!;
    first.focus();
    fireEvent.keyDown(first, { key: 'End' });
    const last = document.activeElement as HTMLElement;
    const key = last.querySelector('.texts-key')?.textContent ?? '';
    expect(key).not.toContain('.');
    expect(key in en).toBe(true);
    expect(last.getAttribute('aria-rowindex')).toBe(document.querySelector('[role="grid"]')?.getAttribute('aria-rowcount'));
    // The one Tab stop moved with the focus.
    expect(rows().filter((row) => row.tabIndex === 0)).toEqual([last]);
    expect(rows().length).toBeLessThan(Object.keys(en).length / 4);
    fireEvent.keyDown(last, { key: 'Home' });
    expect((document.activeElement as HTMLElement).getAttribute('aria-rowindex')).toBe('3');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    const second = document.activeElement as HTMLElement;
    fireEvent.keyDown(second, { key: 'Enter' });
    expect(document.activeElement).toBe(editor('en'));
    expect(document.querySelector('.texts-panel .texts-key')?.textContent).toBe(second.querySelector('.texts-key')?.textContent);
    fireEvent.keyDown(editor('en'), { key: 'Escape' });
    expect(document.activeElement).toBe(second);
  });

  it('opens the needs-attention sheet from a refused mark and from the banner', async () => {
    const id = await storeOverride('en', 'texts.title', 'Wording');
    await adapter.execute(
      "INSERT INTO needs_attention (op_id, quarantined_at, entity_type, entity_id) VALUES ('op-1', 'now', 'text_override', ?)",
      [id],
    );
    const handlers = show();
    await waitFor(() => expect(document.querySelector('.texts-attn')?.textContent).toContain(en['texts.failedRow.title']), kWait);
    fireEvent.click(within(gridRow('texts.title')).getByRole('button', { name: en['texts.failed'] }));
    expect(handlers.onOpenNeedsAttention).toHaveBeenCalledTimes(1);
    // The mark opened no editor.
    expect(document.getElementById('text-editor-en')).toBeNull();
    fireEvent.click(within(document.querySelector('.texts-attn') as HTMLElement).getByRole('button'));
    expect(handlers.onOpenNeedsAttention).toHaveBeenCalledTimes(2);
  });
});

describe('the phone list', () => {
  it('searches after a pause, opens the editor, and backs out in two steps', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const handlers = show({ phone: true });
      await screen.findByText('manageWorkspaces.archive', {}, kWait);
      fireEvent.change(screen.getByRole('searchbox', { name: en['texts.search'] }), { target: { value: 'ARCHIVE' } });
      expect(screen.getByText('texts.title')).toBeTruthy();
      await act(() => vi.advanceTimersByTimeAsync(TEXTS_SEARCH_TIMEOUT_MS));
      expect(screen.queryByText('texts.title')).toBeNull();

      fireEvent.click(screen.getByText('manageWorkspaces.archive'));
      expect(screen.getByRole('heading', { name: en['texts.edit.title'] })).toBeTruthy();
      expect(editor('fa').value).toBe(fa['manageWorkspaces.archive']);
      expect(editor('fa').getAttribute('dir')).toBe('rtl');
      fireEvent.click(screen.getByRole('button', { name: en['texts.title'] }));
      expect(handlers.onBack).not.toHaveBeenCalled();
      fireEvent.click(screen.getByRole('button', { name: en['shell.settings'] }));
      expect(handlers.onBack).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('opens the needs-attention sheet, not the editor, from a refused mark in a row', async () => {
    const id = await storeOverride('fa', 'texts.title', 'نوشته‌ها');
    await adapter.execute(
      "INSERT INTO needs_attention (op_id, quarantined_at, entity_type, entity_id) VALUES ('op-1', 'now', 'text_override', ?)",
      [id],
    );
    const handlers = show({ phone: true, locale: 'fa' });
    const mark = await screen.findByRole('button', { name: fa['texts.failed'] }, kWait);
    expect(mark.getAttribute('data-needs-attention')).toBe('true');
    fireEvent.click(mark);
    expect(handlers.onOpenNeedsAttention).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('heading', { name: 'نوشته‌ها' })).toBeTruthy();
  });

  it('wraps placeholders in isolates on a right-to-left page', async () => {
    show({ phone: true, locale: 'fa' });
    fireEvent.click(await screen.findByText('shell.taskCount.other', {}, kWait));
    const notes = [...document.querySelectorAll('.texts-editor-note')].map((node) => node.textContent);
    expect(notes[0]).toContain(`${fa['texts.mustKeep']}\u2066{N}\u2069`);
  });
});
