// Meetings and brainstorms in the real program, in English and in Persian: a
// meeting with an agenda and two action items, one dismissed and the other
// made a task from the night review; a brainstorm whose cards move between
// clusters by keyboard and one of which becomes a task.
import { describe, expect, it } from 'vitest';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import { callHost, pressKey, pressUntilShown, programSession, saveScreenshot, typeText, waitFor } from './harness';

const session = programSession();

type Browser = WebdriverIO.Browser;
type Row = Record<string, unknown>;

async function select(browser: Browser, sql: string, params: unknown[] = []): Promise<Row[]> {
  const reply = (await callHost(browser, 'sqlite_select', { sql, params })) as { ok?: Row[]; err?: string };
  if (reply.err !== undefined) throw new Error(reply.err);
  return reply.ok ?? [];
}

async function until(browser: Browser, sql: string, params: unknown[], check: (rows: Row[]) => boolean, what: string) {
  return waitFor(async () => {
    const rows = await select(browser, sql, params);
    return check(rows) ? rows : undefined;
  }, what);
}

// The page again, its clock after the night time, so Today opens on the night review.
async function openAtNight(browser: Browser): Promise<void> {
  await browser.execute(() => location.assign(`/?clock=${encodeURIComponent(new Date(2026, 4, 13, 22, 0).toISOString())}`));
  await waitFor(async () => (await browser.execute(() => location.search)).includes('clock') || undefined, 'the page with its clock');
  await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 30_000 });
}

const button = (label: string) => `//button[normalize-space()="${label}"]`;

async function nav(browser: Browser, label: string): Promise<void> {
  await (await browser.$(`//button[contains(@class,"shell-nav-item")][normalize-space()="${label}"]`)).click();
}

// The notes screen's new-item menu.
async function newItem(browser: Browser, newLabel: string, kind: string): Promise<void> {
  await (await browser.$(button(newLabel))).click();
  await (await browser.$(`//*[@role="menuitem"][normalize-space()="${kind}"]`)).click();
}

// Opens a card's action menu from the keyboard and picks the entry with that name.
async function pickFromCardMenu(browser: Browser, cardText: string, entry: string): Promise<void> {
  const more = await browser.$(
    `//div[contains(@class,"kb-card")][.//*[normalize-space()="${cardText}"]]//button[contains(@class,"kb-more")]`,
  );
  await browser.execute((element) => element.focus(), more);
  await browser.keys('Enter');
  const menu = await browser.$('.card-actions-popup [role="menu"]');
  await menu.waitForExist({ timeout: 30_000 });
  const labels: string[] = await browser.execute(() =>
    [...document.querySelectorAll('.card-actions-popup [role="menuitem"]')].map((item) => item.textContent ?? ''),
  );
  const target = labels.indexOf(entry);
  expect(target, `${entry} in ${labels.join(', ')}`).toBeGreaterThanOrEqual(0);
  // The menu opens on its first entry.
  for (let step = 0; step < target; step += 1) await browser.keys('ArrowDown');
  await browser.keys('Enter');
  await menu.waitForExist({ reverse: true, timeout: 30_000 });
}

const cases = [
  {
    language: 'en',
    texts: englishTexts,
    words: {
      title: 'Weekly sync',
      agenda: ['Budget', 'Hiring'],
      decision: ['Hire two', 'start in May'],
      items: ['Send the minutes', 'Book the room'],
      board: 'Launch ideas',
      ideas: ['Podcast', 'Newsletter', 'Meetup'],
      cluster: 'Content',
    },
  },
  {
    language: 'fa',
    texts: persianTexts,
    words: {
      title: 'جلسه هفتگی',
      agenda: ['بودجه', 'استخدام'],
      decision: ['دو نفر استخدام می‌کنیم', 'از اردیبهشت'],
      items: ['ارسال صورت‌جلسه', 'رزرو اتاق'],
      board: 'ایده‌های رونمایی',
      ideas: ['پادکست', 'خبرنامه', 'دورهمی'],
      cluster: 'محتوا',
    },
  },
] as const;

describe.each(cases)('meetings and brainstorms in $language', ({ language, texts, words }) => {
  it('keeps a meeting with its action items and a brainstorm whose cards move by keyboard', async () => {
    const program = await session.start();
    const { browser } = program;
    await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 30_000 });
    if (language === 'fa') await browser.execute(() => localStorage.setItem('qv-settings-boot', 'fa'));
    await openAtNight(browser);
    expect(await browser.execute(() => document.documentElement.dir)).toBe(language === 'fa' ? 'rtl' : 'ltr');

    // A meeting: title, an agenda of two items and two action items.
    await nav(browser, texts['shell.nav.notes']);
    await newItem(browser, texts['notes.list.new'], texts['meetings.new.meeting']);
    const title = await browser.$('.mh-root .ne-title');
    await title.waitForExist({ timeout: 30_000 });
    await title.setValue(words.title);
    const agenda = await browser.$(`.mne-section[data-section="agenda"] textarea`);
    await agenda.click();
    await typeText(browser, `${words.agenda[0]}\n${words.agenda[1]}`);
    // A decision of two lines: Shift+Enter breaks the line inside the paragraph.
    const decision = await browser.$(`.mne-section[data-section="decisions"] textarea`);
    await decision.click();
    await typeText(browser, words.decision[0]);
    await pressKey(browser, ['Shift', 'Enter']);
    await waitFor(async () => (await decision.getValue()).includes('\n') || undefined, 'the line break inside the paragraph');
    await typeText(browser, words.decision[1]);
    expect(await browser.execute(() => document.querySelectorAll('.mne-section[data-section="decisions"] textarea').length)).toBe(1);
    const addItem = await browser.$(`.action-item-add input[aria-label="${texts['meetings.add.actionItem']}"]`);
    await addItem.click();
    await until(
      browser,
      "SELECT text FROM note_block WHERE section = 'decisions' AND deleted_at IS NULL",
      [],
      (rows) => rows.length === 1 && rows[0]?.text === words.decision.join('\n'),
      'the decision saved as one paragraph',
    );
    await until(
      browser,
      "SELECT text FROM note_block WHERE section = 'agenda' AND deleted_at IS NULL ORDER BY order_key",
      [],
      (rows) => rows.map((row) => row.text).join('|') === words.agenda.join('|'),
      'the agenda saved',
    );
    for (const text of words.items) {
      await addItem.setValue(text);
      await browser.keys('Enter');
      await waitFor(async () => ((await addItem.getValue()) === '' ? true : undefined), 'the add box cleared');
    }
    const items = await until(
      browser,
      'SELECT id, text FROM action_item ORDER BY order_key',
      [],
      (rows) => rows.length === 2,
      'two action items',
    );
    expect(items.map((row) => row.text)).toEqual([...words.items]);
    const [kept, dismissed] = items.map((row) => String(row.id));
    await (await browser.$(`//li[@data-item-id="${dismissed}"]${button(texts['meetings.item.dismiss'])}`)).click();
    await (
      await browser.$(`//li[@data-item-id="${dismissed}"]${button(texts['meetings.item.undoDismissal'])}`)
    ).waitForExist({
      timeout: 30_000,
    });
    expect((await select(browser, 'SELECT title FROM note'))[0]?.title).toBe(words.title);
    await saveScreenshot(program, `meeting ${language}`);

    // At full size from the top: each agenda number stands on its own paragraph's first line.
    await browser.setWindowSize(1280, 800);
    await waitFor(async () => (await browser.execute(() => window.innerWidth >= 1200)) || undefined, 'a wide page');
    const lines = await browser.execute(() => {
      document.querySelector('.mne-root')?.scrollIntoView({ block: 'start' });
      window.scrollTo(0, 0);
      return Array.from(document.querySelectorAll('.mne-section[data-section="agenda"] .ne-block-line'), (line) => {
        const number = line.querySelector('.ne-number')!.getBoundingClientRect();
        const area = line.querySelector('textarea')!.getBoundingClientRect();
        return {
          number: line.querySelector('.ne-number')!.textContent,
          gap: Math.abs(number.top - area.top),
          inside: number.bottom <= area.bottom,
        };
      });
    });
    expect(lines.map((line) => line.number)).toEqual(['1.', '2.']);
    for (const line of lines) expect(line.gap < 12 && line.inside, JSON.stringify(line)).toBe(true);
    await saveScreenshot(program, `meeting sections ${language}`);

    // The night review lists the open item only, and makes the task from it.
    await nav(browser, texts['shell.nav.today']);
    const review = await browser.$('.action-items-review');
    await review.waitForExist({ timeout: 30_000 });
    await (
      await review.$(
        `//*[contains(@class,"briefing-section-title")][contains(normalize-space(),"${texts['meetings.review.fromMeetings'].split(' ·')[0]}")]`,
      )
    ).waitForExist({ timeout: 30_000 });
    expect(await review.$$('.night-review-row').length).toBe(1);
    expect(await (await review.$(`li[data-item-id="${kept}"] .night-review-title`)).getText()).toBe(words.items[0]);
    await saveScreenshot(program, `night review action items ${language}`);
    await (await review.$(`.//li[@data-item-id="${kept}"]${button(texts['meetings.item.makeTask'])}`)).click();
    const page = await browser.$(`//section[@aria-label="${texts['app.region.createTask']}"]`);
    await page.waitForExist({ timeout: 30_000 });
    expect(await (await page.$('.task-form-title input')).getValue()).toBe(words.items[0]);
    await (await page.$('.task-form-create')).click();
    const [made] = await until(
      browser,
      'SELECT task_id FROM action_item WHERE id = ?',
      [kept],
      (rows) => rows[0]?.task_id != null,
      'the item attached to its task',
    );
    expect((await select(browser, 'SELECT title FROM task WHERE id = ?', [made?.task_id]))[0]?.title).toBe(words.items[0]);
    await (
      await browser.$(`//li[@data-item-id="${kept}"]//*[normalize-space()="${texts['meetings.review.taskCreated']}"]`)
    ).waitForExist({
      timeout: 30_000,
    });
    await nav(browser, texts['shell.nav.tasks']);
    await (
      await browser.$(`//*[contains(@class,"task-grid-data-row")]//*[normalize-space()="${words.items[0]}"]`)
    ).waitForExist({
      timeout: 30_000,
    });

    // A brainstorm: three ideas, a cluster, cards moved there and back by keyboard, one made a task.
    await nav(browser, texts['shell.nav.notes']);
    await newItem(browser, texts['notes.list.new'], texts['brainstorm.new']);
    const boardTitle = await browser.$('.bs-header .ne-title');
    await boardTitle.waitForExist({ timeout: 30_000 });
    await boardTitle.setValue(words.board);
    await browser.keys('Enter');
    const ideaBox = await browser.$('.bs-idea-box');
    for (const idea of words.ideas) {
      await ideaBox.setValue(idea);
      await browser.keys('Enter');
    }
    await until(browser, 'SELECT id FROM idea_card', [], (rows) => rows.length === 3, 'three ideas');
    await pressUntilShown(browser, button(texts['brainstorm.newCluster']), '.bs-name-box');
    await (await browser.$('.bs-name-box')).setValue(words.cluster);
    await browser.keys('Enter');
    await (
      await browser.$(`//section[contains(@class,"bd-lane")][.//*[normalize-space()="${words.cluster}"]]`)
    ).waitForExist({
      timeout: 30_000,
    });
    const laneOf = async (text: string) =>
      (await select(browser, 'SELECT c.name FROM idea_card i LEFT JOIN cluster c ON c.id = i.cluster_id WHERE i.text = ?', [text]))[0]
        ?.name ?? null;
    await pickFromCardMenu(browser, words.ideas[0], words.cluster);
    await waitFor(async () => ((await laneOf(words.ideas[0])) === words.cluster ? true : undefined), 'the first idea in the cluster');
    await pickFromCardMenu(browser, words.ideas[2], words.cluster);
    await waitFor(async () => ((await laneOf(words.ideas[2])) === words.cluster ? true : undefined), 'the third idea in the cluster');
    await pickFromCardMenu(browser, words.ideas[0], texts['brainstorm.unsorted']);
    await waitFor(async () => ((await laneOf(words.ideas[0])) === null ? true : undefined), 'the first idea back in Unsorted');
    const clusterLane = await browser.$(`//section[contains(@class,"bd-lane")][.//*[normalize-space()="${words.cluster}"]]`);
    await waitFor(async () => ((await clusterLane.$$('.kb-card').length) === 1 ? true : undefined), 'one card in the cluster lane');

    await pickFromCardMenu(browser, words.ideas[2], texts['brainstorm.makeTask']);
    const ideaPage = await browser.$(`//section[@aria-label="${texts['app.region.createTask']}"]`);
    await ideaPage.waitForExist({ timeout: 30_000 });
    await (await ideaPage.$('.task-form-create')).click();
    await until(
      browser,
      'SELECT task_id FROM idea_card WHERE text = ?',
      [words.ideas[2]],
      (rows) => rows[0]?.task_id != null,
      'the idea made a task',
    );
    await (await clusterLane.$(`.//*[contains(@class,"bs-task-pill")]`)).waitForExist({ timeout: 30_000 });
    // The lanes scroll sideways; the picture shows them from Unsorted on.
    await browser.execute(() => document.querySelector('.bd-lanes')?.scrollTo({ left: 0 }));
    await saveScreenshot(program, `brainstorm ${language}`);

    // On the phone: the chips above the current lane; a tapped card's sheet moves it to the cluster.
    await browser.setWindowSize(400, 780);
    const chips = await browser.$('.kb-chips');
    await chips.waitForExist({ timeout: 30_000 });
    const card = await browser.$(`//div[contains(@class,"kb-card")]//*[normalize-space()="${words.ideas[1]}"]`);
    await card.click();
    const sheet = await browser.$('.board-sheet-popup');
    await sheet.waitForExist({ timeout: 30_000 });
    await (await sheet.$(button(words.cluster))).click();
    await waitFor(async () => ((await laneOf(words.ideas[1])) === words.cluster ? true : undefined), 'the second idea in the cluster');
    await (await browser.$(`//button[contains(@class,"kb-chip")][@data-chip!=""][.//*[normalize-space()="${words.cluster}"]]`)).click();
    await (
      await browser.$(`//div[contains(@class,"kb-card")]//*[normalize-space()="${words.ideas[1]}"]`)
    ).waitForExist({
      timeout: 30_000,
    });
    await saveScreenshot(program, `phone brainstorm ${language}`);
  });
});
