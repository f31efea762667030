// The texts screen in the real program, signed in against the test servers: a Persian override
// shows in the interface at once and is queued for the sync server; the screen in both
// languages and both layouts.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { IdentityProvider } from '../../tools/identity-provider/provider';
import type { SyncServer } from '../../tools/sync-server/server';
import { englishTexts as en } from '../../client/i18n/en';
import { persianTexts as fa } from '../../client/i18n/fa';
import { programSession, reloadInPersian, saveScreenshot, selectRows, waitFor, waitForDatabase } from './harness';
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
          return found ? true : undefined;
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
    const persian = await browser.$('#text-editor-fa');
    await persian.clearValue();
    await persian.setValue('تنظیمات برنامه');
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
