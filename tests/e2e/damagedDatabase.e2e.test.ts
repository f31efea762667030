// A database file the program cannot use is named on screen with what is wrong with it, in
// English and in Persian; the file's bytes never change, also across the retry.
import { copyFileSync, mkdirSync, readFileSync, truncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { SqliteCommandAdapter } from '../../client/data/adapter';
import { runMigrations } from '../../client/data/migrations';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import { BridgeHost } from '../../client/test-support/bridge';
import { makeDataDirs, programSession, saveScreenshot, waitFor } from './harness';

const session = programSession();

/** A database migrated by this version, with `change` run on it before it is closed. */
async function migratedDatabase(change?: string): Promise<string> {
  const host = new BridgeHost();
  const adapter = new SqliteCommandAdapter((command, args) => host.call(command, args));
  await runMigrations(adapter);
  if (change) await adapter.execute(change);
  await host.close({ keepData: true });
  return join(host.dataDir, 'quorvane.sqlite');
}

const cases = [
  {
    name: 'a file that is not a database',
    language: 'en',
    make: async (file: string) => writeFileSync(file, 'these are my notes, not a database\n'.repeat(200)),
    reason: englishTexts['database.error.reason.notADatabase'],
    repair: true,
  },
  {
    name: 'a file that is not a database',
    language: 'fa',
    make: async (file: string) => writeFileSync(file, 'these are my notes, not a database\n'.repeat(200)),
    reason: persianTexts['database.error.reason.notADatabase'],
  },
  {
    name: 'a truncated database',
    language: 'en',
    make: async (file: string) => {
      copyFileSync(await migratedDatabase(), file);
      truncateSync(file, 6000);
    },
    reason: englishTexts['database.error.reason.damaged'],
  },
  {
    name: 'a database a newer version migrated',
    language: 'fa',
    make: async (file: string) =>
      copyFileSync(await migratedDatabase("INSERT INTO _migrations (id, applied_at) VALUES (999, '2027-01-01T00:00:00.000Z')"), file),
    reason: persianTexts['database.error.reason.newerVersion'],
  },
] as const;

describe.each(cases)('$name ($language)', (damaged) => {
  const { name, language, make, reason } = damaged;
  it('is named with its path and reason, left as it was, and read again on retry', async () => {
    const dirs = makeDataDirs();
    const folder = join(dirs.XDG_DATA_HOME, 'com.quorvane.desktop');
    mkdirSync(folder, { recursive: true, mode: 0o700 });
    const file = join(folder, 'quorvane.sqlite');
    await make(file);
    const before = readFileSync(file);

    const program = await session.start({ dirs });
    const { browser } = program;
    const view = await browser.$('.database-error');
    await view.waitForExist({ timeout: 30_000 });
    if (language === 'fa') {
      await browser.execute(() => localStorage.setItem('qv-settings-boot', 'fa'));
      await browser.refresh();
      await (await browser.$('.database-error')).waitForExist({ timeout: 30_000 });
      expect(await browser.execute(() => document.documentElement.dir)).toBe('rtl');
    }
    const texts = language === 'fa' ? persianTexts : englishTexts;
    const path = await browser.$('.database-error-path');
    await path.waitForExist({ timeout: 30_000 });
    expect(await path.getText()).toBe(file);
    expect(await (await browser.$('.database-error-reason')).getText()).toBe(reason);
    await saveScreenshot(program, `damaged database ${name} ${language}`);

    // Nothing else is offered while the file cannot be used: no sections, no projects, no new task,
    // no settings; the retry is the one (primary) action.
    const retry = await browser.$(`//button[normalize-space()="${texts['database.error.retry']}"]`);
    expect(await retry.getAttribute('class')).toContain('btn-primary');
    const offered = await browser.execute(() =>
      ['.shell-nav-item', '.shell-create', '.shell-project', '.shell-projects-heading', '.shell-settings', '.shell-profile'].filter(
        (selector) => document.querySelector(selector) !== null,
      ),
    );
    expect(offered).toEqual([]);

    // The retry runs the whole chain again against the same file.
    await retry.click();
    await waitFor(async () => (await browser.$('.database-error-reason').isExisting()) || undefined, 'the view after the retry');
    expect(await (await browser.$('.database-error-reason')).getText()).toBe(reason);
    expect(await browser.$('#app-ready').getAttribute('data-database')).toBe('starting');
    expect(readFileSync(file).equals(before)).toBe(true);

    if ('repair' in damaged) {
      // The user puts a sound copy in its place (same file, rewritten): the retry opens it.
      writeFileSync(file, readFileSync(await migratedDatabase()));
      await retry.click();
      await waitFor(
        async () => (await browser.$('#app-ready').getAttribute('data-database')) === 'ready' || undefined,
        'the repaired database',
      );
      expect(await browser.$('.database-error').isExisting()).toBe(false);
    }
    await session.stop({ keepData: true });
    if (!('repair' in damaged)) expect(readFileSync(file).equals(before)).toBe(true);
  });
});
