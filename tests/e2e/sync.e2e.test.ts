// The sync indicator and the needs-attention sheet in the real program, in
// English and in Persian. Signed out, nothing is sent; an entry set aside
// here is listed and dismissed.
import { describe, expect, it } from 'vitest';
import { callHost, makeDataDirs, programSession, saveScreenshot, waitFor } from './harness';

const session = programSession();

async function execute(browser: WebdriverIO.Browser, sql: string, params: unknown[] = []): Promise<void> {
  const reply = (await callHost(browser, 'sqlite_execute', { sql, params })) as { err?: string };
  if (reply.err !== undefined) throw new Error(reply.err);
}

async function indicator(browser: WebdriverIO.Browser, state: string) {
  const button = browser.$(`button[data-sync-state="${state}"]`);
  await button.waitForExist({ timeout: 30_000 });
  return button;
}

// The signed-out id of the language setting, the same on every device.
const kLocaleSettingId = '3311dfc7-1bfa-58cc-a6f2-7d53c7486e75';

describe('sync in the real program', () => {
  it('shows where changes stand and lists what sync could not apply, in English and in Persian', async () => {
    const program = await session.start({ dirs: makeDataDirs() });
    const { browser } = program;
    const signIn = await indicator(browser, 'sign-in');
    expect(await signIn.getAttribute('aria-label')).toBe('Sign in to sync');
    await saveScreenshot(program, 'sync indicator signed out');

    await execute(
      browser,
      "INSERT INTO needs_attention (op_id, reason, quarantined_at, kind, entity_type, entity_id, field, seq) VALUES ('pull:7', 'PULL_UNKNOWN_FIELD', ?, 'incoming', 'task', 't', 'colour', 7)",
      [new Date().toISOString()],
    );
    await browser.refresh();
    await (await indicator(browser, 'needs-attention')).click();
    const sheet = await browser.$('section[role="dialog"]');
    await sheet.waitForExist({ timeout: 30_000 });
    expect(await sheet.getText()).toContain("A change from another device couldn't be applied here.");
    await saveScreenshot(program, 'needs-attention sheet in English');

    await execute(browser, "INSERT INTO setting (id, key, value) VALUES (?, 'locale', '\"fa\"')", [kLocaleSettingId]);
    await browser.execute(() => localStorage.setItem('qv-settings-boot', 'fa'));
    await browser.refresh();
    await waitFor(async () => (await browser.execute(() => document.documentElement.dir)) === 'rtl' || undefined, 'a right-to-left page');
    const persian = await indicator(browser, 'needs-attention');
    expect(await persian.getAttribute('aria-label')).toBe('نیازمند رسیدگی');
    await persian.click();
    const persianSheet = await browser.$('section[role="dialog"]');
    await persianSheet.waitForExist({ timeout: 30_000 });
    expect(await persianSheet.getText()).toContain('نیازمند رسیدگی');
    await saveScreenshot(program, 'needs-attention sheet in Persian');

    // Dismissing the last entry closes the sheet, and the indicator goes back to asking for a sign-in.
    await (await browser.$('section[role="dialog"] .attention-rows .attention-row-actions button')).click();
    await (await indicator(browser, 'sign-in')).waitForExist({ timeout: 30_000 });
    await saveScreenshot(program, 'sync indicator signed out in Persian');
  });
});
