// The reminder probe in the real program: held open from the version footer, a run of one lead
// time through the web view's notification answer, a reload at its path, and back to the tasks, in
// English and in Persian.
import { describe, expect, it } from 'vitest';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import { programSession, reloadInPersian, saveScreenshot, waitFor, waitForDatabase, type Program } from './harness';

const session = programSession();

type Browser = WebdriverIO.Browser;
type Texts = Readonly<Record<keyof typeof englishTexts, string>>;

const button = (text: string) => `//button[normalize-space()="${text}"]`;

async function openTasks(browser: Browser, texts: Texts): Promise<void> {
  await (await browser.$(`//button[contains(@class,"shell-nav-item")][normalize-space()="${texts['shell.nav.tasks']}"]`)).click();
  await (await browser.$('.shell-footer')).waitForDisplayed({ timeout: 30_000 });
}

/** Holds a real pointer on the version footer past its 600 ms. */
async function holdFooter(browser: Browser): Promise<void> {
  const footer = await browser.$('.shell-footer');
  const at = await footer.getLocation();
  const size = await footer.getSize();
  const x = Math.round(at.x + size.width / 2);
  const y = Math.round(at.y + size.height / 2);
  await browser
    .action('pointer', { parameters: { pointerType: 'mouse' } })
    .move({ x, y })
    .down({ button: 0 })
    .pause(900)
    .up({ button: 0 })
    .perform();
  await browser.releaseActions().catch(() => undefined);
}

async function probeLog(browser: Browser): Promise<{ tone: string; text: string }[]> {
  return browser.execute(() =>
    Array.from(document.querySelectorAll('.reminder-probe-log li'), (li) => ({
      tone: li.getAttribute('data-tone') ?? '',
      text: li.textContent ?? '',
    })),
  );
}

/** Holds the footer open, runs the 60 s lead and answers the log of the run. */
async function runProbe(program: Program, texts: Texts, language: string): Promise<{ tone: string; text: string }[]> {
  const { browser } = program;
  await openTasks(browser, texts);
  await holdFooter(browser);
  await (await browser.$(`//h1[normalize-space()="${texts['probe.title']}"]`)).waitForDisplayed({ timeout: 30_000 });
  expect(await browser.execute(() => location.pathname)).toBe('/__reminder-spike');
  expect(await (await browser.$('nav.shell-nav')).isExisting()).toBe(false);

  await (await browser.$(button(texts['probe.lead.60s']))).click();
  const log = await waitFor(async () => {
    const lines = await probeLog(browser);
    return lines.at(-1)?.tone === 'error' ? lines : undefined;
  }, 'the run to end');
  await saveScreenshot(program, `reminder probe run (${language})`);
  return log;
}

async function goBack(browser: Browser, texts: Texts): Promise<void> {
  await (await browser.$(button(texts['probe.back']))).click();
  await (await browser.$('nav.shell-nav')).waitForDisplayed({ timeout: 30_000 });
  await (await browser.$('.shell-footer')).waitForDisplayed({ timeout: 30_000 });
  expect(await browser.execute(() => location.pathname)).toBe('/');
}

describe('the reminder probe', () => {
  it('opens from the held footer, logs a run to its error line, and goes back, in English and in Persian', async () => {
    const program = await session.start();
    const { browser } = program;
    await waitForDatabase(browser);

    // The web view refuses the notification permission, so the run stops before any alarm.
    expect(await runProbe(program, englishTexts, 'en')).toEqual([
      { tone: 'info', text: 'Notification display permission is "prompt" — requesting...' },
      { tone: 'info', text: 'Display permission after request: denied' },
      { tone: 'error', text: englishTexts['probe.log.displayDenied'] },
    ]);
    await goBack(browser, englishTexts);

    await reloadInPersian(browser);
    await waitForDatabase(browser);
    expect((await runProbe(program, persianTexts, 'fa')).slice(-2)).toEqual([
      { tone: 'info', text: 'اجازه نمایش پس از درخواست: denied' },
      { tone: 'error', text: persianTexts['probe.log.displayDenied'] },
    ]);
    // The host answers the probe's path with the page, and the page opens the probe again.
    await browser.execute(() => location.reload());
    await (await browser.$(`//h1[normalize-space()="${persianTexts['probe.title']}"]`)).waitForDisplayed({ timeout: 30_000 });
    await waitForDatabase(browser);
    expect(await browser.execute(() => document.documentElement.dir)).toBe('rtl');
    await goBack(browser, persianTexts);
  });
});
