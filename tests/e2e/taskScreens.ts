// Steps on the task screens that several end-to-end files take: reading the database through
// the host, opening a screen, dragging with real pointer actions.
import type { englishTexts } from '../../client/i18n/en';
import { callHost, pressKeyThatLands, waitFor, waitForEqual, type Program } from './harness';

type Row = Record<string, unknown>;

type Texts = Readonly<Record<keyof typeof englishTexts, string>>;

export async function select(browser: WebdriverIO.Browser, sql: string, params: unknown[] = []): Promise<Row[]> {
  const reply = (await callHost(browser, 'sqlite_select', { sql, params })) as { ok?: Row[]; err?: string };
  if (reply.err !== undefined) throw new Error(reply.err);
  return reply.ok ?? [];
}

/** Waits for the database, in a window wide enough for the five lanes side by side. */
export async function waitForDatabase(browser: WebdriverIO.Browser): Promise<void> {
  await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 30_000 });
  await browser.setWindowSize(1280, 800);
  await waitFor(async () => (await browser.execute(() => window.innerWidth)) > 1200 || undefined, 'a wide window');
}

/** Presses the navigation item whose position in the sidebar is `index` (the labels are translated). */
export async function openNav(browser: WebdriverIO.Browser, index: number): Promise<void> {
  const items = await browser.$$('.shell-nav-item');
  await items[index]!.click();
}

export const NAV = { today: 0, tasks: 1, backlog: 2, board: 3 } as const;

/** Narrows the window below the phone width, starts the page again in the phone layout and opens Tasks. */
export async function openPhoneTasks(browser: WebdriverIO.Browser): Promise<void> {
  await browser.setWindowSize(400, 780);
  await waitFor(async () => (await browser.execute(() => window.innerWidth < 768)) || undefined, 'a narrow page');
  await browser.execute(() => location.reload());
  await (await browser.$('#app-ready[data-database="ready"] .shell-nav-item')).waitForExist({ timeout: 30_000 });
  await browser.execute(() => {
    const items = [...document.querySelectorAll<HTMLElement>('.shell-nav-item')];
    // Today, Tasks, Projects, Calendar, Notes: the same order in both languages.
    items.filter((item) => getComputedStyle(item).display !== 'none')[1]?.click();
  });
}

/** Drags `source` onto `target` with real pointer actions, in small steps as a hand would. */
export async function drag(browser: WebdriverIO.Browser, source: string, target: string): Promise<void> {
  const from = await browser.$(source);
  const to = await browser.$(target);
  await from.waitForExist({ timeout: 30_000 });
  await to.waitForExist({ timeout: 30_000 });
  // The lanes scroll sideways: bring both ends of the drag into view together.
  await browser.execute(
    (s: string, t: string) => {
      const a = document.querySelector(s)!.getBoundingClientRect();
      const b = document.querySelector(t)!.getBoundingClientRect();
      const box = document.querySelector(s)!.closest('.board-lanes');
      if (!box) return;
      const view = box.getBoundingClientRect();
      const middle = (Math.min(a.left, b.left) + Math.max(a.right, b.right)) / 2;
      box.scrollLeft += middle - (view.left + view.right) / 2;
    },
    source,
    target,
  );
  await from.waitForDisplayed({ timeout: 30_000 });
  const a = await from.getLocation();
  const sa = await from.getSize();
  const b = await to.getLocation();
  const sb = await to.getSize();
  const start = { x: Math.round(a.x + sa.width / 2), y: Math.round(a.y + Math.min(sa.height / 2, 20)) };
  const end = { x: Math.round(b.x + sb.width / 2), y: Math.round(b.y + Math.min(sb.height / 2, 40)) };
  const pointer = browser.action('pointer', { parameters: { pointerType: 'mouse' } });
  pointer.move({ x: start.x, y: start.y }).down({ button: 0 }).pause(50);
  const steps = 12;
  for (let i = 1; i <= steps; i++) {
    pointer
      .move({ x: Math.round(start.x + ((end.x - start.x) * i) / steps), y: Math.round(start.y + ((end.y - start.y) * i) / steps) })
      .pause(16);
  }
  await pointer.pause(80).up({ button: 0 }).perform();
  await browser.releaseActions().catch(() => undefined);
}

export async function taskRow(browser: WebdriverIO.Browser, id: string): Promise<Row> {
  const rows = await select(browser, 'SELECT status, waiting_on, completed_at, deleted_at, board_order FROM task WHERE id = ?', [id]);
  return rows[0] ?? {};
}

export async function waitForTask(browser: WebdriverIO.Browser, id: string, what: string, check: (row: Row) => boolean): Promise<Row> {
  return waitFor(async () => {
    const row = await taskRow(browser, id);
    return check(row) ? row : undefined;
  }, what);
}

/** The briefing's row of the task titled `title` (a row is named by its title and its detail line). */
export const briefingRow = (title: string) =>
  `//button[contains(concat(" ", @class, " "), " briefing-row ")][span[contains(concat(" ", @class, " "), " briefing-row-title ")][normalize-space()="${title}"]]`;

/** Opens the task grid from the sidebar, by its label in the page's language. */
export async function openTasks(program: Program, texts: Texts): Promise<void> {
  const { browser } = program;
  await (await browser.$(`//button[contains(@class,"shell-nav-item")][normalize-space()="${texts['shell.nav.tasks']}"]`)).click();
  await (await browser.$('.task-grid-screen, .task-list-empty')).waitForExist({ timeout: 30_000 });
}

/** Creates a task with the title from the create page, as a user does. */
export async function createTask(program: Program, texts: Texts, title: string): Promise<void> {
  const { browser } = program;
  await openTasks(program, texts);
  await (await browser.$('.shell-create')).click();
  const page = await browser.$(`//section[@aria-label="${texts['app.region.createTask']}"]`);
  await page.waitForExist({ timeout: 30_000 });
  await (await page.$('.task-form-title input')).setValue(title);
  await (await page.$('.task-form-page-actions .task-form-create')).click();
  await page.waitForExist({ reverse: true, timeout: 30_000 });
}

/** Clicks the middle of an element with the mouse, as a user does, on whatever part lies there. */
export async function clickMiddle(browser: WebdriverIO.Browser, element: WebdriverIO.Element): Promise<void> {
  await element.waitForDisplayed({ timeout: 30_000 });
  await element.scrollIntoView({ block: 'center' });
  await browser
    .action('pointer', { parameters: { pointerType: 'mouse' } })
    .move({ origin: element, x: 0, y: 0 })
    .down({ button: 0 })
    .pause(30)
    .up({ button: 0 })
    .perform();
  await browser.releaseActions().catch(() => undefined);
}

/**
 * Types a time ("HH:mm") into a time box as a user does: a click on the middle of the box, then
 * its digits one key per call; the segments move on by themselves. Waits until the box shows it.
 */
export async function typeTime(browser: WebdriverIO.Browser, box: WebdriverIO.Element, time: string): Promise<void> {
  await clickMiddle(browser, await box.$('.ui-date-group').getElement());
  await waitFor(
    () => browser.execute((el) => el.contains(document.activeElement) || undefined, box as unknown as HTMLElement),
    'the time box focused',
  );
  // A zero typed into a minute already at 00 changes nothing: a whole hour takes one zero.
  for (const digit of time.replace(':', '').replace(/00$/, '0')) await pressKeyThatLands(browser, digit);
  const [h, m] = time.split(':');
  const segments = async () => [await (await box.$('[data-type="hour"]')).getText(), await (await box.$('[data-type="minute"]')).getText()];
  await waitForEqual(segments, [h, m], `the time ${time}`);
}
