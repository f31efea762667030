// The page's start-up in the real program: database, seed, shell, language.
import { describe, expect, it } from 'vitest';
import { callHost, makeDataDirs, programSession, saveScreenshot, waitFor } from './harness';

const session = programSession();

async function select(browser: WebdriverIO.Browser, sql: string): Promise<Record<string, unknown>[]> {
  const reply = (await callHost(browser, 'sqlite_select', { sql, params: [] })) as {
    ok?: Record<string, unknown>[];
    err?: string;
  };
  if (reply.err !== undefined) throw new Error(reply.err);
  return reply.ok ?? [];
}

async function waitForDatabase(browser: WebdriverIO.Browser): Promise<void> {
  await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 30_000 });
}

async function waitForTodayPane(browser: WebdriverIO.Browser): Promise<void> {
  await (await browser.$('.today-pane')).waitForExist({ timeout: 30_000 });
}

async function openSettings(browser: WebdriverIO.Browser): Promise<void> {
  await (await browser.$('.shell-settings')).click();
  await (await browser.$('.settings-panel')).waitForExist({ timeout: 30_000 });
}

async function chooseLanguage(browser: WebdriverIO.Browser, optionText: string): Promise<void> {
  await (await browser.$('.language-switcher .ui-select-button')).click();
  const option = await browser.$(`//*[@role="option"][normalize-space()="${optionText}"]`);
  await option.waitForExist({ timeout: 30_000 });
  await option.click();
}

describe('the shell in the real program', () => {
  it('creates the database with every migration and seeds Work and Home once, across restarts', async () => {
    const dirs = makeDataDirs();
    let program = await session.start({ dirs });
    const { browser } = program;
    await waitForDatabase(browser);
    await waitForTodayPane(browser);

    const migrations = await select(browser, 'SELECT COUNT(*) AS n, MIN(id) AS first, MAX(id) AS last FROM _migrations');
    expect(migrations).toEqual([{ n: 27, first: 1, last: 27 }]);
    const seeded = await select(browser, 'SELECT name, seed_key, color FROM workspace ORDER BY seed_key DESC');
    expect(seeded).toEqual([
      { name: 'Work', seed_key: 'work', color: '#4F46A5' },
      { name: 'Home', seed_key: 'home', color: '#0B7A63' },
    ]);

    // The shell: its navigation, the Today pane on its first view, and the workspaces in the manager.
    expect(await (await browser.$('nav.shell-nav')).isDisplayed()).toBe(true);
    expect(await (await browser.$('.shell-title')).getText()).toBe('Today');
    expect(['night-review', 'desktop-briefing']).toContain(await (await browser.$('.today-pane')).getAttribute('data-today-view'));
    await openSettings(browser);
    const names = await browser.execute(() =>
      [...document.querySelectorAll<HTMLInputElement>('.workspace-manager-row input')].map((box) => box.value),
    );
    expect(names).toEqual(['Work', 'Home']);
    await saveScreenshot(program, 'first start with the settings panel');
    // Closing the panel gives the focus back to the button that opened it.
    await (await browser.$('.settings-panel-close')).click();
    await (await browser.$('.settings-panel')).waitForExist({ reverse: true, timeout: 30_000 });
    expect(await browser.execute(() => document.activeElement?.classList.contains('shell-settings'))).toBe(true);

    await session.stop({ keepData: true });
    program = await session.start({ dirs });
    await waitForDatabase(program.browser);
    expect(await select(program.browser, 'SELECT COUNT(*) AS n FROM workspace')).toEqual([{ n: 2 }]);
    expect(await select(program.browser, 'SELECT COUNT(*) AS n FROM _migrations')).toEqual([{ n: 27 }]);
  });

  it('switches to Persian: saved, reloaded right-to-left in Persian with the Persian calendar, and kept over a restart', async () => {
    const dirs = makeDataDirs();
    let program = await session.start({ dirs });
    let { browser } = program;
    await waitForDatabase(browser);
    await openSettings(browser);
    await chooseLanguage(browser, 'فارسی');
    const restart = await browser.$('//*[@role="dialog"]//button[normalize-space()="Restart now"]');
    await restart.waitForExist({ timeout: 30_000 });
    await restart.click();

    // The reload starts the page again in Persian.
    await waitFor(async () => (await browser.execute(() => document.documentElement.dir)) === 'rtl' || undefined, 'a right-to-left page');
    await waitForDatabase(browser);
    await waitForTodayPane(browser);
    expect(await browser.execute(() => document.documentElement.lang)).toBe('fa');
    expect(await browser.execute(() => localStorage.getItem('qv-settings-boot'))).toBe('fa');
    expect(await select(browser, "SELECT key, value FROM setting WHERE key = 'locale'")).toEqual([{ key: 'locale', value: '"fa"' }]);

    expect(await (await browser.$('.shell-title')).getText()).toBe('امروز');
    expect(await (await browser.$('.shell-settings')).getText()).toBe('تنظیمات');
    // The sidebar stands on the right in a right-to-left page.
    const sidebar = await browser.execute(() => {
      const nav = document.querySelector('.shell-nav')?.getBoundingClientRect();
      const main = document.querySelector('.shell-main')?.getBoundingClientRect();
      return nav && main ? { navLeft: nav.left, mainLeft: main.left } : null;
    });
    expect(sidebar).not.toBeNull();
    expect(sidebar!.navLeft).toBeGreaterThan(sidebar!.mainLeft);

    // Today's title is a day of the Persian calendar, in Latin digits.
    const subtitle = await (await browser.$('.shell-count')).getText();
    const persianMonths = ['فروردین', 'اردیبهشت', 'خرداد', 'تیر', 'مرداد', 'شهریور', 'مهر', 'آبان', 'آذر', 'دی', 'بهمن', 'اسفند'];
    expect(persianMonths.some((month) => subtitle.includes(month))).toBe(true);
    expect(subtitle).toMatch(/\d/);
    expect(subtitle).not.toMatch(/[۰-۹]/);
    const expectedDay = await browser.execute(() =>
      new Intl.DateTimeFormat('fa-u-nu-latn', { calendar: 'persian', day: 'numeric' }).format(new Date()),
    );
    expect(subtitle).toContain(expectedDay);
    await saveScreenshot(program, 'persian after the language switch');

    await session.stop({ keepData: true });
    program = await session.start({ dirs });
    browser = program.browser;
    await waitForDatabase(browser);
    expect(await browser.execute(() => document.documentElement.dir)).toBe('rtl');
    expect(await (await browser.$('.shell-title')).getText()).toBe('امروز');
  });

  it('declining the switch keeps the page in English and saves nothing', async () => {
    const { browser } = await session.start();
    await waitForDatabase(browser);
    await openSettings(browser);
    await chooseLanguage(browser, 'فارسی');
    const notNow = await browser.$('//*[@role="dialog"]//button[normalize-space()="Not now"]');
    await notNow.waitForExist({ timeout: 30_000 });
    await notNow.click();
    await (await browser.$('.language-switcher-confirm')).waitForExist({ reverse: true, timeout: 30_000 });
    expect(await browser.execute(() => document.documentElement.dir)).toBe('ltr');
    expect(await select(browser, "SELECT COUNT(*) AS n FROM setting WHERE key = 'locale'")).toEqual([{ n: 0 }]);
  });
});
