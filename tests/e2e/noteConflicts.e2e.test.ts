// One paragraph edited in two real programs of one account before either could sync: after
// both sync, each shows the two versions side by side, its own labelled "This device" and the
// other with the computer's name; keeping one version in one program settles the other at its
// next sync. In English and in Persian, one pair of programs each.
import { describe, expect, it } from 'vitest';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import {
  callHost,
  programSession,
  reloadInPersian,
  saveScreenshot,
  selectRows,
  startProgram,
  stopProgram,
  typeInto,
  typeText,
  waitFor,
  waitForEqual,
  type Program,
} from './harness';
import { dirsWithBrowser, signIn, testServersPerFile } from './signInSupport';

const session = programSession();
const servers = testServersPerFile();

type Texts = Readonly<Record<keyof typeof englishTexts, string>>;

const navItem = (label: string) => `//button[contains(@class,"shell-nav-item")][normalize-space()="${label}"]`;

async function ready(program: Program): Promise<void> {
  await (await program.browser.$('#app-ready[data-database="ready"][data-auth="signed-in"]')).waitForExist({ timeout: 30_000 });
}

/** A reload starts the scheduler again, whose first act is a whole cycle: push, then pull. */
async function nextCycle(program: Program): Promise<void> {
  await program.browser.refresh();
  await ready(program);
}

async function count(program: Program, sql: string, params: unknown[] = []): Promise<number> {
  return Number(Object.values((await selectRows(program.browser, sql, params))[0] ?? {})[0]);
}

async function outboxEmpty(program: Program): Promise<void> {
  await waitFor(async () => (await count(program, 'SELECT COUNT(*) FROM outbox')) === 0 || undefined, 'an empty outbox');
}

async function paragraphs(program: Program): Promise<string[]> {
  return program.browser.execute(() => Array.from(document.querySelectorAll<HTMLTextAreaElement>('.ne-para'), (area) => area.value));
}

async function storedText(program: Program, blockId: string): Promise<string | null> {
  const [row] = await selectRows(program.browser, 'SELECT text FROM note_block WHERE id = ?', [blockId]);
  return row === undefined ? null : String(row.text);
}

async function startSignedIn(language: 'en' | 'fa'): Promise<Program> {
  const program = await startProgram(session.x.display, { dirs: dirsWithBrowser(), keyring: true });
  await (await program.browser.$('[data-sync-state="sign-in"]')).waitForExist({ timeout: 30_000 });
  await signIn(program, servers.idp);
  await program.browser.setWindowSize(1280, 800);
  if (language === 'fa') {
    await reloadInPersian(program.browser);
    await ready(program);
  }
  return program;
}

async function openNote(program: Program, texts: Texts, title: string): Promise<void> {
  const { browser } = program;
  await (await browser.$(navItem(texts['shell.nav.notes']))).click();
  await (await browser.$(`//button[contains(@class,"nl-row")]//*[normalize-space()="${title}"]`)).click();
  await (await browser.$('.ne-para')).waitForExist({ timeout: 30_000 });
}

/** Types `words` at the end of the note's only paragraph and waits for the save to queue it. */
async function appendToParagraph(program: Program, blockId: string, words: string): Promise<string> {
  const { browser } = program;
  const before = (await paragraphs(program))[0] ?? '';
  await (await browser.$('.ne-para')).click();
  // The click puts the caret where it landed: move it to the end before typing.
  await browser.execute(() => {
    const box = document.querySelector<HTMLTextAreaElement>('.ne-para')!;
    box.focus();
    box.setSelectionRange(box.value.length, box.value.length);
  });
  await typeText(browser, words);
  const text = `${before}${words}`;
  await waitFor(async () => (await storedText(program, blockId)) === text || undefined, 'the edited paragraph saved');
  return text;
}

/** The version labels of the pair, original first, once it shows. */
async function pairLabels(program: Program): Promise<string[]> {
  const pair = await program.browser.$('.cp-pair');
  await pair.waitForExist({ timeout: 30_000 });
  return pair.$$('.cp-block .cp-label').map((label) => label.getText());
}

async function versionTexts(program: Program): Promise<string[]> {
  return (await program.browser.$('.cp-pair')).$$('.cp-block .cp-text').map((box) => box.getText());
}

const cases = [
  {
    language: 'en',
    texts: englishTexts,
    title: 'Trip plan',
    paragraph: 'Meet at the station',
    onA: ' at nine',
    onB: ' by the clock',
  },
  {
    language: 'fa',
    texts: persianTexts,
    title: 'برنامه سفر',
    paragraph: 'دیدار در ایستگاه',
    onA: ' ساعت نه',
    onB: ' کنار ساعت',
  },
] as const;

describe.each(cases)('a paragraph edited in two programs, in $language', ({ language, texts, title, paragraph, onA, onB }) => {
  it('shows both versions in each, its own as "This device", and a choice in one settles the other', async () => {
    const programs: Program[] = [];
    try {
      const a = await startSignedIn(language);
      programs.push(a);
      const b = await startSignedIn(language);
      programs.push(b);
      // Both run on this computer: the other program's version carries its name too.
      const label = ((await callHost(a.browser, 'device_label')) as { ok?: unknown }).ok;
      const device = typeof label === 'string' ? label : texts['notes.conflict.otherDevice'];

      // A writes the note and syncs; B pulls it and opens it.
      const { browser } = a;
      await (await browser.$(navItem(texts['shell.nav.notes']))).click();
      await (await browser.$(`//button[normalize-space()="${texts['notes.list.new']}"]`)).click();
      await (await browser.$(`//*[@role="menuitem"][normalize-space()="${texts['meetings.new.note']}"]`)).click();
      const titleBox = await browser.$('.ne-title');
      await titleBox.waitForExist({ timeout: 30_000 });
      await titleBox.setValue(title);
      await typeInto(browser, await browser.$('.ne-para'), paragraph);
      const blockId = await waitFor(async () => {
        const [row] = await selectRows(browser, "SELECT id FROM note_block WHERE text = ? AND kind = 'text'", [paragraph]);
        return row === undefined ? undefined : String(row.id);
      }, 'the paragraph saved');
      await outboxEmpty(a);
      await nextCycle(b);
      await waitFor(async () => (await storedText(b, blockId)) === paragraph || undefined, 'the paragraph on B');
      await openNote(b, texts, title);

      // The server refuses every push for now: neither program sees the other's edit.
      servers.sync.faults.serverErrorNext({ path: '/sync/push', count: 100_000 }, 503);
      const textA = await appendToParagraph(a, blockId, onA);
      const textB = await appendToParagraph(b, blockId, onB);
      servers.sync.faults.clear();

      // A syncs first, then B, whose later edit keeps the paragraph; the server keeps A's as a copy.
      await nextCycle(a);
      await outboxEmpty(a);
      await nextCycle(b);
      await outboxEmpty(b);
      expect(servers.sync.state.conflictCopies.map((copy) => [copy.conflictOf, copy.text])).toEqual([[blockId, textA]]);
      const copyId = servers.sync.state.conflictCopies[0]?.copyId as string;
      await waitFor(async () => (await storedText(b, copyId)) === textA || undefined, 'the copy on B');
      await nextCycle(a);
      await waitFor(async () => (await storedText(a, copyId)) === textA || undefined, 'the copy on A');
      await waitFor(async () => (await storedText(a, blockId)) === textB || undefined, "B's text on A");

      const theirs = texts['notes.conflict.deviceVersion'].replace('{device}', device);
      const mine = texts['notes.conflict.thisDevice'];
      for (const [program, labels, name] of [
        [a, [theirs, mine], 'A'],
        [b, [mine, theirs], 'B'],
      ] as const) {
        await openNote(program, texts, title);
        expect(await pairLabels(program)).toEqual(labels);
        expect(await versionTexts(program)).toEqual([textB, textA]);
        expect(await (await program.browser.$('.ne-banner')).getText()).toBe(texts['notes.conflict.banner']);
        // The pair sits where a user looks first: in the window, from the top of the note screen.
        const box = await program.browser.execute(() => {
          const rect = document.querySelector('.cp-pair')!.getBoundingClientRect();
          return { top: rect.top, bottom: rect.bottom, width: window.innerWidth, height: window.innerHeight };
        });
        expect([box.width, box.height]).toEqual([1280, 800]);
        expect(box.top).toBeGreaterThan(0);
        expect(box.bottom).toBeLessThanOrEqual(800);
        await saveScreenshot(program, `paragraph edited in two programs ${language} (${name})`);
      }

      // A keeps its own version; it takes the paragraph's place there and, after a sync, on B.
      const pair = await a.browser.$('.cp-pair');
      const keepMine = await pair.$('.cp-block:nth-child(2) button');
      expect(await keepMine.getText()).toBe(texts['notes.conflict.keepThis']);
      await keepMine.click();
      await pair.waitForExist({ reverse: true, timeout: 30_000 });
      await waitForEqual(() => paragraphs(a), [textA], 'the kept version on A');
      await outboxEmpty(a);
      await nextCycle(b);
      await waitFor(
        async () =>
          (await count(b, 'SELECT COUNT(*) FROM note_block WHERE id = ? AND conflict_of IS NULL AND deleted_at IS NULL', [copyId])) === 1 ||
          undefined,
        'the kept version on B',
      );
      await openNote(b, texts, title);
      await waitForEqual(() => paragraphs(b), [textA], 'the kept version shown on B');
      expect(await b.browser.$$('.cp-pair, .ne-banner').length).toBe(0);
      await saveScreenshot(b, `paragraph resolved in the other program ${language}`);
    } catch (error) {
      for (const [n, program] of programs.entries()) await saveScreenshot(program, `note conflict ${language} failed (${n + 1})`);
      throw error;
    } finally {
      for (const program of programs) await stopProgram(program);
    }
  });
});
