// One walk over the desktop screens and dialogs at the window sizes a user opens them in, in
// English and in Persian: each screen's main control keeps a readable width, no control is cut
// by its pane, no heading or label is drawn over another, the focus lands inside what just
// opened, and a PNG of each screen at each size goes to test-output/e2e/.
import { describe, expect, it } from 'vitest';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import { callHost, programSession, saveScreenshot, selectRows, settleReminderQuestion, startInLanguage, waitFor } from './harness';

const session = programSession();

type Browser = WebdriverIO.Browser;
type Texts = typeof englishTexts;

const kSizes = [
  { width: 800, height: 600 },
  { width: 1024, height: 768 },
  { width: 1280, height: 800 },
] as const;

// A readable width for a screen's main control (px).
const kReadable = 240;

const id = (n: number) => `00000000-0000-7000-8000-5${String(n).padStart(11, '0')}`;
const kNote = id(1);
const kMeeting = id(2);
const kBrainstorm = id(3);

async function seed(browser: Browser): Promise<void> {
  const [work] = await selectRows(browser, 'SELECT id FROM workspace WHERE seed_key IS NOT NULL ORDER BY created_at LIMIT 1');
  const ws = work?.id;
  const now = new Date();
  const at = (hour: number) => new Date(now.getFullYear(), now.getMonth(), now.getDate(), hour, 0).toISOString();
  const soon = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 3, 12).toISOString();
  const [project] = await selectRows(browser, 'SELECT id FROM project WHERE workspace_id = ? LIMIT 1', [ws]);
  const tasks = [
    ['Write the quarterly report for the board meeting', 'todo', at(9), at(10), 'P1', soon],
    ['Call the bank about the new account', 'backlog', null, null, null, null],
    ['Plan the launch of the spring campaign', 'in_progress', null, null, 'P2', soon],
  ] as const;
  const statements = [
    ...tasks.map(([title, status, start, end, priority, deadline], i) => ({
      sql:
        'INSERT INTO task (id, title, created_at, workspace_id, project_id, status, start_instant, end_instant, priority, deadline) ' +
        'VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
      params: [id(10 + i), title, at(8), ws, project?.id ?? null, status, start, end, priority, deadline],
    })),
    { sql: 'INSERT INTO note (id, workspace_id, title) VALUES (?, ?, ?)', params: [kNote, ws, 'A long note'] },
    ...Array.from({ length: 40 }, (_, k) => ({
      sql: "INSERT INTO note_block (id, workspace_id, note_id, kind, text, order_key) VALUES (?, ?, ?, 'text', ?, ?)",
      params: [id(100 + k), ws, kNote, `Paragraph ${k + 1} of a note long enough to scroll its pane.`, `a${String(k).padStart(3, '0')}`],
    })),
    { sql: 'INSERT INTO note (id, workspace_id, title) VALUES (?, ?, ?)', params: [kMeeting, ws, 'Weekly sync'] },
    {
      sql: 'INSERT INTO meeting_note (id, workspace_id, note_id, start_instant, end_instant) VALUES (?, ?, ?, ?, ?)',
      params: [id(4), ws, kMeeting, at(9), at(10)],
    },
    {
      sql: 'INSERT INTO brainstorm (id, workspace_id, title, edited_at) VALUES (?, ?, ?, ?)',
      params: [kBrainstorm, ws, 'Launch ideas', at(8)],
    },
    {
      sql: 'INSERT INTO cluster (id, workspace_id, brainstorm_id, name, order_key) VALUES (?, ?, ?, ?, ?)',
      params: [id(5), ws, kBrainstorm, 'Channels', 'a'],
    },
    {
      sql: 'INSERT INTO idea_card (id, workspace_id, brainstorm_id, cluster_id, text, order_key) VALUES (?, ?, ?, NULL, ?, ?)',
      params: [id(6), ws, kBrainstorm, 'A podcast episode', 'a'],
    },
  ];
  const reply = (await callHost(browser, 'write_atomic', { statements })) as { err?: string };
  if (reply.err !== undefined) throw new Error(reply.err);
}

interface Look {
  /** The screen's main control, which keeps a readable width. */
  readonly main: string;
  /** Where the focus must be after the screen opened, when it is a dialog, page or editor. */
  readonly focus?: string;
}

/** What a user would find wrong with the screen on show, one line per fault. */
function faultsOf(browser: Browser, look: Look, readable: number): Promise<string[]> {
  return browser.execute(
    (main: string, focus: string | null, least: number) => {
      const faults: string[] = [];
      const name = (element: Element) =>
        `${element.tagName.toLowerCase()}.${[...element.classList].join('.')} "${(element.textContent ?? '').trim().slice(0, 30)}"`;
      const shown = (element: Element) => {
        const box = element.getBoundingClientRect();
        return box.width > 1 && box.height > 1 && getComputedStyle(element).visibility !== 'hidden';
      };
      const mainControl = [...document.querySelectorAll(main)].find(shown);
      if (mainControl === undefined) faults.push(`no ${main} shown`);
      else if (mainControl.getBoundingClientRect().width < least)
        faults.push(`${main} only ${Math.round(mainControl.getBoundingClientRect().width)} px wide`);

      // A control is cut where a box that clips without scrolling, or the window, ends inside it.
      const pane = document.querySelector('.shell-main') ?? document.body;
      const controls = [...pane.querySelectorAll('button, input, textarea, [role="tab"], [role="columnheader"], h1, h2, h3, label')];
      // Kept for assistive technology only, or drawn by a widget over a box of its own.
      const unseen = (element: Element) => {
        for (let up: Element | null = element; up !== null; up = up.parentElement) {
          const style = getComputedStyle(up);
          if (
            up.getAttribute('aria-hidden') === 'true' ||
            style.opacity === '0' ||
            style.clipPath !== 'none' ||
            style.clip.startsWith('rect')
          )
            return true;
        }
        return false;
      };
      for (const control of controls.filter((element) => shown(element) && !unseen(element))) {
        const box = control.getBoundingClientRect();
        // A box that scrolls sideways shows the rest of its row when scrolled.
        let cutBy: Element | null = null;
        let scrolled = false;
        for (let up = control.parentElement; up !== null && up !== document.body; up = up.parentElement) {
          const style = getComputedStyle(up);
          if (style.overflowX === 'visible') continue;
          if ((style.overflowX === 'auto' || style.overflowX === 'scroll') && up.scrollWidth > up.clientWidth) scrolled = true;
          const edge = up.getBoundingClientRect();
          if (cutBy === null && (box.left < edge.left - 1 || box.right > edge.right + 1)) cutBy = up;
        }
        if (scrolled) continue;
        if (cutBy !== null) faults.push(`${name(control)} cut by ${name(cutBy)}`);
        else if (box.left < -1 || box.right > innerWidth + 1) faults.push(`${name(control)} cut by the window`);
        const own = getComputedStyle(control);
        const box_ = control.tagName === 'INPUT' || control.tagName === 'TEXTAREA';
        if (!box_ && control.scrollWidth > control.clientWidth + 1 && own.overflowX !== 'visible' && own.textOverflow !== 'ellipsis')
          faults.push(`${name(control)} cuts its own text`);
      }

      // Headings and labels: at each one's centre the page shows that one, not another.
      const marks = 'h1, h2, h3, h4, label, [role="columnheader"], [role="tab"], .ui-field-label';
      // Under an open dialog only the dialog is seen.
      const top = [...document.querySelectorAll('[role="dialog"][aria-modal="true"], .ui-modal')].filter(shown).pop() ?? document;
      for (const mark of [...top.querySelectorAll(marks)].filter((element) => shown(element) && !unseen(element))) {
        const box = mark.getBoundingClientRect();
        const x = box.left + box.width / 2;
        const y = box.top + box.height / 2;
        if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) continue;
        const hit = document.elementFromPoint(x, y)?.closest(marks);
        if (hit && hit !== mark && !mark.contains(hit) && !hit.contains(mark)) faults.push(`${name(hit)} drawn over ${name(mark)}`);
      }

      if (focus !== null && document.activeElement?.closest(focus) == null)
        faults.push(`the focus on ${document.activeElement ? name(document.activeElement) : 'nothing'}, not in ${focus}`);
      return faults;
    },
    look.main,
    look.focus ?? null,
    readable,
  );
}

const byText = (selector: string, text: string) =>
  `//*[contains(concat(" ", normalize-space(@class), " "), " ${selector} ")][normalize-space()="${text}"]`;

async function press(browser: Browser, xpath: string, shown: string): Promise<void> {
  const target = await browser.$(xpath);
  await target.waitForClickable({ timeout: 30_000 });
  await target.click();
  await (await browser.$(shown)).waitForDisplayed({ timeout: 30_000 });
}

describe.each([
  { language: 'en', texts: englishTexts },
  { language: 'fa', texts: persianTexts as Texts },
] as const)('every desktop screen in $language', ({ language, texts }) => {
  it('reads whole at 800×600, 1,024×768 and 1,280×800', async () => {
    const program = await startInLanguage(session, language);
    const { browser } = program;
    await seed(browser);
    // The page's day at 09:00: Today opens on the morning briefing whatever the hour of the run.
    await browser.execute(() => {
      const now = new Date();
      const morning = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 9, 0);
      location.assign(`/?clock=${encodeURIComponent(morning.toISOString())}`);
    });
    await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 30_000 });
    await settleReminderQuestion(browser);
    const nav = (key: keyof Texts) => byText('shell-nav-item', texts[key]);
    const table: string[] = [];

    for (const size of kSizes) {
      await browser.setWindowSize(size.width, size.height);
      await waitFor(async () => (await browser.execute(() => innerWidth)) === size.width || undefined, `a ${size.width} px page`);
      const look = async (screen: string, what: Look) => {
        await saveScreenshot(program, `walk ${language} ${size.width} ${screen}`);
        for (const fault of await faultsOf(browser, what, kReadable)) table.push(`${size.width}×${size.height} ${screen}: ${fault}`);
      };

      await press(browser, nav('shell.nav.today'), '.briefing-desktop .commit-bar-button');
      await look('today', { main: '.briefing' });
      // The sticky commit button stands below the day calendar, not over its bottom edge.
      const over = await browser.execute(() => {
        document.querySelector('.shell-main')!.scrollTop = 0;
        const calendar = document.querySelector('.briefing-side .cal-view')!.getBoundingClientRect();
        return Math.round(calendar.bottom - document.querySelector('.commit-bar-button')!.getBoundingClientRect().top);
      });
      if (over > 0) table.push(`${size.width} today: the commit button ${over} px over the calendar`);

      await press(browser, nav('shell.nav.tasks'), '.task-grid-data-row');
      await look('tasks', { main: '.task-grid' });
      const titles = await browser.execute(() =>
        [...document.querySelectorAll('.task-grid-data-row .task-grid-col-title, .task-grid-data-row .task-grid-col-projectName')].map(
          (cell) => Math.round(cell.getBoundingClientRect().width),
        ),
      );
      if (titles.some((width) => width < 80)) table.push(`${size.width} tasks: title and project cells ${titles.join(', ')} px`);

      const editor = `section[aria-label="${texts['app.region.editTask']}"]`;
      await press(browser, '(//div[contains(@class,"task-grid-data-row")])[1]//div[contains(@class,"task-grid-col-title")]', editor);
      await look('task editor', { main: editor, focus: editor });
      await browser.keys('Escape');
      await (await browser.$(editor)).waitForExist({ reverse: true, timeout: 30_000 });

      await press(browser, nav('shell.nav.board'), '.board .kb-card');
      await look('board', { main: '.board' });
      await press(browser, nav('shell.nav.backlog'), '.backlog');
      await look('backlog', { main: '.backlog' });

      await press(browser, nav('shell.nav.calendar'), '.cal-view-week');
      await look('calendar week', { main: '.cal-pane' });
      await press(browser, `//*[@role="tab"][normalize-space()="${texts['calendar.view.month']}"]`, '.cal-view-month');
      await look('calendar month', { main: '.cal-pane' });
      await press(browser, `//*[@role="tab"][normalize-space()="${texts['calendar.view.day']}"]`, '.cal-view-day');
      await look('calendar day', { main: '.cal-pane' });
      await press(browser, `//*[@role="tab"][normalize-space()="${texts['calendar.view.week']}"]`, '.cal-view-week');

      // Notes: the editor keeps at least 60% of the screen, and it scrolls by itself.
      await press(browser, nav('shell.nav.notes'), '.notes-screen');
      await press(browser, `//button[contains(@class,"nl-row")][contains(normalize-space(),"A long note")]`, '.ne-para');
      await look('note', { main: '.notes-editor-pane' });
      const scrolled = await browser.execute(() => {
        const screen = document.querySelector('.notes-screen')!.getBoundingClientRect().width;
        const editorPane = document.querySelector<HTMLElement>('.notes-editor-pane')!;
        const share = editorPane.getBoundingClientRect().width / screen;
        editorPane.scrollTop = editorPane.scrollHeight;
        const title = document.querySelector('.shell-title')!.getBoundingClientRect();
        return { share, moved: editorPane.scrollTop, titleTop: title.top };
      });
      if (scrolled.share < 0.59) table.push(`${size.width} note: the editor has ${Math.round(scrolled.share * 100)}% of the screen`);
      if (scrolled.moved <= 0 || scrolled.titleTop < 0)
        table.push(`${size.width} note: the pane scrolled ${scrolled.moved}, the title at ${scrolled.titleTop}`);
      await saveScreenshot(program, `walk ${language} ${size.width} note scrolled`);
      const back = `//div[contains(@class,"notes-back-bar")]//button`;
      if (await (await browser.$(back)).isDisplayed()) await press(browser, back, '.nl-pane');

      await press(browser, `//button[contains(@class,"nl-row")][contains(normalize-space(),"Weekly sync")]`, '.mh-root');
      await look('meeting', { main: '.mh-root' });
      const dateRows = await browser.execute(() =>
        [...document.querySelectorAll('.mh-time .ui-date-group')].map((group) => Math.round(group.getBoundingClientRect().height)),
      );
      if (dateRows.some((height) => height > 48)) table.push(`${size.width} meeting: date boxes ${dateRows.join(', ')} px high`);
      if (await (await browser.$(back)).isDisplayed()) await press(browser, back, '.nl-pane');

      await press(browser, `//button[contains(@class,"nl-row")][contains(normalize-space(),"Launch ideas")]`, '.bs-root');
      await look('brainstorm', { main: '.bs-root' });
      // "New cluster" stands whole in the pane, whatever the lanes' scroll.
      const newCluster = await browser.execute(() => {
        const pane = document.querySelector('.notes-editor-pane')!.getBoundingClientRect();
        const box = document.querySelector('.bd-new-cluster button')!.getBoundingClientRect();
        return box.width > 0 && box.left >= pane.left - 1 && box.right <= pane.right + 1;
      });
      if (!newCluster) table.push(`${size.width} brainstorm: "New cluster" cut by the board`);
      await press(browser, `//*[contains(@class,"bs-card-inner")]//button[contains(@class,"kb-more")]`, '[role="menu"]');
      await press(browser, `//*[@role="menuitem"][normalize-space()="${texts['brainstorm.edit']}"]`, '.bs-edit-box');
      await waitFor(
        async () => (await browser.execute(() => document.activeElement?.classList.contains('bs-edit-box'))) || undefined,
        'the edit box focused',
      ).catch(() => table.push(`${size.width} brainstorm: Edit left the focus outside its box`));
      await look('brainstorm edit', { main: '.bs-root' });
      await browser.keys('Escape');
      await (await browser.$('.bs-edit-box')).waitForExist({ reverse: true, timeout: 30_000 });

      await press(browser, '//button[contains(@class,"shell-settings")]', '.settings-panel');
      await look('settings', { main: '.settings-panel', focus: '.settings-panel' });
      await press(browser, byText('settings-panel-entry', texts['trash.title']), '.trash-page');
      await look('trash', { main: '.trash-page', focus: '.trash-page' });
      await press(browser, nav('shell.nav.today'), '.briefing, .night-review, .today-plan');
    }

    expect(table).toEqual([]);
  }, 600_000);
});
