// One day of a user in the real program, through the screens only, in English and in Persian:
// the first start and its reminder question; tasks of two workspaces made in the editor; the
// morning briefing committed, taken back and committed again; a drag on the board and one into a
// backlog band; checklist steps ticked; a reminder notified while the window is hidden and snoozed
// from its button; a note, a meeting whose action item becomes a task and a brainstorm of two
// clusters; the calendar's three views; the night review; the next morning; and a restart that
// finds it all. The database is only read, to check what the screens wrote.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import type { ChainablePromiseElement } from 'webdriverio';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import {
  callHost,
  makeDataDirs,
  mainWindowViewable,
  pressKey,
  pressUntilShown,
  programSession,
  saveScreenshot,
  selectRows,
  sizeToDesktop,
  typeInto,
  waitFor,
  waitForEqual,
  type DataDirs,
  type Program,
} from './harness';
import { clickTrayItem, invokeAction, closeToTray, notificationBus, notifyCalls, trayMenu } from './notificationBus';
import { briefingRow, drag, typeTime } from './taskScreens';

// Each day runs in a zone the test picks, one with daylight saving and one half an hour off the
// hour, whatever the hour here: the steps that depend on the time of day move the page's clock and
// the reminder scheduler's together.
notificationBus();
const session = programSession();
const scratch = mkdtempSync(join(tmpdir(), 'quorvane-day-'));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

type Browser = WebdriverIO.Browser;
type Texts = Readonly<Record<keyof typeof englishTexts, string>>;

interface Words {
  readonly sync: string;
  readonly review: string;
  readonly rent: string;
  readonly report: string;
  readonly bank: string;
  readonly launch: string;
  readonly house: string;
  readonly steps: readonly [string, string];
  readonly note: string;
  readonly noteText: string;
  readonly meeting: string;
  readonly item: string;
  readonly board: string;
  readonly ideas: readonly [string, string, string];
  readonly clusters: readonly [string, string];
}

const cases: readonly { language: 'en' | 'fa'; zone: string; texts: Texts; words: Words }[] = [
  {
    language: 'en',
    zone: 'America/New_York',
    texts: englishTexts,
    words: {
      sync: 'Team sync',
      review: 'Design review',
      rent: 'Pay rent',
      report: 'Write report',
      bank: 'Call bank',
      launch: 'Launch',
      house: 'House',
      steps: ['Agenda', 'Slides'],
      note: 'Groceries',
      noteText: 'Milk and eggs',
      meeting: 'Standup',
      item: 'Send notes',
      board: 'Trip',
      ideas: ['Rome', 'Oslo', 'Lima'],
      clusters: ['Warm', 'Cold'],
    },
  },
  {
    language: 'fa',
    zone: 'Asia/Tehran',
    texts: persianTexts,
    words: {
      sync: 'جلسه تیم',
      review: 'بازبینی طرح',
      rent: 'پرداخت اجاره',
      report: 'نوشتن گزارش',
      bank: 'تماس با بانک',
      launch: 'رونمایی',
      house: 'خانه',
      steps: ['دستور جلسه', 'اسلایدها'],
      note: 'خرید خانه',
      noteText: 'شیر و تخم مرغ',
      meeting: 'جلسه روزانه',
      item: 'ارسال گزارش',
      board: 'سفر',
      ideas: ['رم', 'اسلو', 'لیما'],
      clusters: ['گرم', 'سرد'],
    },
  },
];

/** What the steps of one day share. */
interface Day {
  readonly language: 'en' | 'fa';
  readonly zone: string;
  readonly texts: Texts;
  readonly words: Words;
  readonly dirs: DataDirs;
  readonly clockFile: string;
  /** The scheduler's lead over this clock, as the page's clock was last set. */
  clockOffset: number;
  program: Program;
  browser: Browser;
  /** Today and tomorrow on the program's wall clock, as YYYY-MM-DD. */
  today: string;
  tomorrow: string;
  ids: Record<'sync' | 'review' | 'rent' | 'report' | 'bank', string>;
  workspaces: { work: string; home: string };
  shots: number;
}

const select = (day: Day, sql: string, params: unknown[] = []) => selectRows(day.browser, sql, params);
const count = async (day: Day, sql: string, params: unknown[] = []) => Number((await select(day, sql, params))[0]?.n);
const byText = (text: string) => `[normalize-space()="${text}"]`;
const button = (label: string) => `//button${byText(label)}`;

/** Waits until a box a step has just opened is drawn, however slow the machine. */
async function shown(element: ChainablePromiseElement): Promise<ChainablePromiseElement> {
  await element.waitForDisplayed({ timeout: 60_000 });
  return element;
}

/** A screenshot from the top of the screen, numbered in the order of the day. */
async function shot(day: Day, name: string): Promise<void> {
  day.shots += 1;
  await saveScreenshot(day.program, `day ${day.language} ${String(day.shots).padStart(2, '0')} ${name}`, { fromTop: true });
}

async function nav(day: Day, label: string): Promise<void> {
  await (await day.browser.$(`//button[contains(@class,"shell-nav-item")]${byText(label)}`)).click();
}

async function reminderState(day: Day, state: string): Promise<void> {
  await (await day.browser.$(`#app-ready[data-reminders="${state}"]`)).waitForExist({ timeout: 60_000 });
}

async function databaseReady(day: Day): Promise<void> {
  await (await day.browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 60_000 });
}

/** Opens the page again with its clock, and the scheduler's, at a local time of `date` (a test build only). */
async function openAt(day: Day, date: string, time: string): Promise<void> {
  const at = await day.browser.execute(
    (d: string, t: string) => {
      const [y, m, dd] = d.split('-').map(Number);
      const [hh, mm] = t.split(':').map(Number);
      return new Date(y!, m! - 1, dd, hh, mm).getTime();
    },
    date,
    time,
  );
  day.clockOffset = at - Date.now();
  writeFileSync(day.clockFile, String(day.clockOffset));
  await day.browser.execute((iso: string) => location.assign(`/?clock=${encodeURIComponent(iso)}`), new Date(at).toISOString());
  await waitFor(async () => (await day.browser.execute(() => location.search)).includes('clock') || undefined, 'the page with its clock');
  await databaseReady(day);
  await reminderState(day, 'yes');
}

// ---- The first start ----

async function firstStart(day: Day): Promise<void> {
  process.env.TZ = day.zone;
  writeFileSync(day.clockFile, '0');
  day.program = await session.start({
    dirs: day.dirs,
    args: ['--reminder-tick-ms=200', `--reminder-clock-offset-file=${day.clockFile}`],
    reminderQuestion: 'keep',
  });
  day.browser = day.program.browser;
  await reminderState(day, 'ask');
  if (day.language === 'fa') {
    await day.browser.execute(() => {
      localStorage.setItem('qv-settings-boot', 'fa');
      location.reload();
    });
    await reminderState(day, 'ask');
  }
  expect(await day.browser.execute(() => document.documentElement.dir)).toBe(day.language === 'fa' ? 'rtl' : 'ltr');
  expect(await day.browser.execute(() => Intl.DateTimeFormat().resolvedOptions().timeZone)).toBe(day.zone);
  const dates = await day.browser.execute(() => {
    const at = (n: number) => {
      const d = new Date();
      d.setDate(d.getDate() + n);
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    };
    return [at(0), at(1)];
  });
  [day.today, day.tomorrow] = dates as [string, string];
  // The scheduler early in the day until a step moves it: the day's reminder never comes by itself.
  const early = await day.browser.execute(() => {
    const d = new Date();
    return new Date(d.getFullYear(), d.getMonth(), d.getDate(), 8, 0).getTime();
  });
  day.clockOffset = early - Date.now();
  writeFileSync(day.clockFile, String(day.clockOffset));
  const [work, home] = await select(day, 'SELECT id, name FROM workspace WHERE seed_key IS NOT NULL ORDER BY created_at, id');
  day.workspaces = { work: String(work?.name), home: String(home?.name) };
  const yes = await day.browser.$(button(day.texts['reminder.desktop.yes']));
  await yes.waitForDisplayed({ timeout: 30_000 });
  await shot(day, 'reminder question');
  await yes.click();
  await reminderState(day, 'yes');
  await (await day.browser.$('.question')).waitForExist({ reverse: true, timeout: 30_000 });
}

// ---- Tasks made in the editor ----

interface NewTask {
  key: keyof Day['ids'];
  workspace: 'work' | 'home';
  project?: { name: string; isNew: boolean };
  priority?: string;
  status?: 'todo' | 'backlog';
  when?: 'today';
  times?: [string, string];
  deadlineInAWeek?: boolean;
  reminder15?: boolean;
  steps?: readonly string[];
}

async function makeTask(day: Day, task: NewTask): Promise<void> {
  const { browser, texts } = day;
  const title = day.words[task.key];
  await nav(day, texts['shell.nav.tasks']);
  await (await browser.$('.shell-create')).click();
  const page = await browser.$(`//section[@aria-label="${texts['app.region.createTask']}"]`);
  await page.waitForExist({ timeout: 30_000 });
  await typeInto(browser, await shown(page.$('.task-form-title input')), title);
  await (await page.$(`.//*[@role="radio"]${byText(day.workspaces[task.workspace])}`)).click();
  if (task.project) {
    const box = await page.$('.project-picker input');
    if (task.project.isNew) {
      await typeInto(browser, box, task.project.name);
      await pressKey(browser, 'Enter');
      await waitFor(
        async () => (await count(day, 'SELECT COUNT(*) AS n FROM project WHERE name = ?', [task.project!.name])) === 1 || undefined,
        'the typed project',
      );
    } else {
      await typeInto(browser, box, task.project.name.slice(0, 2));
      await (await browser.$(`//*[@role="option"]${byText(task.project.name)}`)).click();
    }
    // The box's clear button shows that a project is chosen.
    await (await page.$('.project-picker .ui-date-clear')).waitForExist({ timeout: 30_000 });
  }
  if (task.priority) await (await page.$(`.//*[@role="radio"]${byText(task.priority)}`)).click();
  if (task.status === 'todo') await (await page.$(`.//*[@role="radio"]${byText(texts['board.lane.todo'])}`)).click();
  if (task.when === 'today') {
    await (await page.$(`.//*[contains(@class,"when-chips")]//button${byText(texts['taskForm.when.today'])}`)).click();
    await (await page.$('.when-times')).waitForExist({ timeout: 30_000 });
  }
  if (task.times) {
    const [start, end] = await page.$$('.when-times .ui-time-box');
    await typeTime(browser, start!, task.times[0]);
    await typeTime(browser, end!, task.times[1]);
  }
  if (task.deadlineInAWeek) {
    // The calendar opens on today: one row down is a week later, in either direction of reading.
    await (await page.$('.task-form-deadline .ui-date-open')).click();
    const focusedCell = () =>
      browser.execute(() => document.activeElement?.closest('.ui-calendar-cell')?.getAttribute('aria-label') ?? null);
    const first = await waitFor(focusedCell, 'the calendar focused on a day');
    await pressKey(browser, 'ArrowDown');
    await waitFor(async () => ((await focusedCell()) !== first ? true : undefined), 'a week later focused');
    await pressKey(browser, 'Enter');
    await (await browser.$('.ui-calendar-popover')).waitForExist({ reverse: true, timeout: 30_000 });
  }
  if (task.reminder15) await (await page.$(`.//*[@role="radio"]${byText(texts['taskForm.reminder.before15'])}`)).click();
  for (const step of task.steps ?? []) {
    const rows = await page.$$('.checklist-row').length;
    await typeInto(browser, await shown(page.$(`input[aria-label="${texts['checklist.add.ariaLabel']}"]`)), `${step}\n`);
    await waitFor(async () => (await page.$$('.checklist-row').length) === rows + 1 || undefined, 'the step on the list');
  }
  if (task.key === 'sync') await shot(day, 'new task page');
  await (await page.$('.task-form-page-actions .task-form-create')).click();
  await page.waitForExist({ reverse: true, timeout: 30_000 });
  const [row] = await waitFor(async () => {
    const rows = await select(day, 'SELECT id FROM task WHERE title = ? AND deleted_at IS NULL', [title]);
    return rows.length === 1 ? rows : undefined;
  }, `the task ${title}`);
  day.ids[task.key] = String(row!.id);
}

async function makeTheDaysTasks(day: Day): Promise<void> {
  const { words } = day;
  await makeTask(day, {
    key: 'sync',
    workspace: 'work',
    project: { name: words.launch, isNew: true },
    status: 'todo',
    when: 'today',
    times: ['10:00', '11:00'],
    steps: words.steps,
  });
  await makeTask(day, {
    key: 'review',
    workspace: 'work',
    project: { name: words.launch, isNew: false },
    status: 'todo',
    when: 'today',
    times: ['16:00', '17:30'],
    deadlineInAWeek: true,
    reminder15: true,
  });
  await makeTask(day, { key: 'rent', workspace: 'home', project: { name: words.house, isNew: true }, status: 'todo', when: 'today' });
  await makeTask(day, { key: 'report', workspace: 'home', priority: 'P1', deadlineInAWeek: true });
  await makeTask(day, { key: 'bank', workspace: 'work', priority: 'P3' });

  // What the editor wrote, read back.
  const rows = await select(
    day,
    'SELECT t.title, w.seed_key AS ws, p.name AS project, t.status, t.priority, t.planned_date, t.deadline, ' +
      't.start_local_text, t.end_local_text, t.reminder_offset_min FROM task t JOIN workspace w ON w.id = t.workspace_id ' +
      'LEFT JOIN project p ON p.id = t.project_id ORDER BY t.created_at',
  );
  const week = await day.browser.execute((d: string) => {
    const [y, m, dd] = d.split('-').map(Number);
    const at = new Date(y!, m! - 1, dd! + 7);
    return `${at.getFullYear()}-${String(at.getMonth() + 1).padStart(2, '0')}-${String(at.getDate()).padStart(2, '0')}`;
  }, day.today);
  const { today } = day;
  expect(
    rows.map((r) => [r.title, r.project, r.status, r.priority, r.planned_date, r.deadline, r.start_local_text, r.end_local_text]),
  ).toEqual([
    [words.sync, words.launch, 'todo', null, today, null, `${today} 10:00`, `${today} 11:00`],
    [words.review, words.launch, 'todo', null, today, week, `${today} 16:00`, `${today} 17:30`],
    [words.rent, words.house, 'todo', null, today, null, null, null],
    [words.report, null, 'backlog', 'P1', null, week, null, null],
    [words.bank, null, 'backlog', 'P3', null, null, null, null],
  ]);
  expect(new Set(rows.map((r) => r.ws)).size).toBe(2);
  expect(Number(rows[1]?.reminder_offset_min)).toBe(15);
  expect(await count(day, 'SELECT COUNT(*) AS n FROM checklist_item WHERE task_id = ?', [day.ids.sync])).toBe(2);
}

// ---- The morning ----

async function morningBriefing(day: Day): Promise<void> {
  const { browser, texts, words, today } = day;
  await openAt(day, today, '09:00');
  const commit = await browser.$(button(texts['briefing.commit']));
  await commit.waitForClickable({ timeout: 30_000 });
  // 1 h and 1 h 30 min of timed work against the default capacity of six hours; the rent is untimed.
  const capacity = texts['briefing.capacity']
    .replace('{planned}', texts['briefing.duration'].replace('{h}', '2').replace('{m}', '30'))
    .replace('{capacity}', texts['briefing.durationHours'].replace('{h}', '6'));
  await waitForEqual(async () => (await (await browser.$('.briefing-capacity')).getText()).trim(), capacity, 'the planned minutes');
  expect(await (await browser.$('.briefing-untimed')).getText()).toBe(texts['briefing.untimed'].replace('{count}', '1'));
  expect(await browser.execute(() => document.querySelector('.shell-main')!.scrollTop)).toBe(0);
  await shot(day, 'morning briefing');
  const planned = async () => (await select(day, 'SELECT title FROM task WHERE plan_date = ? ORDER BY title', [today])).map((r) => r.title);
  const plan = [words.sync, words.review, words.rent].sort();
  await commit.click();
  await waitForEqual(planned, plan, 'the committed plan');
  await (await browser.$('.undo-toast-action')).click();
  await waitForEqual(planned, [], 'the plan taken back');
  await commit.waitForClickable({ timeout: 30_000 });
  await commit.click();
  await (await browser.$(button(texts['briefing.committed']))).waitForExist({ timeout: 30_000 });
  await waitForEqual(planned, plan, 'the plan committed again');
  await shot(day, 'briefing committed');
  // The notice of the second commit goes by itself, though the first one's Undo was pressed where it stands.
  await (await browser.$('.undo-toast')).waitForExist({ reverse: true, timeout: 60_000 });
}

// ---- The board and the backlog ----

async function dragOnBoardAndBacklog(day: Day): Promise<void> {
  const { browser, texts, ids } = day;
  const card = (lane: string, id: string) => `[data-lane="${lane}"] .kb-card[data-id="${id}"]`;
  const status = async (id: string) => (await select(day, 'SELECT status FROM task WHERE id = ?', [id]))[0]?.status;
  await nav(day, texts['shell.nav.board']);
  await (await browser.$(card('todo', ids.sync))).waitForDisplayed({ timeout: 30_000 });
  await drag(browser, card('todo', ids.sync), '[data-lane="in_progress"] .kb-lane-body');
  await waitForEqual(() => status(ids.sync), 'in_progress', 'the card moved to In progress');
  await (await browser.$(card('in_progress', ids.sync))).waitForDisplayed({ timeout: 30_000 });
  await shot(day, 'board');

  // The P3 row dragged by its grip into the P1 band takes that priority.
  await nav(day, texts['shell.nav.backlog']);
  const row = (band: string, id: string) => `[data-band="${band}"] .bl-row[data-id="${id}"]`;
  await (await browser.$(row('P3', ids.bank))).waitForDisplayed({ timeout: 30_000 });
  await (await browser.$(row('P1', ids.report))).waitForDisplayed({ timeout: 30_000 });
  await drag(browser, `${row('P3', ids.bank)} .bl-grip`, row('P1', ids.report));
  await waitForEqual(
    async () => (await select(day, 'SELECT priority, status FROM task WHERE id = ?', [ids.bank]))[0],
    { priority: 'P1', status: 'backlog' },
    'the row in the P1 band',
  );
  await (await browser.$(row('P1', ids.bank))).waitForDisplayed({ timeout: 30_000 });
  // The move button's arrow points along the reading direction.
  const arrow = await browser.execute(
    (selector: string) => getComputedStyle(document.querySelector(`${selector} .bl-row-move-icon`)!).transform,
    row('P1', ids.bank),
  );
  expect(arrow).toBe(day.language === 'fa' ? 'matrix(-1, 0, 0, 1, 0, 0)' : 'none');
  await shot(day, 'backlog');
}

// ---- Checklist steps ----

async function tickTheSteps(day: Day): Promise<void> {
  const { browser, texts, words, ids } = day;
  await nav(day, texts['shell.nav.board']);
  await (await browser.$(`[data-lane="in_progress"] .kb-card[data-id="${ids.sync}"] .kb-card-body`)).click();
  const dialog = await browser.$(`//*[@role="dialog"][@aria-label="${texts['app.region.editTask']}"]`);
  await dialog.waitForExist({ timeout: 30_000 });
  await waitFor(async () => (await dialog.$$('.checklist-row').length) === 2 || undefined, 'the two steps');
  const done = async () =>
    (await select(day, 'SELECT done FROM checklist_item WHERE task_id = ? AND deleted_at IS NULL ORDER BY order_key', [ids.sync])).map(
      (r) => String(r.done),
    );
  for (const [index, step] of words.steps.entries()) {
    await (await dialog.$(`input[aria-label="${texts['checklist.item.doneAriaLabel'].replace('{text}', step)}"]`)).click();
    await waitForEqual(done, index === 0 ? ['1', '0'] : ['1', '1'], `the step ${step} ticked`);
  }
  await waitForEqual(async () => (await dialog.$('.checklist-section .task-section-count')).getText(), '2/2', 'the steps counted');
  await shot(day, 'steps ticked');
  await pressKey(browser, 'Escape');
  await dialog.waitForExist({ reverse: true, timeout: 30_000 });
}

// ---- The reminder while the window is hidden ----

async function reminderWhileHidden(day: Day): Promise<void> {
  const { browser, words, ids, today } = day;
  const at = await browser.execute((d: string) => {
    const [y, m, dd] = d.split('-').map(Number);
    return new Date(y!, m! - 1, dd, 15, 45).getTime();
  }, today);
  await waitFor(async () => {
    const pending = await scheduledToasts(day);
    return pending.some((toast) => toast.atMs === at) || undefined;
  }, 'the reminder planned 15 minutes before the review');

  await closeToTray(day.program.display);
  const shown = () => notifyCalls().filter((call) => call.summary === words.review);
  const before = shown().length;
  // The scheduler's clock just before the reminder, so the test need not wait for the hour.
  writeFileSync(day.clockFile, String(at - 1000 - Date.now()));
  await waitFor(() => shown()[before], 'the notification');
  expect(mainWindowViewable(day.program.display)).toBe(false);

  const tomorrowMorning = await browser.execute((d: string) => {
    const [y, m, dd] = d.split('-').map(Number);
    return new Date(y!, m! - 1, dd! + 1, 7, 30).toISOString();
  }, today);
  invokeAction(notifyCalls().length, 'snooze_tomorrow');
  await waitForEqual(
    async () => (await select(day, 'SELECT snoozed_until FROM task WHERE id = ?', [ids.review]))[0]?.snoozed_until,
    tomorrowMorning,
    'the reminder snoozed to tomorrow morning',
  );
  expect(mainWindowViewable(day.program.display)).toBe(false);
  writeFileSync(day.clockFile, String(day.clockOffset));

  // Back through the tray's first entry, "Open".
  const menu = await waitFor(() => trayMenu(), 'the tray menu');
  const [open] = [...menu.items.values()];
  clickTrayItem(menu, open);
  await waitFor(() => mainWindowViewable(day.program.display) || undefined, 'the window back');
}

/** The toasts the host's scheduler holds for later. */
async function scheduledToasts(day: Day): Promise<{ atMs: number }[]> {
  const reply = (await callHost(day.browser, 'reminders_list', { state: 'SCHEDULED' })) as { ok?: { atMs: number }[] };
  return reply.ok ?? [];
}

// ---- Notes, a meeting and a brainstorm ----

async function newItem(day: Day, kind: string): Promise<void> {
  await nav(day, day.texts['shell.nav.notes']);
  await (await day.browser.$(button(day.texts['notes.list.new']))).click();
  await (await day.browser.$(`//*[@role="menuitem"]${byText(kind)}`)).click();
}

async function writeNote(day: Day): Promise<void> {
  const { browser, texts, words } = day;
  await newItem(day, texts['meetings.new.note']);
  await typeInto(browser, await shown(browser.$('.ne-title')), words.note);
  await typeInto(browser, await shown(browser.$('.ne-para')), words.noteText);
  await waitForEqual(
    async () => (await select(day, "SELECT text FROM note_block WHERE kind = 'text' AND deleted_at IS NULL")).map((r) => r.text),
    [words.noteText],
    'the note saved',
  );
  await shot(day, 'note');
}

async function holdMeeting(day: Day): Promise<void> {
  const { browser, texts, words } = day;
  await newItem(day, texts['meetings.new.meeting']);
  await typeInto(browser, await shown(browser.$('.mh-root .ne-title')), words.meeting);
  await typeInto(
    browser,
    await shown(browser.$(`.action-item-add input[aria-label="${texts['meetings.add.actionItem']}"]`)),
    `${words.item}\n`,
  );
  const item = await waitFor(async () => {
    const rows = await select(day, 'SELECT id FROM action_item WHERE text = ?', [words.item]);
    return rows.length === 1 ? String(rows[0]!.id) : undefined;
  }, 'the action item');
  await (await browser.$(`//li[@data-item-id="${item}"]${button(texts['meetings.item.makeTask'])}`)).click();
  const page = await browser.$(`//section[@aria-label="${texts['app.region.createTask']}"]`);
  await page.waitForExist({ timeout: 30_000 });
  expect(await (await page.$('.task-form-title input')).getValue()).toBe(words.item);
  await (await page.$('.task-form-create')).click();
  await page.waitForExist({ reverse: true, timeout: 30_000 });
  await waitFor(
    async () => (await select(day, 'SELECT task_id FROM action_item WHERE id = ?', [item]))[0]?.task_id != null || undefined,
    'the action item made a task',
  );
  await (await browser.$(`//li[@data-item-id="${item}"]//*${byText(texts['meetings.item.isTask'])}`)).waitForExist({ timeout: 30_000 });
  await shot(day, 'meeting');
}

async function brainstorm(day: Day): Promise<void> {
  const { browser, texts, words } = day;
  await newItem(day, texts['brainstorm.new']);
  await typeInto(browser, await shown(browser.$('.bs-header .ne-title')), words.board);
  for (const [index, idea] of words.ideas.entries()) {
    await typeInto(browser, await shown(browser.$('.bs-idea-box')), `${idea}\n`);
    await waitFor(async () => (await count(day, 'SELECT COUNT(*) AS n FROM idea_card')) === index + 1 || undefined, `the idea ${idea}`);
  }
  for (const [index, name] of words.clusters.entries()) {
    await pressUntilShown(browser, button(texts['brainstorm.newCluster']), '.bs-name-box');
    await typeInto(browser, await shown(browser.$('.bs-name-box')), `${name}\n`);
    await (await browser.$(`//section[contains(@class,"bd-lane")][.//*${byText(name)}]`)).waitForExist({ timeout: 30_000 });
    // The idea of the same place goes into the cluster through its card's menu.
    await moveIdea(day, words.ideas[index]!, name);
  }
  await waitForEqual(
    async () =>
      (await select(day, 'SELECT i.text, c.name FROM idea_card i LEFT JOIN cluster c ON c.id = i.cluster_id ORDER BY i.text')).map((r) => [
        r.text,
        r.name,
      ]),
    words.ideas.map((idea, i) => [idea, words.clusters[i] ?? null]).sort((a, b) => String(a[0]).localeCompare(String(b[0]), 'en')),
    'the ideas in their clusters',
  );
  await browser.execute(() => document.querySelector('.bd-lanes')?.scrollTo({ left: 0 }));
  await shot(day, 'brainstorm');
}

async function moveIdea(day: Day, idea: string, cluster: string): Promise<void> {
  const { browser } = day;
  const more = await browser.$(`//div[contains(@class,"kb-card")][.//*${byText(idea)}]//button[contains(@class,"kb-more")]`);
  await browser.execute((element) => element.focus(), more);
  await pressKey(browser, 'Enter');
  const menu = await browser.$('.card-actions-popup [role="menu"]');
  await menu.waitForExist({ timeout: 30_000 });
  await (await browser.$(`//*[contains(@class,"card-actions-popup")]//*[@role="menuitem"]${byText(cluster)}`)).click();
  await menu.waitForExist({ reverse: true, timeout: 30_000 });
  await waitFor(
    async () =>
      (await select(day, 'SELECT c.name FROM idea_card i JOIN cluster c ON c.id = i.cluster_id WHERE i.text = ?', [idea]))[0]?.name ===
        cluster || undefined,
    `${idea} in ${cluster}`,
  );
}

// ---- The calendar ----

async function calendarViews(day: Day): Promise<void> {
  const { browser, texts, ids } = day;
  await nav(day, texts['shell.nav.calendar']);
  await (await browser.$('.cal-view-week')).waitForExist({ timeout: 30_000 });
  for (const id of [`timed:${ids.sync}`, `timed:${ids.review}`]) {
    await (await browser.$(`.cal-view-week [data-item-id="${id}"]`)).waitForExist({ timeout: 30_000 });
  }
  await saveScreenshot(day.program, `day ${day.language} ${String(++day.shots).padStart(2, '0')} calendar week`);
  await (await browser.$(`//*[@role="tab"]${byText(texts['calendar.view.month'])}`)).click();
  await (await browser.$(`.cal-view-month .cal-month-cell[data-day="${day.today}"]`)).waitForExist({ timeout: 30_000 });
  await shot(day, 'calendar month');
  await (await browser.$(`//*[@role="tab"]${byText(texts['calendar.view.day'])}`)).click();
  await (await browser.$(`.cal-view-day [data-item-id="timed:${ids.review}"]`)).waitForExist({ timeout: 30_000 });
  await saveScreenshot(day.program, `day ${day.language} ${String(++day.shots).padStart(2, '0')} calendar day`);
}

// ---- The night and the next morning ----

async function nightReview(day: Day): Promise<void> {
  const { browser, texts, ids, today } = day;
  await openAt(day, today, '22:00');
  await (await browser.$('.night-review')).waitForExist({ timeout: 30_000 });
  const row = (id: string) => browser.$(`.night-review-row[data-task-id="${id}"]`);
  await reviewOnAPhone(day);

  await (await (await row(ids.rent)).$('input[type="checkbox"]')).click();
  await (await browser.$(`.night-review-row.is-done[data-task-id="${ids.rent}"]`)).waitForExist({ timeout: 30_000 });
  await waitForEqual(
    async () => (await select(day, 'SELECT status FROM task WHERE id = ?', [ids.rent]))[0]?.status,
    'done',
    'the rent paid',
  );

  await (await (await row(ids.sync)).$(`button=${texts['briefing.review.moveTomorrow']}`)).click();
  await (
    await browser.$(`//li[@data-task-id="${ids.sync}"]//*${byText(texts['briefing.review.movedTomorrow'])}`)
  ).waitForExist({ timeout: 30_000 });
  await waitForEqual(
    async () => (await select(day, 'SELECT planned_date FROM task WHERE id = ?', [ids.sync]))[0]?.planned_date,
    day.tomorrow,
    'the sync moved to tomorrow',
  );

  await (await (await row(ids.review)).$(`button=${texts['briefing.review.needsFollowUp']}`)).click();
  await (
    await browser.$(`//*[@role="radio"][@aria-label="${texts['board.followUp.reviewEvery']} ${texts['board.followUp.notSet']}"]`)
  ).click();
  await (await browser.$(`//*[@role="radio"]${byText(texts['board.followUp.interval.1w'])}`)).click();
  await (await browser.$(`//button${byText(texts['board.followUp.confirm'])}[not(@role)]`)).click();
  await (await browser.$(`.night-review-row.is-marked[data-task-id="${ids.review}"]`)).waitForExist({ timeout: 30_000 });
  await waitForEqual(
    async () => (await select(day, 'SELECT status FROM task WHERE id = ?', [ids.review]))[0]?.status,
    'follow_up',
    'the review parked',
  );
  await shot(day, 'night review');
}

/** At 400 px the review stacks each open row's actions under its title, which keeps the width. */
async function reviewOnAPhone(day: Day): Promise<void> {
  const { browser, ids } = day;
  await browser.setWindowSize(400, 800);
  await (await browser.$('.night-review-phone')).waitForExist({ timeout: 30_000 });
  const boxes = await browser.execute((id: string) => {
    const box = (selector: string) =>
      document.querySelector(`.night-review-row[data-task-id="${id}"] ${selector}`)!.getBoundingClientRect();
    const [main, title, actions] = [box('.night-review-main'), box('.night-review-title'), box('.night-review-actions')];
    return { mainWidth: main.width, mainBottom: main.bottom, titleHeight: title.height, actionsTop: actions.top };
  }, ids.sync);
  expect(boxes.actionsTop).toBeGreaterThanOrEqual(boxes.mainBottom - 1);
  // The title and its lines keep the row's width beside the check box, the title on one line.
  expect(boxes.mainWidth).toBeGreaterThan(250);
  expect(boxes.titleHeight).toBeLessThan(40);
  await shot(day, 'night review phone');
  await sizeToDesktop(browser);
  await (await browser.$('.night-review-desktop')).waitForExist({ timeout: 30_000 });
}

async function nextMorning(day: Day): Promise<void> {
  const { browser, texts, words } = day;
  await openAt(day, day.tomorrow, '09:00');
  const commit = await browser.$(button(texts['briefing.commit']));
  await commit.waitForClickable({ timeout: 30_000 });
  await (await browser.$(briefingRow(words.sync))).waitForExist({ timeout: 30_000 });
  // The parked review stands in no section. Its reminder, snoozed to 07:30 and not shown (the
  // scheduler's clock stayed behind the page's), is held for the user: the one row naming it.
  const held = `//*[@data-section="held"]${briefingRow(words.review)}`;
  await (await browser.$(held)).waitForExist({ timeout: 30_000 });
  expect(await browser.$$(briefingRow(words.review)).length).toBe(1);
  await shot(day, 'next morning');
  await commit.click();
  await (await browser.$(button(texts['briefing.committed']))).waitForExist({ timeout: 60_000 });
  await waitForEqual(
    async () => (await select(day, 'SELECT title FROM task WHERE plan_date = ? ORDER BY title', [day.tomorrow])).map((r) => r.title),
    [words.sync],
    "tomorrow's plan without the parked task",
  );
}

// ---- Closed and started again ----

async function restart(day: Day): Promise<void> {
  const { texts, words, ids } = day;
  await session.stop({ keepData: true });
  day.program = await session.start({ dirs: day.dirs, reminderQuestion: 'keep' });
  day.browser = day.program.browser;
  await databaseReady(day);
  await reminderState(day, 'yes');
  expect(await day.browser.execute(() => document.documentElement.dir)).toBe(day.language === 'fa' ? 'rtl' : 'ltr');
  const counts = await select(
    day,
    'SELECT (SELECT COUNT(*) FROM task WHERE deleted_at IS NULL) AS tasks, ' +
      '(SELECT COUNT(*) FROM project) AS projects, ' +
      '(SELECT COUNT(*) FROM checklist_item WHERE done = ? AND deleted_at IS NULL) AS stepsDone, ' +
      '(SELECT COUNT(*) FROM note WHERE deleted_at IS NULL) AS notes, ' +
      '(SELECT COUNT(*) FROM brainstorm WHERE deleted_at IS NULL) AS brainstorms, ' +
      '(SELECT COUNT(*) FROM action_item WHERE task_id IS NOT NULL) AS itemsMadeTasks, ' +
      '(SELECT COUNT(*) FROM cluster WHERE deleted_at IS NULL) AS clusters, ' +
      '(SELECT COUNT(*) FROM idea_card WHERE cluster_id IS NOT NULL AND deleted_at IS NULL) AS ideasInClusters',
    ['1'],
  );
  expect(counts[0]).toEqual({
    tasks: 6,
    projects: 2,
    stepsDone: 2,
    notes: 2,
    brainstorms: 1,
    itemsMadeTasks: 1,
    clusters: 2,
    ideasInClusters: 2,
  });
  const states = await select(day, 'SELECT id, status, priority FROM task WHERE id IN (?, ?, ?, ?, ?)', Object.values(ids));
  const byId = Object.fromEntries(states.map((r) => [r.id, [r.status, r.priority]]));
  expect(byId).toEqual({
    [ids.sync]: ['in_progress', null],
    [ids.review]: ['follow_up', null],
    [ids.rent]: ['done', null],
    [ids.report]: ['backlog', 'P1'],
    [ids.bank]: ['backlog', 'P1'],
  });
  await nav(day, texts['shell.nav.board']);
  await (await day.browser.$(`[data-lane="in_progress"] .kb-card[data-id="${ids.sync}"]`)).waitForDisplayed({ timeout: 30_000 });
  await (await day.browser.$(`[data-lane="follow_up"] .kb-card[data-id="${ids.review}"]`)).waitForExist({ timeout: 30_000 });
  await nav(day, texts['shell.nav.notes']);
  for (const title of [words.note, words.meeting, words.board]) {
    await (await day.browser.$(`//button[contains(@class,"nl-row")]//*${byText(title)}`)).waitForExist({ timeout: 30_000 });
  }
  await shot(day, 'notes after restart');
}

describe.each(cases)('a day in the life in $language, in $zone', ({ language, zone, texts, words }) => {
  it('plans, works, reminds, notes and reviews one day through the screens, and keeps it over a restart', async () => {
    const day = {
      language,
      zone,
      texts,
      words,
      dirs: makeDataDirs(),
      clockFile: join(scratch, `clock-${language}`),
      ids: {},
      shots: 0,
    } as unknown as Day;
    const started = Date.now();
    await firstStart(day);
    await makeTheDaysTasks(day);
    await morningBriefing(day);
    await dragOnBoardAndBacklog(day);
    await tickTheSteps(day);
    await reminderWhileHidden(day);
    await writeNote(day);
    await holdMeeting(day);
    await brainstorm(day);
    await calendarViews(day);
    await nightReview(day);
    await nextMorning(day);
    await restart(day);
    console.log(`a day in ${language}: ${Math.round((Date.now() - started) / 1000)} s`);
  }, 600_000);
});
