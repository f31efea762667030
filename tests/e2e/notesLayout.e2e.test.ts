// The notes screen in a desktop window 800 px wide, in English and in Persian: an open note
// or meeting takes the whole screen, the list folded away behind Back, and the note's project
// picker and the meeting's date boxes stay inside the editor pane; the sidebar's Notes brings the
// list back. Then at phone width, signed out: the sync slot's words and Today's review.
import { describe, expect, it } from 'vitest';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import { programSession, saveScreenshot, startInLanguage, waitFor } from './harness';

const session = programSession();

const navItem = (label: string) => `//button[contains(@class,"shell-nav-item")][normalize-space()="${label}"]`;

interface Box {
  left: number;
  right: number;
  width: number;
}

/** The boxes on screen of the list pane, the editor pane and every element matching `inside`. */
async function boxes(browser: WebdriverIO.Browser, inside: string): Promise<{ list: Box | null; editor: Box; screen: Box; parts: Box[] }> {
  return browser.execute((selector: string) => {
    const box = (element: Element): Box => {
      const rect = element.getBoundingClientRect();
      return { left: rect.left, right: rect.right, width: rect.width };
    };
    const list = document.querySelector<HTMLElement>('.notes-screen .nl-pane')!;
    return {
      list: list.offsetParent === null ? null : box(list),
      editor: box(document.querySelector('.notes-screen .notes-editor-pane')!),
      screen: box(document.querySelector('.notes-screen')!),
      parts: Array.from(document.querySelectorAll(selector), box),
    };
  }, inside);
}

function expectInside(parts: Box[], pane: Box, what: string): void {
  expect(parts.length, what).toBeGreaterThan(0);
  for (const part of parts) {
    expect(part.left, `${what}: start edge`).toBeGreaterThanOrEqual(pane.left - 0.5);
    expect(part.right, `${what}: end edge`).toBeLessThanOrEqual(pane.right + 0.5);
  }
}

describe.each([
  { language: 'en', texts: englishTexts },
  { language: 'fa', texts: persianTexts },
] as const)('the notes screen 800 px wide in $language', ({ language, texts }) => {
  it('folds the list away and keeps the pickers inside the editor', async () => {
    const program = await startInLanguage(session, language);
    const { browser } = program;
    await browser.setWindowSize(800, 800);
    await waitFor(async () => (await browser.execute(() => window.innerWidth === 800)) || undefined, 'an 800 px page');
    await (await browser.$(navItem(texts['shell.nav.notes']))).click();

    for (const [kind, parts, shot] of [
      [texts['meetings.new.note'], '.project-picker, .project-picker .ui-combo-group', 'note'],
      [texts['meetings.new.meeting'], '.mh-time, .mh-time .ui-date-group', 'meeting'],
    ] as const) {
      await (await browser.$(`//button[normalize-space()="${texts['notes.list.new']}"]`)).click();
      await (await browser.$(`//*[@role="menuitem"][normalize-space()="${kind}"]`)).click();
      await (await browser.$(parts.split(',')[0]!)).waitForExist({ timeout: 30_000 });
      const found = await boxes(browser, parts);
      expect(found.list, `the list pane beside a ${shot}`).toBeNull();
      expect(found.editor.width, `the ${shot}'s pane`).toBeGreaterThan(found.screen.width - 4);
      expectInside(found.parts, found.editor, `the ${shot}'s boxes`);
      await saveScreenshot(program, `notes 800 px ${shot} ${language}`);
      // Back brings the list again, at the inline start: the right in Persian.
      await (await browser.$('//div[contains(@class,"notes-back-bar")]//button')).click();
      const listed = await boxes(browser, '.nl-pane');
      expect(listed.list, `the list after a ${shot}`).not.toBeNull();
      if (language === 'fa') expect(listed.list!.right).toBeGreaterThan(listed.screen.right - 4);
      else expect(listed.list!.left).toBeLessThan(listed.screen.left + 4);
    }

    // With a note open, the sidebar's Notes (already the current item) brings the list back too.
    await (await browser.$(`//button[normalize-space()="${texts['notes.list.new']}"]`)).click();
    await (await browser.$(`//*[@role="menuitem"][normalize-space()="${texts['meetings.new.note']}"]`)).click();
    await waitFor(async () => ((await boxes(browser, '.nl-pane')).list === null ? true : undefined), 'the list folded away');
    await (await browser.$(navItem(texts['shell.nav.notes']))).click();
    await waitFor(async () => ((await boxes(browser, '.nl-pane')).list !== null ? true : undefined), 'the list back from the sidebar');
    await saveScreenshot(program, `notes 800 px list from the sidebar ${language}`);

    // On a phone, signed out, the sync slot is the only way to sign in: it shows its words.
    await browser.setWindowSize(400, 780);
    await waitFor(async () => (await browser.execute(() => window.innerWidth < 768)) || undefined, 'a phone-wide page');
    await (await browser.$(navItem(texts['shell.nav.today']))).click();
    const slot = await waitFor(
      () =>
        browser.execute(() => {
          const label = document.querySelector('.sync-indicator[data-sync-state="sign-in"] .sync-indicator-label');
          if (!(label instanceof HTMLElement)) return null;
          const rect = label.getBoundingClientRect();
          return { text: label.textContent, width: rect.width, height: rect.height, right: rect.right, left: rect.left };
        }),
      'the signed-out sync slot',
    );
    expect(slot.text).toBe(texts['syncIndicator.signIn.phone']);
    expect(slot.width).toBeGreaterThan(20);
    expect(slot.height).toBeGreaterThan(10);
    expect(slot.left).toBeGreaterThanOrEqual(0);
    expect(slot.right).toBeLessThanOrEqual(400);
    await saveScreenshot(program, `phone today signed out ${language}`);

    // Before the morning time Today reviews the day before: with nothing left of it, it says so of
    // that day, and its close button is drawn as a button at the column's start.
    const early = await browser.execute(() => {
      const now = new Date();
      return new Date(now.getFullYear(), now.getMonth(), now.getDate(), 5, 0).toISOString();
    });
    await browser.execute((iso: string) => location.assign(`/?clock=${encodeURIComponent(iso)}`), early);
    await waitFor(async () => (await browser.execute(() => location.search)).includes('clock') || undefined, 'the page with its clock');
    await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 30_000 });
    const close = await browser.$('.night-review-close');
    await close.waitForExist({ timeout: 30_000 });
    const review = await browser.execute(() => {
      const button = document.querySelector('.night-review-close')!;
      const heading = document.querySelector('.night-review-heading')!;
      const edges = (element: Element) => {
        const rect = element.getBoundingClientRect();
        return { left: rect.left, right: rect.right };
      };
      return {
        text: button.previousElementSibling?.textContent ?? '',
        label: button.textContent,
        border: getComputedStyle(button).borderTopWidth,
        button: edges(button),
        heading: edges(heading),
        rtl: document.documentElement.dir === 'rtl',
      };
    });
    expect(review.rtl).toBe(language === 'fa');
    expect(review.text).toBe(texts['briefing.review.nothingLeftThatDay']);
    expect(review.label).toBe(texts['briefing.review.close']);
    expect(review.border).not.toBe('0px');
    if (review.rtl) expect(Math.abs(review.button.right - review.heading.right)).toBeLessThan(1);
    else expect(Math.abs(review.button.left - review.heading.left)).toBeLessThan(1);
    // As wide as its words, not the column.
    expect(review.button.right - review.button.left).toBeLessThan(review.heading.right - review.heading.left);
    await saveScreenshot(program, `phone review of the day before ${language}`);
  });
});
