// The notes screen in a desktop window 800 px wide, in English and in Persian: the list
// pane keeps its 320 px, and the note's project picker and the meeting's date boxes stay
// inside the editor pane beside it.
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
async function boxes(browser: WebdriverIO.Browser, inside: string): Promise<{ list: Box; editor: Box; parts: Box[] }> {
  return browser.execute((selector: string) => {
    const box = (element: Element): Box => {
      const rect = element.getBoundingClientRect();
      return { left: rect.left, right: rect.right, width: rect.width };
    };
    return {
      list: box(document.querySelector('.notes-screen .nl-pane')!),
      editor: box(document.querySelector('.notes-screen .notes-editor-pane')!),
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
  it('keeps the list at 320 px and the pickers inside the editor', async () => {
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
      expect(Math.round(found.list.width), `the list pane beside a ${shot}`).toBe(320);
      expectInside(found.parts, found.editor, `the ${shot}'s boxes`);
      // Right to left, the list stands at the right.
      if (language === 'fa') expect(found.list.left).toBeGreaterThan(found.editor.left);
      else expect(found.list.left).toBeLessThan(found.editor.left);
      await saveScreenshot(program, `notes 800 px ${shot} ${language}`);
    }
  });
});
