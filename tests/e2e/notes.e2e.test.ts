// Notes in the real program, in English and in Persian: a note of several paragraphs written
// with Enter, Backspace and a pasted text, kept exactly over a restart; two versions of one
// paragraph compared word by word and one of them kept; the note linked to a task and shown
// in the task editor; a note of 2,000 paragraphs drawn only in view, its last paragraph reached
// and typed into; a note typed right before the window closes is there at the next start.
import { describe, expect, it } from 'vitest';
import { keyBetween } from '../../client/data/orderKey';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import {
  callHost,
  makeDataDirs,
  pressKeyThatLands,
  programSession,
  saveScreenshot,
  selectRows,
  startInLanguage,
  typeInto,
  typeText,
  waitFor,
  waitForEqual,
  waitForProgramExit,
  type Program,
} from './harness';
import { requestClose } from './notificationBus';

const session = programSession();

const select = selectRows;
const startIn = (language: 'en' | 'fa', dirs = makeDataDirs()): Promise<Program> => startInLanguage(session, language, dirs);

const navItem = (label: string) => `//button[contains(@class,"shell-nav-item")][normalize-space()="${label}"]`;
const byText = (text: string) => `//*[normalize-space()="${text}"]`;

async function paragraphs(browser: WebdriverIO.Browser): Promise<string[]> {
  return browser.execute(() => Array.from(document.querySelectorAll<HTMLTextAreaElement>('.ne-para'), (area) => area.value));
}

/** Puts the caret into paragraph `index` at `at` (the end when not given). */
async function caretAt(browser: WebdriverIO.Browser, index: number, at?: number): Promise<void> {
  await browser.execute(
    (i: number, position: number | null) => {
      const area = document.querySelectorAll<HTMLTextAreaElement>('.ne-para')[i]!;
      area.focus();
      const caret = position ?? area.value.length;
      area.setSelectionRange(caret, caret);
    },
    index,
    at ?? null,
  );
}

async function storedBody(browser: WebdriverIO.Browser): Promise<string[]> {
  const rows = await select(
    browser,
    "SELECT text, order_key FROM note_block WHERE deleted_at IS NULL AND conflict_of IS NULL AND kind = 'text'",
  );
  return rows.sort((x, y) => (String(x.order_key) < String(y.order_key) ? -1 : 1)).map((row) => String(row.text));
}

/** What a user sees of the note's paragraphs: how many are drawn, and the focused one's place. */
function paragraphView(browser: WebdriverIO.Browser) {
  return browser.execute(() => {
    const pane = document.querySelector('.notes-editor-pane')!.getBoundingClientRect();
    const focused = document.activeElement as HTMLTextAreaElement | null;
    const box = focused?.classList.contains('ne-para') ? focused.getBoundingClientRect() : null;
    return {
      drawn: document.querySelectorAll('.ne-para').length,
      focused: box === null ? null : focused!.value,
      caret: box === null ? null : focused!.selectionStart,
      inView: box !== null && box.top >= pane.top - 1 && box.bottom <= pane.bottom + 1,
      // The caret's line (the first of the paragraph): its padding and one line of text.
      caretInView: box !== null && box.top >= pane.top - 1 && box.top + 30 <= pane.bottom + 1,
      place: box === null ? null : [box.top, box.bottom, pane.top, pane.bottom],
      scrolled: document.querySelector('.notes-editor-pane')!.scrollTop,
    };
  });
}

/** Waits until the focused paragraph's caret line is in view; a timeout tells where it was. */
async function caretInView(browser: WebdriverIO.Browser, what: string): Promise<void> {
  await waitFor(async () => ((await paragraphView(browser)).caretInView ? true : undefined), what).catch(async (error: unknown) => {
    throw new Error(`${String(error)}: ${JSON.stringify(await paragraphView(browser))}`);
  });
}

/**
 * A note of 2,000 paragraphs, stored as a pull would leave it: it opens with only a screenful of
 * paragraphs drawn, scrolling reaches its last paragraph, and a word typed there is stored.
 */
async function longNote(
  program: Program,
  texts: Readonly<Record<keyof typeof englishTexts, string>>,
  language: string,
  words: string,
): Promise<void> {
  const { browser } = program;
  const [{ workspace_id: workspace } = {}] = await select(browser, 'SELECT workspace_id FROM note LIMIT 1');
  const noteId = '0190bbbb-0000-7000-8000-000000000001';
  const title = `${words} 2000`;
  const line = (k: number) => `${words} ${k + 1}`;
  const statements = [{ sql: 'INSERT INTO note (id, workspace_id, title) VALUES (?, ?, ?)', params: [noteId, workspace, title] }];
  let key: string | null = null;
  for (let k = 0; k < 2_000; k += 1) {
    key = keyBetween(key, null);
    statements.push({
      sql: "INSERT INTO note_block (id, workspace_id, note_id, kind, text, order_key) VALUES (?, ?, ?, 'text', ?, ?)",
      params: [`0190bbbb-0000-7000-8000-${String(k).padStart(12, '0')}`, workspace, noteId, line(k), key],
    });
  }
  await callHost(browser, 'write_atomic', { statements });
  await (await browser.$(navItem(texts['shell.nav.tasks']))).click();
  await (await browser.$(navItem(texts['shell.nav.notes']))).click();
  await (await browser.$(`//button[contains(@class,"nl-row")]${byText(title)}`)).click();
  await waitFor(async () => (await paragraphs(browser))[0] === line(0) || undefined, 'the long note open');
  expect((await paragraphView(browser)).drawn).toBeLessThan(100);
  await saveScreenshot(program, `long note ${language}`, { fromTop: true });

  // Scrolled to the bottom (the estimates below give way to measures as it goes), the last
  // paragraph is drawn inside the pane.
  const last = line(1_999);
  await waitFor(
    async () =>
      (await browser.execute((text: string) => {
        const pane = document.querySelector('.notes-editor-pane')!;
        pane.scrollTop = pane.scrollHeight;
        const area = Array.from(document.querySelectorAll<HTMLTextAreaElement>('.ne-para')).find((box) => box.value === text);
        const bottom = pane.getBoundingClientRect().bottom;
        return (
          area !== undefined && area.getBoundingClientRect().bottom <= bottom && pane.scrollTop + pane.clientHeight >= pane.scrollHeight - 1
        );
      }, last)) || undefined,
    'the last paragraph scrolled into view',
  );
  expect((await paragraphView(browser)).drawn).toBeLessThan(100);
  await saveScreenshot(program, `long note end ${language}`);

  // Clicked as a user does (the last drawn text area is the last paragraph) and typed into at
  // its end: the caret stays there, in view, and the word is stored.
  await (await browser.$('(//textarea[contains(@class,"ne-para")])[last()]')).click();
  expect((await paragraphView(browser)).focused).toBe(last);
  await caretAtText(browser, last);
  await typeText(browser, ' ok');
  await waitForEqual(
    async () => (await select(browser, 'SELECT text FROM note_block WHERE id = ?', ['0190bbbb-0000-7000-8000-000000001999']))[0]?.text,
    `${last} ok`,
    'the typed word stored',
  );
  // The pane scrolls the grown paragraph into view on its next frame.
  await waitFor(async () => (await paragraphView(browser)).inView || undefined, 'the typed paragraph in view');
  const typed = await paragraphView(browser);
  expect(typed).toMatchObject({ focused: `${last} ok`, caret: `${last} ok`.length, inView: true });
  // Enter opens a paragraph below it that takes the caret, in view.
  await pressKeyThatLands(browser, 'Enter');
  await waitFor(async () => ((await paragraphView(browser)).focused === '' ? true : undefined), 'the new last paragraph focused');
  await caretInView(browser, 'the new last paragraph in view');
  expect(await paragraphView(browser)).toMatchObject({ focused: '', caret: 0 });
  await waitFor(
    async () =>
      (await select(browser, 'SELECT count(*) AS n FROM note_block WHERE note_id = ? AND deleted_at IS NULL', [noteId]))[0]?.n === 2_001 ||
      undefined,
    'the new paragraph stored',
  ).catch(async (error: unknown) => {
    const stored = await select(
      browser,
      "SELECT count(*) AS rows, count(deleted_at) AS deleted, sum(text = '') AS empty FROM note_block WHERE note_id = ?",
      [noteId],
    );
    const shown = await browser.execute(() => ({
      drawn: Array.from(document.querySelectorAll<HTMLTextAreaElement>('.ne-para'))
        .map((area) => area.value)
        .slice(-3),
      alerts: Array.from(document.querySelectorAll('[role=alert], [role=status]')).map((node) => node.textContent),
    }));
    throw new Error(`${String(error)}: ${JSON.stringify({ stored, shown, view: await paragraphView(browser) })}`);
  });

  // Back at the top, the focused paragraph stays drawn and keeps the focus; Backspace in it
  // removes it and puts the caret at the end of the one above, scrolled back to.
  await browser.execute(() => (document.querySelector('.notes-editor-pane')!.scrollTop = 0));
  await waitFor(async () => ((await paragraphs(browser)).includes(line(0)) ? true : undefined), 'the top drawn again');
  const away = await paragraphView(browser);
  expect(away).toMatchObject({ focused: '', inView: false });
  expect(away.drawn).toBeLessThan(100);
  await pressKeyThatLands(browser, 'Backspace');
  await waitFor(
    async () => ((await paragraphView(browser)).focused === `${last} ok` ? true : undefined),
    'the caret back in the last paragraph',
  );
  await caretInView(browser, 'the last paragraph in view again');
  expect(await paragraphView(browser)).toMatchObject({ caret: `${last} ok`.length });
  // The paragraph above it measured taller a moment later, as a busy page does: the one with
  // the caret is pushed down and brought back.
  await browser.execute((text: string) => {
    const area = Array.from(document.querySelectorAll<HTMLTextAreaElement>('.ne-para')).find((box) => box.value === text)!;
    const filler = document.createElement('div');
    filler.style.blockSize = '2000px';
    area.closest('li')!.append(filler);
  }, line(1_998));
  await caretInView(browser, 'the last paragraph kept in view');
}

/** Puts the caret at the end of the drawn paragraph holding `text`. */
async function caretAtText(browser: WebdriverIO.Browser, text: string): Promise<void> {
  await browser.execute((value: string) => {
    const area = Array.from(document.querySelectorAll<HTMLTextAreaElement>('.ne-para')).find((box) => box.value === value)!;
    area.focus();
    area.setSelectionRange(value.length, value.length);
  }, text);
}

const cases = [
  {
    language: 'en',
    texts: englishTexts,
    title: 'Trip plan',
    task: 'Book the train',
    first: 'Pack light clothes',
    second: 'Leave early',
    pasted: ['Tickets', 'Passport'],
    copy: 'Leave very early',
    device: 'Laptop',
    longWords: 'Paragraph of the long note',
  },
  {
    language: 'fa',
    texts: persianTexts,
    title: 'برنامه سفر',
    task: 'خرید بلیت قطار',
    first: 'لباس سبک ببند',
    second: 'زود راه بیفت',
    pasted: ['بلیت', 'گذرنامه'],
    copy: 'خیلی زود راه بیفت',
    device: 'لپ‌تاپ',
    longWords: 'بندی از یادداشت بلند',
  },
] as const;

describe.each(cases)('notes in $language', ({ language, texts, title, task, first, second, pasted, copy, device, longWords }) => {
  it('keeps a note written in paragraphs over a restart, resolves two versions, lists it on its task, and opens a long note', async () => {
    const dirs = makeDataDirs();
    let program = await startIn(language, dirs);
    let { browser } = program;

    // A task to link the note to, made in the task editor.
    await (await browser.$(navItem(texts['shell.nav.tasks']))).click();
    await (await browser.$('.shell-create')).click();
    const page = await browser.$(`//section[@aria-label="${texts['app.region.createTask']}"]`);
    await (await page.$('.task-form-title input')).setValue(task);
    await (await page.$('.task-form-page-actions .task-form-create')).click();
    await page.waitForExist({ reverse: true, timeout: 30_000 });

    // A new note from the menu of the list under "All".
    await (await browser.$(navItem(texts['shell.nav.notes']))).click();
    await (await browser.$(`//button[normalize-space()="${texts['notes.list.new']}"]`)).click();
    await (await browser.$(`//*[@role="menuitem"][normalize-space()="${texts['meetings.new.note']}"]`)).click();
    const titleBox = await browser.$('.ne-title');
    await titleBox.waitForExist({ timeout: 30_000 });
    await titleBox.setValue(title);

    // Enter splits at the caret: after the first word the rest moves down, with its space.
    await typeInto(browser, await browser.$('.ne-para'), `${first} ${second}`);
    await waitForEqual(() => paragraphs(browser), [`${first} ${second}`], 'the typed paragraph');
    await caretAt(browser, 0, first.length);
    await pressKeyThatLands(browser, 'Enter');
    await waitForEqual(() => paragraphs(browser), [first, ` ${second}`], 'Enter splitting the paragraph at the caret');
    // Backspace in an empty paragraph removes it and goes back up.
    await caretAt(browser, 0);
    await pressKeyThatLands(browser, 'Enter');
    await waitForEqual(() => paragraphs(browser), [first, '', ` ${second}`], 'Enter at the end making an empty paragraph');
    await pressKeyThatLands(browser, 'Backspace');
    await waitForEqual(() => paragraphs(browser), [first, ` ${second}`], 'Backspace removing the empty paragraph');
    // A pasted text of two lines becomes two paragraphs around the caret.
    await caretAt(browser, 1);
    await browser.execute(
      (text: string) => {
        const data = new DataTransfer();
        data.setData('text/plain', text);
        document.activeElement!.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      },
      `\r\n${pasted.join('\n')}`,
    );
    const body = [first, ` ${second}`, ...pasted];
    await waitForEqual(() => paragraphs(browser), body, 'the pasted paragraphs');
    // Saved by itself once the typing stops.
    await waitFor(async () => JSON.stringify(await storedBody(browser)) === JSON.stringify(body) || undefined, 'the saved body');
    await saveScreenshot(program, `note written ${language}`);

    // Linked to the task from the note's links.
    await (await browser.$(`//button[normalize-space()="${texts['notes.links.add']}"]`)).click();
    await (await browser.$(`//*[contains(@class,"nlf-option")]${byText(task)}`)).click();
    await (await browser.$(`//*[contains(@class,"nlf-chip")]//*[normalize-space()="${task}"]`)).waitForExist({ timeout: 30_000 });

    await session.stop({ keepData: true });
    program = await startIn(language, dirs);
    browser = program.browser;
    await (await browser.$(navItem(texts['shell.nav.notes']))).click();
    await (await browser.$(`//button[contains(@class,"nl-row")]${byText(title)}`)).click();
    await (await browser.$('.ne-para')).waitForExist({ timeout: 30_000 });
    await waitFor(async () => (await paragraphs(browser)).length === body.length || undefined, 'the paragraphs');
    expect(await paragraphs(browser)).toEqual(body);
    expect(await (await browser.$('.ne-title')).getValue()).toBe(title);

    // Another device's version of the second paragraph, as a pull leaves it.
    const [original] = await select(browser, 'SELECT id, workspace_id, note_id FROM note_block WHERE text = ?', [` ${second}`]);
    await callHost(browser, 'sqlite_execute', {
      sql:
        'INSERT INTO note_block (id, workspace_id, note_id, kind, text, order_key, conflict_of, device_label) ' +
        "VALUES ('0190aaaa-0000-7000-8000-000000000001', ?, ?, 'text', ?, NULL, ?, ?)",
      params: [original?.workspace_id, original?.note_id, ` ${copy}`, original?.id, device],
    });
    // Leaving the view and coming back reads the note again.
    await (await browser.$(navItem(texts['shell.nav.tasks']))).click();
    await (await browser.$(navItem(texts['shell.nav.notes']))).click();
    await (await browser.$(`//button[contains(@class,"nl-row")]${byText(title)}`)).click();
    const pair = await browser.$('.cp-pair');
    await pair.waitForExist({ timeout: 30_000 });
    await (await browser.$('.ne-banner')).waitForExist({ timeout: 30_000 });
    expect(await (await pair.$('.cp-block:nth-child(2) .cp-label')).getText()).toBe(
      texts['notes.conflict.deviceVersion'].replace('{device}', device),
    );
    await (await pair.$(`.//button[normalize-space()="${texts['notes.conflict.compare']}"]`)).click();
    await (await pair.$('.cp-added')).waitForExist({ timeout: 30_000 });
    const added = await (await pair.$('.cp-added')).getText();
    expect(added.trim()).toBe(language === 'en' ? 'very' : 'خیلی');
    await saveScreenshot(program, `two versions ${language}`);
    await (await pair.$(`.cp-block:nth-child(2) button`)).click();
    await pair.waitForExist({ reverse: true, timeout: 30_000 });
    await waitFor(
      async () => JSON.stringify(await storedBody(browser)) === JSON.stringify([first, ` ${copy}`, ...pasted]) || undefined,
      'the kept version',
    );
    await waitFor(async () => (await paragraphs(browser))[1] === ` ${copy}` || undefined, 'the kept version shown');
    await saveScreenshot(program, `version kept ${language}`);

    // The task's editor lists the note.
    await (await browser.$(navItem(texts['shell.nav.tasks']))).click();
    await (await browser.$(`//*[contains(@class,"task-grid-data-row")]${byText(task)}`)).click();
    const dialog = await browser.$(`//*[@role="dialog"][@aria-label="${texts['app.region.editTask']}"]`);
    await dialog.waitForExist({ timeout: 30_000 });
    const section = await dialog.$('.task-notes-section');
    await (await section.$(`.//*[contains(@class,"nl-title")][normalize-space()="${title}"]`)).waitForExist({ timeout: 30_000 });
    await section.scrollIntoView();
    await saveScreenshot(program, `task linked notes ${language}`);
    await browser.keys('Escape');
    await dialog.waitForExist({ reverse: true, timeout: 30_000 });

    // On a phone the list fills the screen and the note opens over it with a back button.
    await browser.setWindowSize(400, 780);
    await waitFor(async () => (await browser.execute(() => window.innerWidth < 768)) || undefined, 'a narrow page');
    await (await browser.$(navItem(texts['shell.nav.notes']))).click();
    const listRow = await browser.$(`//button[contains(@class,"nl-row")]${byText(title)}`);
    await listRow.waitForExist({ timeout: 30_000 });
    await saveScreenshot(program, `notes list phone ${language}`);
    await listRow.click();
    const back = await browser.$('.notes-back-bar [data-back-closes]');
    await back.waitForExist({ timeout: 30_000 });
    // The back bar shows before the note's paragraphs are read.
    await waitForEqual(() => paragraphs(browser), [first, ` ${copy}`, ...pasted], 'the note on the phone');
    await saveScreenshot(program, `note phone ${language}`);
    await back.click();
    await listRow.waitForExist({ timeout: 30_000 });

    // Two rewrites of a long paragraph are past what the page compares: both versions stand,
    // and the comparison gives way to a note instead of holding up the window.
    await browser.setWindowSize(1280, 800);
    await waitFor(async () => (await browser.execute(() => window.innerWidth >= 1024)) || undefined, 'a wide page');
    const [firstRow] = await select(browser, 'SELECT id, workspace_id, note_id FROM note_block WHERE text = ?', [first]);
    const long = (words: readonly string[], count: number) =>
      Array.from({ length: count }, (_, k) => words[(k * 7) % words.length]).join(' ');
    const mine = long(language === 'en' ? ['plan', 'the', 'trip', 'early'] : ['برنامه', 'سفر', 'را', 'بچین'], 1_500);
    const theirs = long(language === 'en' ? ['book', 'a', 'seat', 'now'] : ['بلیت', 'یک', 'جا', 'بگیر'], 1_500);
    await callHost(browser, 'sqlite_execute', { sql: 'UPDATE note_block SET text = ? WHERE id = ?', params: [mine, firstRow?.id] });
    await callHost(browser, 'sqlite_execute', {
      sql:
        'INSERT INTO note_block (id, workspace_id, note_id, kind, text, order_key, conflict_of, device_label) ' +
        "VALUES ('0190aaaa-0000-7000-8000-000000000002', ?, ?, 'text', ?, NULL, ?, ?)",
      params: [firstRow?.workspace_id, firstRow?.note_id, theirs, firstRow?.id, device],
    });
    await (await browser.$(navItem(texts['shell.nav.tasks']))).click();
    await (await browser.$(navItem(texts['shell.nav.notes']))).click();
    await (await browser.$(`//button[contains(@class,"nl-row")]${byText(title)}`)).click();
    const longPair = await browser.$('.cp-pair');
    await longPair.waitForExist({ timeout: 30_000 });
    await (await longPair.$(`.//button[normalize-space()="${texts['notes.conflict.compare']}"]`)).click();
    const note = await longPair.$('.cp-note');
    await note.waitForExist({ timeout: 30_000 });
    expect(await note.getText()).toBe(texts['notes.conflict.notCompared']);
    expect(await longPair.$$('.cp-removed, .cp-added').length).toBe(0);
    const versionTexts = await longPair.$$('.cp-block .cp-text').map((box) => box.getText());
    expect(versionTexts).toEqual([mine, theirs]);
    // The note is where a user looks: under the actions, inside the window once scrolled to.
    await note.scrollIntoView({ block: 'center' });
    const [actionsBox, noteBox] = await browser.execute(() =>
      ['.cp-pair .cp-actions', '.cp-pair .cp-note'].map((selector) => {
        const box = document.querySelector(selector)!.getBoundingClientRect();
        return { top: box.top, bottom: box.bottom, height: box.height };
      }),
    );
    expect(noteBox!.top).toBeGreaterThanOrEqual(actionsBox!.bottom);
    expect(noteBox!.height).toBeGreaterThan(0);
    expect(noteBox!.bottom).toBeLessThanOrEqual(800);
    await saveScreenshot(program, `versions too long to compare ${language}`);

    await longNote(program, texts, language, longWords);
  });
});

describe('leaving a note', () => {
  it('keeps the words typed right before the window closed', async () => {
    const dirs = makeDataDirs();
    const program = await startIn('en', dirs);
    const { browser } = program;
    await (await browser.$(navItem(englishTexts['shell.nav.notes']))).click();
    await (await browser.$(`//button[normalize-space()="${englishTexts['notes.list.new']}"]`)).click();
    await (await browser.$(`//*[@role="menuitem"][normalize-space()="${englishTexts['meetings.new.note']}"]`)).click();
    const paragraph = await browser.$('.ne-para');
    await paragraph.waitForExist({ timeout: 30_000 });
    // Text put into a paragraph grows it to show every line; taken out again, it shrinks back.
    const oneLine = await paragraph.getSize('height');
    const fits = () =>
      browser.execute(() => {
        const area = document.querySelector<HTMLTextAreaElement>('.ne-para')!;
        return { height: area.getBoundingClientRect().height, hidden: area.scrollHeight > area.clientHeight };
      });
    await paragraph.click();
    await browser.execute((text: string) => document.execCommand('insertText', false, text), 'many words that wrap '.repeat(40));
    const grown = await waitFor(async () => {
      const now = await fits();
      return now.height > oneLine * 3 ? now : undefined;
    }, 'the paragraph to grow');
    expect(grown.hidden).toBe(false);
    await browser.execute(() => {
      document.querySelector<HTMLTextAreaElement>('.ne-para')!.select();
      document.execCommand('delete');
    });
    await waitForEqual(async () => (await fits()).height, oneLine, 'the emptied paragraph back to one line');
    const words = 'Call the bank before noon about the new card PIN';
    expect(words).toHaveLength(48);
    await typeInto(browser, paragraph, words);
    // Closed well inside the save delay: background reminders are off, so the program ends.
    requestClose(program.display);
    // The program saves and ends by itself; stopping the session first would end it before the save.
    await waitForProgramExit(dirs);
    await session.stop({ keepData: true });

    const again = await startIn('en', dirs);
    const rows = await waitFor(async () => {
      const found = await select(again.browser, "SELECT text FROM note_block WHERE deleted_at IS NULL AND kind = 'text'");
      return found.length > 0 ? found : undefined;
    }, 'the stored note');
    expect(rows.map((row) => row.text)).toEqual([words]);
  });
});
