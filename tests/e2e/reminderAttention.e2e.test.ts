// Reminders on a desktop without a notification server, in the real program: the host reports
// notifications as denied, the sync indicator asks for attention, the needs-attention sheet shows
// this computer's row with its fix, and once a server is there the fix clears it, in English and
// in Persian.
import { describe, expect, it } from 'vitest';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import { callHost, programSession, saveScreenshot, waitForReminders } from './harness';
import { notificationBus, startNotificationDaemon, stopNotificationDaemon } from './notificationBus';

notificationBus({ daemon: false });
const session = programSession();

type Browser = WebdriverIO.Browser;

const indicator = (browser: Browser, state: string) => browser.$(`button[data-sync-state="${state}"]`);

const cases = [
  { language: 'en', texts: englishTexts },
  { language: 'fa', texts: persianTexts },
] as const;

describe.each(cases)('reminders without a notification server, in $language', ({ language, texts }) => {
  it("need attention, and the sheet's fix clears them once a server is there", async () => {
    await stopNotificationDaemon();
    const program = await session.start({ reminderQuestion: 'keep' });
    const { browser } = program;
    await waitForReminders(browser, 'ask');
    if (language === 'fa') {
      await browser.execute(() => {
        localStorage.setItem('qv-settings-boot', 'fa');
        location.reload();
      });
      await waitForReminders(browser, 'ask');
    }
    expect(await callHost(browser, 'reminders_health')).toEqual({ ok: 'denied' });
    await (await browser.$(`//button[normalize-space()="${texts['reminder.desktop.yes']}"]`)).click();
    await waitForReminders(browser, 'yes');

    // Signed out, yet the denied permission comes first.
    const attention = await indicator(browser, 'needs-attention');
    await attention.waitForExist({ timeout: 30_000 });
    expect(await attention.getAttribute('aria-label')).toBe(texts['syncIndicator.needsAttention.desktop']);
    await attention.click();
    const sheet = await browser.$('.attention-sheet');
    await sheet.waitForDisplayed({ timeout: 10_000 });
    await (await browser.$('.attention-rows .attention-row')).waitForExist({ timeout: 10_000 });
    const titles = await browser.execute(() =>
      [...document.querySelectorAll('.attention-sheet .attention-rows .attention-row-title')].map((title) => title.textContent),
    );
    expect(titles).toEqual([texts['reminder.attention.off']]);
    // Signed out: the sheet also offers the sign-in, above its entries.
    expect(
      await browser.execute(() => document.querySelector('.attention-sheet .attention-signin .attention-row-title')?.textContent),
    ).toBe(texts['syncIndicator.signIn.desktop']);
    expect(await browser.$('.attention-empty').isExisting()).toBe(false);
    const fix = await browser.$(`//*[contains(@class,"attention-row")]//button[normalize-space()="${texts['reminder.attention.fix']}"]`);
    expect(await fix.isDisplayed()).toBe(true);
    await saveScreenshot(program, `needs attention reminders off ${language}`);

    // No settings page to open here; the fix reads the health again all the same.
    await startNotificationDaemon();
    await fix.click();
    await sheet.waitForExist({ reverse: true, timeout: 30_000 });
    await (await indicator(browser, 'sign-in')).waitForExist({ timeout: 30_000 });
    expect(await callHost(browser, 'reminders_health')).toEqual({ ok: 'granted' });
  }, 120_000);
});
