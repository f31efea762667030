// The texts screen in the real program, signed in against the test servers: a Persian override
// shows in the interface at once and is queued for the sync server; the screen in both
// languages and both layouts.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { IdentityProvider } from '../../tools/identity-provider/provider';
import type { SyncServer } from '../../tools/sync-server/server';
import { englishTexts as en } from '../../client/i18n/en';
import { persianTexts as fa } from '../../client/i18n/fa';
import {
  pressKey,
  programSession,
  reloadInPersian,
  saveScreenshot,
  selectRows,
  typeText,
  waitFor,
  waitForDatabase,
  waitForEqual,
} from './harness';
import { dirsWithBrowser, signIn, startTestServers } from './signInSupport';

const session = programSession();

let idp: IdentityProvider;
let sync: SyncServer;

beforeAll(async () => {
  ({ idp, sync } = await startTestServers());
});
afterAll(async () => {
  await Promise.all([idp?.close(), sync?.close()]);
});

/** Clicks the first element under `selector` whose text is `text`. */
async function clickText(browser: WebdriverIO.Browser, selector: string, text: string): Promise<void> {
  await waitFor(
    () =>
      browser.execute(
        (s: string, wanted: string) => {
          const found = [...document.querySelectorAll<HTMLElement>(s)].find((node) => node.textContent?.trim() === wanted);
          found?.click();
          // Not undefined: the driver hands that back as null, which would end the wait at once.
          return found !== undefined;
        },
        selector,
        text,
      ),
    `"${text}" under ${selector}`,
  );
}

async function openTexts(browser: WebdriverIO.Browser, texts: typeof en | typeof fa): Promise<void> {
  const narrow = (await browser.execute(() => window.innerWidth)) < 768;
  // The phone reaches settings through the profile menu.
  if (narrow) {
    await (await browser.$('.profile-pill')).click();
    await (await browser.$('.profile-option-settings')).click();
  } else await (await browser.$('.shell-settings')).click();
  await clickText(browser, '.settings-panel-entry', texts['texts.title']);
  await (await browser.$('.texts-search, .texts-grid-search')).waitForExist();
}

async function search(browser: WebdriverIO.Browser, query: string): Promise<void> {
  const box = await browser.$('.texts-search, .texts-grid-search');
  await box.setValue(query);
}

describe('the texts screen', () => {
  it('overrides a Persian text that shows at once, in both languages and layouts', async () => {
    idp.signInAutomatically('alice');
    const program = await session.start({ dirs: dirsWithBrowser(), keyring: true });
    const { browser } = program;
    await signIn(program, idp);
    await browser.setWindowSize(1400, 900);
    await waitFor(async () => ((await browser.execute(() => window.innerWidth)) >= 1200 ? true : undefined), 'a wide page');

    await openTexts(browser, en);
    await saveScreenshot(program, 'texts desktop (en)');

    await reloadInPersian(browser);
    await waitForDatabase(browser);
    await openTexts(browser, fa);
    await search(browser, 'shell.settings');
    await clickText(browser, '.texts-grid-row .texts-key', 'shell.settings');
    // Typed over, as a user replaces a text: every key is an input the editor takes in, where a
    // driver's clear is not and comes back with the editor's next render.
    const persian = await browser.$('#text-editor-fa');
    await persian.click();
    await waitFor(async () => (await persian.isFocused()) || undefined, 'the Persian box to take the focus');
    await browser.execute(() => document.querySelector<HTMLTextAreaElement>('#text-editor-fa')!.select());
    await typeText(browser, 'تنظیمات برنامه');
    expect(await persian.getValue()).toBe('تنظیمات برنامه');
    await clickText(browser, '.texts-panel .btn-primary', fa['texts.save']);
    // The crumb back to settings uses the key just changed.
    await waitFor(
      async () => ((await (await browser.$('.texts-crumb')).getText()) === 'تنظیمات برنامه' ? true : undefined),
      'the override in the interface',
    );
    expect(await selectRows(browser, 'SELECT locale, key, text FROM text_override')).toEqual([
      { locale: 'fa', key: 'shell.settings', text: 'تنظیمات برنامه' },
    ]);
    // The shell's push follows the write: the server receives the operation.
    await waitFor(
      () => (sync.requests.some((r) => r.method === 'POST' && r.path.startsWith('/sync/push')) ? true : undefined),
      'a push to the sync server',
    );
    await saveScreenshot(program, 'texts desktop editor (fa)');

    await browser.setWindowSize(400, 780);
    await waitFor(async () => ((await browser.execute(() => window.innerWidth)) < 768 ? true : undefined), 'a narrow page');
    await (await browser.$('.texts-page')).waitForExist();
    await saveScreenshot(program, 'texts phone list (fa)');
    await clickText(browser, '.texts-row .texts-key', 'shell.settings');
    await (await browser.$('#text-editor-fa')).waitForExist();
    await saveScreenshot(program, 'texts phone editor (fa)');

    await browser.execute(() => {
      localStorage.setItem('qv-settings-boot', 'en');
      location.reload();
    });
    await waitFor(async () => ((await browser.execute(() => document.documentElement.dir)) === 'ltr' ? true : undefined), 'English');
    await waitForDatabase(browser);
    await openTexts(browser, en);
    await saveScreenshot(program, 'texts phone list (en)');
  });
});

/** Where the focus is: its grid row and key, and whether it lies inside the grid's scrolling rows. */
async function focusInGrid(browser: WebdriverIO.Browser) {
  return browser.execute(() => {
    const active = document.activeElement as HTMLElement | null;
    const body = document.querySelector('.texts-grid-body');
    const row = active?.closest<HTMLElement>('.texts-grid-body [role="row"]') ?? null;
    const box = row?.getBoundingClientRect();
    const frame = body?.getBoundingClientRect();
    return {
      id: active?.id ?? '',
      inGrid: row !== null,
      isRow: row !== null && row === active,
      key: row?.querySelector('.texts-key')?.textContent ?? null,
      rowIndex: Number(row?.getAttribute('aria-rowindex') ?? 0),
      shown:
        box !== undefined && frame !== undefined && box.top >= frame.top - 1 && box.bottom <= frame.bottom + 1 && box.bottom <= innerHeight,
    };
  });
}

/** The Tab stops of the texts screen: what Tab can reach, in the page's order. */
function tabStops(browser: WebdriverIO.Browser): Promise<number> {
  return browser.execute(
    () =>
      [
        ...document.querySelectorAll<HTMLElement>(
          '.texts-desk a[href], .texts-desk button, .texts-desk input, .texts-desk textarea, .texts-desk [tabindex]',
        ),
      ].filter((node) => node.tabIndex >= 0 && !(node as HTMLButtonElement).disabled && node.getClientRects().length > 0).length,
  );
}

const gridScroll = (browser: WebdriverIO.Browser) =>
  browser.execute(() => {
    const body = document.querySelector('.texts-grid-body')!;
    return { top: body.scrollTop, bottom: body.scrollHeight - body.clientHeight, drawn: body.querySelectorAll('[data-index]').length };
  });

describe('the desktop texts grid', () => {
  it('is one Tab stop that the arrows, Home, End, Enter and Escape move through, in both languages', async () => {
    idp.signInAutomatically('alice');
    const program = await session.start({ dirs: dirsWithBrowser(), keyring: true });
    const { browser } = program;
    await signIn(program, idp);
    await browser.setWindowSize(1280, 800);
    await waitFor(async () => ((await browser.execute(() => window.innerWidth)) >= 1200 ? true : undefined), 'a wide page');
    // The grid's order: groups by name (keys without a dot last), the dictionary's order inside each.
    const groupOf = (key: string) => (key.includes('.') ? key.slice(0, key.indexOf('.')) : '\uffff');
    const keys = Object.keys(en).sort((a, b) => (groupOf(a) < groupOf(b) ? -1 : groupOf(a) > groupOf(b) ? 1 : 0));

    for (const [language, texts] of [
      ['en', en],
      ['fa', fa],
    ] as const) {
      if (language === 'fa') {
        await reloadInPersian(browser);
        await waitForDatabase(browser);
      }
      await openTexts(browser, texts);
      await (await browser.$('.texts-grid-body [role="row"][tabindex="0"]')).waitForExist();
      await saveScreenshot(program, `texts desktop top (${language})`);
      // The crumb, the search box and the grid: no row of its own each.
      expect(await tabStops(browser)).toBe(3);
      const total = Number(await (await browser.$('.texts-grid')).getAttribute('aria-rowcount'));
      expect(total).toBeGreaterThan(keys.length);

      await (await browser.$('.texts-grid-search')).click();
      await pressKey(browser, 'Tab');
      // The first text, below its group's heading (the column heads are row 1).
      await waitForEqual(async () => (await focusInGrid(browser)).key, keys[0], 'the first text focused');
      expect(await focusInGrid(browser)).toMatchObject({ isRow: true, rowIndex: 3, shown: true });
      await pressKey(browser, 'ArrowDown');
      await waitForEqual(async () => (await focusInGrid(browser)).key, keys[1], 'the second text focused');
      await pressKey(browser, 'ArrowUp');
      await waitForEqual(async () => (await focusInGrid(browser)).key, keys[0], 'the first text again');

      await pressKey(browser, 'End');
      await waitForEqual(async () => (await focusInGrid(browser)).rowIndex, total, 'the last text focused');
      await waitForEqual(async () => (await focusInGrid(browser)).shown, true, 'the last text in view');
      const atEnd = await gridScroll(browser);
      expect(atEnd.top).toBeGreaterThan(0);
      expect(atEnd.bottom - atEnd.top).toBeLessThanOrEqual(1);
      // Only the rows in view and a few around them are drawn, and the focused one.
      expect(atEnd.drawn).toBeLessThan(60);
      expect((await focusInGrid(browser)).isRow).toBe(true);

      await pressKey(browser, 'Home');
      await waitForEqual(async () => (await focusInGrid(browser)).key, keys[0], 'the first text after Home');
      await waitForEqual(async () => (await gridScroll(browser)).top, 0, 'the grid at its top');
      expect((await focusInGrid(browser)).shown).toBe(true);

      await pressKey(browser, 'ArrowDown');
      await waitForEqual(async () => (await focusInGrid(browser)).key, keys[1], 'the second text');
      await pressKey(browser, 'Enter');
      await waitForEqual(async () => (await focusInGrid(browser)).id, 'text-editor-en', "the row's editor focused");
      expect(await (await browser.$('.texts-panel .texts-key')).getText()).toBe(keys[1]);
      await pressKey(browser, 'Escape');
      await waitForEqual(async () => (await focusInGrid(browser)).key, keys[1], 'back on the row');
      expect(await focusInGrid(browser)).toMatchObject({ isRow: true, shown: true });
      // The editor's boxes and buttons join the stops; the grid is still one.
      await pressKey(browser, 'Tab');
      await waitForEqual(async () => (await focusInGrid(browser)).inGrid, false, 'Tab leaves the grid');
    }
  }, 240_000);
});
