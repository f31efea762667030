// Words typed on a full disk, in the real program with its data folder on a small tmpfs that a
// file fills: a note and a meeting left for another item keep what was typed, the list and a
// notice above every screen say so, a close asks first, and once the file is gone the words are
// stored exactly as typed, also with the window closed to the tray.
import { execFileSync } from 'node:child_process';
import { rmSync, statfsSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import {
  callHost,
  mainWindowViewable,
  makeDataDirs,
  programSession,
  removeDataDirs,
  saveScreenshot,
  selectRows,
  startInLanguage,
  typeText,
  waitFor,
  waitForEqual,
  waitForProgramExit,
  type DataDirs,
  type Program,
} from './harness';
import { clickTrayItem, closeToTray, notificationBus, requestClose, trayMenu } from './notificationBus';

// A session bus with a tray host, for the tray's Quit. The tray's case runs first: after an
// earlier program of the file has ended, looking the menu up on the bus waits out a timeout.
notificationBus({ daemon: false });
const session = programSession();
type Texts = Readonly<Record<keyof typeof englishTexts, string>>;

// Mounting needs root, as the test command runs.
const asRoot = process.getuid?.() === 0;

/** The program's data folder on a disk of its own, small enough to fill. */
function smallDisk(): DataDirs {
  const dirs = makeDataDirs();
  execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=96m', 'tmpfs', dirs.XDG_DATA_HOME]);
  return dirs;
}

/** Fills the disk with one file; answers its path. */
function fillDisk(dirs: DataDirs): string {
  const file = join(dirs.XDG_DATA_HOME, 'filler');
  const { bavail, bsize } = statfsSync(dirs.XDG_DATA_HOME);
  execFileSync('fallocate', ['-l', String(bavail * bsize), file]);
  return file;
}

async function endOnSmallDisk(dirs: DataDirs): Promise<void> {
  await session.stop({ keepData: true });
  execFileSync('umount', ['-l', dirs.XDG_DATA_HOME]);
  removeDataDirs(dirs);
}

const navItem = (label: string) => `//button[contains(@class,"shell-nav-item")][normalize-space()="${label}"]`;
const rowWith = (excerpt: string) =>
  `//button[contains(@class,"nl-row")][.//*[contains(@class,"nl-excerpt")][normalize-space()="${excerpt}"]]`;

/** A new note or meeting from the list's menu, with `words` typed into its first paragraph and stored. */
async function newItem(program: Program, texts: Texts, kind: 'meetings.new.note' | 'meetings.new.meeting', words: string) {
  const { browser } = program;
  await (await browser.$(`//button[normalize-space()="${texts['notes.list.new']}"]`)).click();
  await (await browser.$(`//*[@role="menuitem"][normalize-space()="${texts[kind]}"]`)).click();
  const paragraph = await browser.$(kind === 'meetings.new.meeting' ? '.mne-section[data-section="agenda"] .ne-para' : '.ne-para');
  await paragraph.waitForExist({ timeout: 30_000 });
  await paragraph.click();
  await typeText(browser, words);
  await (await browser.$(rowWith(words))).waitForExist({ timeout: 30_000 });
}

/** Opens the item whose first paragraph reads `excerpt` and types `more` at the end of it. */
async function typeMore(program: Program, excerpt: string, selector: string, more: string): Promise<void> {
  const { browser } = program;
  await (await browser.$(rowWith(excerpt))).click();
  await waitFor(
    async () =>
      (await browser.execute((s: string) => document.querySelector<HTMLTextAreaElement>(s)?.value, selector)) === excerpt || undefined,
    'the item open',
  );
  await browser.execute((s: string) => {
    const area = document.querySelector<HTMLTextAreaElement>(s)!;
    area.focus();
    area.setSelectionRange(area.value.length, area.value.length);
  }, selector);
  await typeText(browser, more);
}

const storedTexts = async (program: Program, section: string | null) =>
  (
    await selectRows(
      program.browser,
      `SELECT text FROM note_block WHERE deleted_at IS NULL AND conflict_of IS NULL AND ${section === null ? 'section IS NULL' : 'section = ?'} ORDER BY order_key`,
      section === null ? [] : [section],
    )
  )
    .map((row) => String(row.text))
    .sort();

/** What the user is told: the notice above the screens, and the rows marked as not saved. */
const told = (program: Program) =>
  program.browser.execute(() => ({
    notice: document.querySelector('.shell-unsaved')?.textContent ?? null,
    marked: Array.from(document.querySelectorAll('.nl-row'))
      .filter((row) => row.querySelector('.nl-tag-unsaved') !== null)
      .map((row) => row.querySelector('.nl-excerpt')?.textContent ?? '')
      .sort(),
  }));

async function theQuestion(program: Program, texts: Texts, language: string, ask = () => requestClose(program.display)): Promise<void> {
  const { browser } = program;
  ask();
  const question = await browser.$('.quit-question');
  await question.waitForDisplayed({ timeout: 30_000 });
  expect(await question.getText()).toContain(texts['shell.quit.diskFull']);
  await saveScreenshot(program, `quit question ${language}`);
  await (await browser.$(`//button[normalize-space()="${texts['shell.quit.keepOpen']}"]`)).click();
  await question.waitForExist({ reverse: true, timeout: 30_000 });
  // Kept open: the program runs on with its window on the screen.
  await new Promise((resolve) => setTimeout(resolve, 2500));
  expect(mainWindowViewable(program.display)).toBe(true);
}

describe.skipIf(!asRoot)('words typed on a full disk', () => {
  it('are stored with the window closed to the tray, in Persian', async () => {
    const dirs = smallDisk();
    try {
      const program = await startInLanguage(session, 'fa', dirs);
      const { browser } = program;
      await (await browser.$(navItem(persianTexts['shell.nav.notes']))).click();
      await newItem(program, persianTexts, 'meetings.new.note', 'یادداشت');
      await newItem(program, persianTexts, 'meetings.new.meeting', 'بودجه');
      await newItem(program, persianTexts, 'meetings.new.note', 'دومی');
      const filler = fillDisk(dirs);
      await typeMore(program, 'یادداشت', '.ne-para', ' تازه');
      await (await browser.$('.ne-error')).waitForExist({ timeout: 30_000 });
      await typeMore(program, 'بودجه', '.mne-section[data-section="agenda"] .ne-para', ' و استخدام');
      await (await browser.$('.mne-root .ne-error')).waitForExist({ timeout: 30_000 });
      await (await browser.$(rowWith('دومی'))).click();
      await waitForEqual(
        async () => told(program),
        { notice: persianTexts['shell.unsaved.diskFull'], marked: ['بودجه', 'یادداشت'].sort() },
        'the user told',
      );
      await saveScreenshot(program, 'unsaved edits fa');
      await theQuestion(program, persianTexts, 'fa');

      // With background reminders on, a close only hides the window, and the save goes on.
      expect(
        await callHost(browser, 'reminders_set_enabled', { on: true, labels: { open: 'Open', quit: 'Quit', tooltip: 'Quorvane' } }),
      ).toEqual({ ok: null });
      await closeToTray(program.display);
      // The tray's Quit asks too, with the window brought forward for it.
      const menu = await waitFor(() => trayMenu(), 'the tray menu on the bus');
      await theQuestion(program, persianTexts, 'fa from the tray', () => clickTrayItem(menu, menu.items.get('Quit')));
      await closeToTray(program.display);
      rmSync(filler);
      await waitForEqual(async () => storedTexts(program, null), ['یادداشت تازه', 'دومی'].sort(), 'the words stored in the tray');
      await waitForEqual(async () => storedTexts(program, 'agenda'), ['بودجه و استخدام'], 'the meeting stored in the tray');
      expect(mainWindowViewable(program.display)).toBe(false);
    } finally {
      await endOnSmallDisk(dirs);
    }
  }, 300_000);
  it('are kept through leaving the item and a close that asks first, and stored as typed once there is room', async () => {
    const dirs = smallDisk();
    try {
      const program = await startInLanguage(session, 'en', dirs);
      const { browser } = program;
      await (await browser.$(navItem(englishTexts['shell.nav.notes']))).click();
      await newItem(program, englishTexts, 'meetings.new.note', 'Alpha');
      await newItem(program, englishTexts, 'meetings.new.meeting', 'Budget');
      await newItem(program, englishTexts, 'meetings.new.note', 'Beta');
      const filler = fillDisk(dirs);

      await typeMore(program, 'Alpha', '.ne-para', ' and more');
      await (
        await browser.$(`//*[@role="alert"][normalize-space()="${englishTexts['notes.saveError.diskFull']}"]`)
      ).waitForExist({
        timeout: 30_000,
      });
      await typeMore(program, 'Budget', '.mne-section[data-section="agenda"] .ne-para', ' and hiring');
      await (await browser.$('.mne-root .ne-error')).waitForExist({ timeout: 30_000 });
      // Left for another item: both are named, and the notice stays above every screen.
      await (await browser.$(rowWith('Beta'))).click();
      await waitForEqual(
        async () => told(program),
        { notice: englishTexts['shell.unsaved.diskFull'], marked: ['Alpha', 'Budget'] },
        'the user told',
      );
      await saveScreenshot(program, 'unsaved edits en');
      await (await browser.$(navItem(englishTexts['shell.nav.tasks']))).click();
      await waitForEqual(async () => (await told(program)).notice, englishTexts['shell.unsaved.diskFull'], 'the notice on another screen');
      await (await browser.$(navItem(englishTexts['shell.nav.notes']))).click();
      // Opened again while it waits: what was typed.
      await (await browser.$(rowWith('Alpha'))).click();
      await waitForEqual(
        () => browser.execute(() => document.querySelector<HTMLTextAreaElement>('.ne-para')?.value),
        'Alpha and more',
        'the typed words shown',
      );
      await (await browser.$(rowWith('Beta'))).click();

      await theQuestion(program, englishTexts, 'en');

      rmSync(filler);
      await waitForEqual(async () => told(program), { notice: null, marked: [] }, 'every edit saved');
      expect(await storedTexts(program, null)).toEqual(['Alpha and more', 'Beta']);
      expect(await storedTexts(program, 'agenda')).toEqual(['Budget and hiring']);
      // Nothing waits: a close ends the program without asking.
      requestClose(program.display);
      await waitForProgramExit(dirs);
    } finally {
      await endOnSmallDisk(dirs);
    }
  }, 300_000);
});
