// Rows that another writer, another version of the program or a hand-edited file left with values
// no screen expects, written with SQL into the real data file: every screen that shows their table
// still draws in English and in Persian (no pane and no window replaced by an error), with what can
// be read of them. One row of the table per broken value; one program start per language.
import { describe, expect, it } from 'vitest';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import { settingId } from '../../client/settings/settingsStore';
import { hostCall, programSession, saveScreenshot, settleReminderQuestion, startInLanguage, waitFor } from './harness';

const session = programSession();

type Browser = WebdriverIO.Browser;
type Texts = Readonly<Record<keyof typeof englishTexts, string>>;

/** The screens the test opens, in the order it opens them. */
type Screen =
  | 'today'
  | 'tasks'
  | 'editor'
  | 'board'
  | 'backlog'
  | 'calendar'
  | 'projects'
  | 'projectPage'
  | 'notes'
  | 'note'
  | 'meeting'
  | 'brainstorm'
  | 'settings';

interface Broken {
  readonly table: string;
  readonly value: string;
  /** The row's columns, the broken one among them; `$work` is the seeded Work workspace. */
  readonly row: Readonly<Record<string, string | number | null | { blob: string }>>;
  readonly screens: readonly Screen[];
  /** A text of the row that the first of its screens still shows. */
  readonly shows?: string | ((texts: Texts) => string);
}

// The rows other rows hang on: a task with steps and comments, a note, a meeting, a brainstorm.
const kTask = '00000000-0000-7000-8000-300000000001';
const kNote = '00000000-0000-7000-8000-300000000002';
const kMeetingNote = '00000000-0000-7000-8000-300000000003';
const kBrainstorm = '00000000-0000-7000-8000-300000000004';
const anchors: readonly { table: string; row: Broken['row'] }[] = [
  { table: 'task', row: { id: kTask, title: 'Task with odd steps' } },
  { table: 'note', row: { id: kNote, title: 'Note with odd blocks' } },
  { table: 'note', row: { id: kMeetingNote, title: 'Meeting with odd times' } },
  { table: 'brainstorm', row: { id: kBrainstorm, title: 'Brainstorm with odd parts' } },
];

const now = Date.now();
const inAnHour = new Date(now + 3_600_000).toISOString();
const blob = { blob: '00ff' };

const broken: readonly Broken[] = [
  // Tasks: every task screen lists them.
  {
    table: 'task',
    value: 'a planned day that is no date',
    row: { title: 'Bad planned day', planned_date: 'not-a-date' },
    screens: ['tasks', 'board', 'calendar'],
    shows: 'Bad planned day',
  },
  {
    table: 'task',
    value: 'a planned day with a time',
    row: { title: 'Planned day with a time', planned_date: '2025-05-01T00:00:00' },
    screens: ['tasks', 'board', 'calendar'],
    shows: 'Planned day with a time',
  },
  {
    table: 'task',
    value: 'a deadline that is no date',
    row: { title: 'Bad deadline', deadline: 'garbage' },
    screens: ['tasks', 'board'],
    shows: 'Bad deadline',
  },
  {
    table: 'task',
    value: 'an impossible deadline',
    row: { title: 'Impossible deadline', deadline: '2025-13-45' },
    screens: ['tasks', 'editor', 'board'],
    shows: 'Impossible deadline',
  },
  {
    table: 'task',
    value: 'an unreadable local start',
    row: { title: 'Bad local start', start_instant: new Date(now).toISOString(), end_instant: inAnHour, start_local_text: 'xx' },
    screens: ['tasks', 'calendar'],
    shows: 'Bad local start',
  },
  {
    table: 'task',
    value: 'a resurface day that is no date',
    row: { title: 'Bad resurface day', status: 'follow_up', resurface_date: 'soon' },
    screens: ['tasks', 'board'],
    shows: 'Bad resurface day',
  },
  {
    table: 'task',
    value: 'a start after year 9999',
    row: { title: 'Start in year 275760', start_instant: '+275760-09-13T00:00:00.000Z', planned_date: null },
    screens: ['tasks', 'editor', 'calendar'],
    shows: 'Start in year 275760',
  },
  {
    table: 'task',
    // Year 9999 as written, 10000-01-01T04:00Z as an instant.
    value: 'a start that is year 10000 in UTC',
    row: {
      title: 'Start at the end of 9999',
      planned_date: new Date(now).toISOString().slice(0, 10),
      start_instant: '9999-12-31T23:00:00-05:00',
      end_instant: '9999-12-31T23:30:00-05:00',
      reminder_at_instant: '9999-12-31T23:59:00-12:00',
    },
    screens: ['tasks', 'editor', 'calendar'],
    shows: 'Start at the end of 9999',
  },
  {
    table: 'task',
    value: 'an unknown priority',
    row: { title: 'Priority two', priority: '2' },
    screens: ['tasks', 'editor', 'board'],
    shows: 'Priority two',
  },
  {
    table: 'task',
    value: 'an unknown status',
    row: { title: 'Status of another version', status: 'archived' },
    screens: ['tasks', 'editor', 'board'],
    shows: 'Status of another version',
  },
  { table: 'task', value: 'a BLOB title', row: { title: blob }, screens: ['tasks', 'board'], shows: (texts) => texts['taskList.untitled'] },
  {
    table: 'task',
    value: 'a long waiting-on text',
    row: { title: 'Long wait', status: 'blocked', waiting_on: 'someone '.repeat(150) },
    screens: ['tasks', 'board'],
    shows: 'Long wait',
  },
  {
    table: 'task',
    value: 'an unknown review interval',
    row: { title: 'Odd review interval', status: 'follow_up', resurface_date: '2099-01-01', review_interval: 'fortnight' },
    screens: ['tasks', 'board'],
    shows: 'Odd review interval',
  },
  {
    table: 'task',
    value: 'an odd order key',
    row: { title: 'Odd order key', board_order: '~~~~' },
    screens: ['board', 'backlog'],
    shows: 'Odd order key',
  },
  {
    table: 'task',
    value: 'a backlog task with an unknown priority',
    row: { title: 'Backlog priority two', status: 'backlog', priority: 'urgent' },
    screens: ['backlog'],
    shows: 'Backlog priority two',
  },
  // Projects: the grid, the sidebar and the project page.
  {
    table: 'project',
    value: 'a target date that is no date',
    row: { name: 'Garbage target', target_date: 'garbage' },
    screens: ['projects'],
    shows: 'Garbage target',
  },
  {
    table: 'project',
    value: 'an impossible target date',
    row: { name: 'February thirtieth', target_date: '2025-02-30' },
    screens: ['projects'],
    shows: 'February thirtieth',
  },
  {
    table: 'project',
    value: 'an unknown status',
    row: { name: 'Status of another build', status: 'paused' },
    screens: ['projects', 'projectPage'],
    shows: 'Status of another build',
  },
  {
    table: 'project',
    value: 'a colour that is no colour',
    row: { name: 'Odd colour', color: 'not-a-colour' },
    screens: ['projects'],
    shows: 'Odd colour',
  },
  // Workspaces: the switcher, the settings and the project groups.
  {
    table: 'workspace',
    value: 'a colour that is no colour',
    row: { name: 'Odd workspace colour', color: 'nope' },
    screens: ['settings', 'projects'],
    shows: 'Odd workspace colour',
  },
  {
    table: 'workspace',
    value: 'an archive time that is no time',
    row: { name: 'Half archived', archived_at: 'garbage' },
    screens: ['settings'],
    shows: 'Half archived',
  },
  // The editor's sections, and the board card's progress.
  { table: 'checklist_item', value: 'a BLOB step', row: { task_id: kTask, text: blob, order_key: 'a0' }, screens: ['editor', 'board'] },
  {
    table: 'checklist_item',
    value: 'an unknown done mark',
    row: { task_id: kTask, text: 'Step done twice', done: '2', order_key: 'a1' },
    screens: ['editor'],
    shows: 'Step done twice',
  },
  {
    table: 'checklist_item',
    value: 'an odd order key',
    row: { task_id: kTask, text: 'Step with an odd key', order_key: '~~~~' },
    screens: ['editor'],
    shows: 'Step with an odd key',
  },
  { table: 'checklist_item', value: 'a step of no task', row: { task_id: 'no-such-task', text: 'Orphaned step' }, screens: ['editor'] },
  {
    table: 'comment',
    value: 'a BLOB body',
    row: { id: '00000000-0000-7000-8000-300000000101', task_id: kTask, body: blob },
    screens: ['editor'],
  },
  {
    table: 'comment',
    value: 'an edit time that is no time and an id that is no v7 id',
    row: { id: 'comment-of-another-writer', task_id: kTask, body: 'Comment from elsewhere', edited_at: 'garbage' },
    screens: ['editor'],
    shows: 'Comment from elsewhere',
  },
  // Notes and their blocks.
  { table: 'note', value: 'a BLOB title', row: { title: blob }, screens: ['notes'] },
  {
    table: 'note',
    value: 'an edit time that is no time',
    row: { title: 'Note edited at garbage', edited_at: 'garbage' },
    screens: ['notes'],
    shows: 'Note edited at garbage',
  },
  {
    table: 'note',
    value: 'a project that does not exist',
    row: { title: 'Note of a lost project', project_id: 'no-such-project' },
    screens: ['notes'],
    shows: 'Note of a lost project',
  },
  {
    table: 'note_block',
    value: 'an unknown kind',
    row: { note_id: kNote, kind: 'table', text: 'Block of an unknown kind', order_key: 'a0' },
    screens: ['note'],
  },
  { table: 'note_block', value: 'a BLOB text', row: { note_id: kNote, kind: 'text', text: blob, order_key: 'a1' }, screens: ['note'] },
  {
    table: 'note_block',
    value: 'a conflict of no block',
    row: { note_id: kNote, kind: 'text', text: 'Conflict of nothing', conflict_of: 'no-such-block', order_key: 'a2' },
    screens: ['note'],
  },
  {
    table: 'note_block',
    value: 'no order key',
    row: { note_id: kNote, kind: 'text', text: 'Block without a key', order_key: null },
    screens: ['note'],
    shows: 'Block without a key',
  },
  // Meetings and their action items.
  {
    table: 'meeting_note',
    value: 'times that are no times and attendees that are no list',
    row: { note_id: kMeetingNote, start_instant: 'garbage', end_instant: 'later', start_local_text: 'soon', attendees: 'not json' },
    screens: ['notes', 'meeting', 'calendar'],
    shows: 'Meeting with odd times',
  },
  { table: 'action_item', value: 'a BLOB text', row: { note_id: kMeetingNote, text: blob, order_key: 'a0' }, screens: ['meeting'] },
  {
    table: 'action_item',
    value: 'an impossible due date',
    row: { note_id: kMeetingNote, text: 'Action due on the thirtieth', due_date: '2025-02-30', order_key: 'a1' },
    screens: ['meeting'],
    shows: 'Action due on the thirtieth',
  },
  {
    table: 'action_item',
    value: 'an owner of a thousand characters',
    row: { note_id: kMeetingNote, text: 'Action with a long owner', owner: 'o'.repeat(1000), order_key: 'a2' },
    screens: ['meeting'],
    shows: 'Action with a long owner',
  },
  // Brainstorms, their clusters and idea cards.
  {
    table: 'brainstorm',
    value: 'a BLOB title and an edit time that is no time',
    row: { title: blob, edited_at: 'garbage' },
    screens: ['notes'],
  },
  { table: 'cluster', value: 'a BLOB name', row: { brainstorm_id: kBrainstorm, name: blob, order_key: 'a0' }, screens: ['brainstorm'] },
  {
    table: 'cluster',
    value: 'an odd order key',
    row: { brainstorm_id: kBrainstorm, name: 'Cluster with an odd key', order_key: '~~~~' },
    screens: ['brainstorm'],
    shows: 'Cluster with an odd key',
  },
  { table: 'idea_card', value: 'a BLOB text', row: { brainstorm_id: kBrainstorm, text: blob, order_key: 'a0' }, screens: ['brainstorm'] },
  {
    table: 'idea_card',
    value: 'a cluster that does not exist',
    row: { brainstorm_id: kBrainstorm, cluster_id: 'no-such-cluster', text: 'Idea of a lost cluster', order_key: 'a1' },
    screens: ['brainstorm'],
    shows: 'Idea of a lost cluster',
  },
  // Settings: the briefing and the settings panel.
  {
    table: 'setting',
    value: 'a capacity that is no JSON',
    row: { key: 'briefing.daily_capacity_minutes', value: 'lots' },
    screens: ['today', 'settings'],
  },
  {
    table: 'setting',
    value: 'a morning time that is no time',
    row: { key: 'briefing.morning_time', value: '"25:99"' },
    screens: ['today', 'settings'],
  },
  { table: 'setting', value: 'a switch that holds an object', row: { key: 'reminders.digest', value: '{"on":1}' }, screens: ['settings'] },
];

// What each table needs beside the broken values, so that only the broken value is odd.
const kDefaults: Readonly<Record<string, Broken['row']>> = {
  task: { workspace_id: '$work', status: 'todo' },
  project: { workspace_id: '$work', color: '#7C5CD6', created_at: '2026-01-01T00:00:00.000Z', status: 'active' },
  workspace: { color: '#4F46A5', created_at: '2026-01-01T00:00:00.000Z' },
  checklist_item: { workspace_id: '$work', done: '0' },
  comment: { workspace_id: '$work' },
  note: { workspace_id: '$work', edited_at: '2026-05-01T00:00:00.000Z' },
  note_block: { workspace_id: '$work' },
  meeting_note: { workspace_id: '$work' },
  action_item: { workspace_id: '$work' },
  brainstorm: { workspace_id: '$work', edited_at: '2026-05-01T00:00:00.000Z' },
  cluster: { workspace_id: '$work' },
  idea_card: { workspace_id: '$work' },
  setting: {},
};

async function insertOf(table: string, row: Broken['row'], index: number, work: string) {
  const full: Record<string, Broken['row'][string]> = { ...kDefaults[table], ...row };
  if (full.id === undefined) {
    full.id =
      table === 'setting' ? await settingId(null, row.key as string) : `00000000-0000-7000-8000-4${String(index).padStart(11, '0')}`;
  }
  if (table === 'task' && full.created_at === undefined) full.created_at = `2026-05-01T00:00:${String(index % 60).padStart(2, '0')}.000Z`;
  const columns = Object.keys(full);
  const params: (string | number | null)[] = [];
  const values = columns.map((column) => {
    const value = full[column];
    if (value !== null && typeof value === 'object') return `X'${value.blob}'`;
    params.push(value === '$work' ? work : (value ?? null));
    return '?';
  });
  return { sql: `INSERT INTO ${table} (${columns.join(', ')}) VALUES (${values.join(', ')})`, params };
}

async function seedBroken(browser: Browser): Promise<void> {
  const [work] = (await hostCall(browser, 'sqlite_select', {
    sql: 'SELECT id FROM workspace WHERE seed_key IS NOT NULL ORDER BY created_at LIMIT 1',
    params: [],
  })) as { id: string }[];
  const statements = [];
  for (const [index, entry] of [...anchors, ...broken].entries()) statements.push(await insertOf(entry.table, entry.row, index, work!.id));
  await hostCall(browser, 'write_atomic', { statements });
}

// What the page reads out: its text and the values of its text boxes (an action item's text is one).
function pageText(): string {
  const boxes = [...document.querySelectorAll('input, textarea')].map((box) => (box as HTMLInputElement).value);
  return `${document.body.textContent ?? ''} ${boxes.join(' ')}`;
}

async function expectUsable(browser: Browser, where: string): Promise<void> {
  await (await browser.$('.shell-nav')).waitForExist({ timeout: 30_000 });
  const state = await browser.execute(() => ({
    errors: document.querySelectorAll('.screen-error').length,
    root: document.querySelectorAll('.screen-error-root').length,
    main: document.querySelector('.shell-main')?.getBoundingClientRect().height ?? 0,
    nulls: /\bnull\b|undefined|\[object Object\]|Invalid Date|NaN/.test(document.querySelector('.shell')?.textContent ?? ''),
  }));
  expect(state.root, `the window replaced on ${where}`).toBe(0);
  expect(state.errors, `a pane replaced by its error on ${where}`).toBe(0);
  expect(state.main, `the main area of ${where}`).toBeGreaterThan(100);
  expect(state.nulls, `a raw value shown on ${where}`).toBe(false);
}

async function expectShown(browser: Browser, screen: Screen, texts: Texts): Promise<void> {
  const shown = await browser.execute(pageText);
  for (const entry of broken) {
    if (entry.shows === undefined || entry.screens[0] !== screen) continue;
    const text = typeof entry.shows === 'function' ? entry.shows(texts) : entry.shows;
    expect(shown, `${entry.table} with ${entry.value} on ${screen}`).toContain(text);
  }
}

const navItem = (browser: Browser, label: string) => browser.$(`//button[contains(@class,"shell-nav-item")][normalize-space()="${label}"]`);

async function openNoteItem(browser: Browser, title: string, texts: Texts): Promise<void> {
  await (await navItem(browser, texts['shell.nav.notes'])).click();
  const row = await browser.$(`//button[contains(@class,"nl-row")][.//*[contains(normalize-space(),"${title}")]]`);
  await row.waitForExist({ timeout: 30_000 });
  await row.click();
}

describe.each([
  { language: 'en', texts: englishTexts },
  { language: 'fa', texts: persianTexts },
] as const)('broken stored values in $language', ({ language, texts }) => {
  it('leave every screen that shows them drawn, with what can be read', async () => {
    const program = await startInLanguage(session, language);
    const { browser } = program;
    await browser.setWindowSize(1280, 800);
    await seedBroken(browser);
    // The morning of today on the page's clock, so that Today shows the briefing whatever the hour.
    await browser.execute(() => {
      const today = new Date();
      location.assign(`/?clock=${encodeURIComponent(new Date(today.getFullYear(), today.getMonth(), today.getDate(), 9).toISOString())}`);
    });
    await waitFor(async () => (await browser.execute(() => location.search)).includes('clock') || undefined, 'the page with its clock');
    await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 30_000 });
    await settleReminderQuestion(browser);
    const shot = (name: string) => saveScreenshot(program, `stored values ${name} ${language}`, { fromTop: true });

    await (await browser.$('.briefing')).waitForExist({ timeout: 30_000 });
    await expectUsable(browser, 'Today');
    await shot('today');

    await (await navItem(browser, texts['shell.nav.tasks'])).click();
    await waitFor(async () => (await browser.$$('.task-grid-data-row').length) >= 10 || undefined, 'the task rows');
    await expectUsable(browser, 'Tasks');
    await expectShown(browser, 'tasks', texts);
    await shot('tasks');

    // The editor of each task whose broken value it shows, then of the task with odd steps and comments.
    for (const title of [
      'Impossible deadline',
      'Start in year 275760',
      'Start at the end of 9999',
      'Priority two',
      'Status of another version',
      'Task with odd steps',
    ]) {
      await (await browser.$(`//*[contains(@class,"task-grid-data-row")][.//*[normalize-space()="${title}"]]`)).click();
      const dialog = await browser.$(`//*[@role="dialog"][@aria-label="${texts['app.region.editTask']}"]`);
      await dialog.waitForExist({ timeout: 30_000 });
      await expectUsable(browser, `the editor of ${title}`);
      const select = await browser.execute(() => document.querySelector('[role="dialog"]')?.textContent ?? '');
      expect(select, `the editor of ${title}`).not.toContain('Select an item');
      if (title === 'Task with odd steps') {
        await (await browser.$(`//*[@role="dialog"]//*[contains(text(),"Comment from elsewhere")]`)).waitForExist({ timeout: 30_000 });
        await expectShown(browser, 'editor', texts);
        await shot('editor');
      }
      if (title === 'Start at the end of 9999') {
        // Its day stays; its times read as empty, ready to be typed again.
        const times = await browser.execute(() =>
          Array.from(document.querySelectorAll('[role="dialog"] .when-times .ui-date-shown')).map((shown) => shown.textContent),
        );
        expect(times).toEqual([texts['taskForm.field.notSet'], texts['taskForm.field.notSet']]);
      }
      if (title === 'Priority two') {
        expect(select).toContain('2');
        await shot('editor priority');
      }
      await browser.keys('Escape');
      await dialog.waitForExist({ reverse: true, timeout: 30_000 });
    }

    await (await navItem(browser, texts['shell.nav.board'])).click();
    await (await browser.$('.board')).waitForExist({ timeout: 30_000 });
    await expectUsable(browser, 'the board');
    await expectShown(browser, 'board', texts);
    // The task of an unknown status is named as a count, not left out without a word.
    expect(await (await browser.$('.board-unplaced')).getText()).toBe(texts['board.unplaced.one'].replace('{N}', '1'));
    // A waiting-on text is clamped: the card stays a card's height.
    const tallest = await browser.execute(() =>
      Math.max(...[...document.querySelectorAll('.kb-card')].map((card) => card.getBoundingClientRect().height)),
    );
    expect(tallest, 'the tallest card').toBeLessThan(200);
    await shot('board');

    await (await navItem(browser, texts['shell.nav.backlog'])).click();
    await (await browser.$('.backlog, .bl-band')).waitForExist({ timeout: 30_000 });
    await expectUsable(browser, 'the backlog');
    await expectShown(browser, 'backlog', texts);

    await (await navItem(browser, texts['shell.nav.calendar'])).click();
    for (const [view, shown] of [
      ['calendar.view.week', '.cal-view-week'],
      ['calendar.view.month', '.cal-view-month'],
      ['calendar.view.day', '.cal-view-day'],
    ] as const) {
      await (await browser.$(`//*[@role="tab"][normalize-space()="${texts[view]}"]`)).click();
      await (await browser.$(shown)).waitForExist({ timeout: 30_000 });
      await expectUsable(browser, view);
    }
    await shot('calendar');

    await (await browser.$('.shell-projects-heading')).click();
    await (await browser.$(`//*[contains(text(),"Garbage target")]`)).waitForExist({ timeout: 30_000 });
    await expectUsable(browser, 'the projects');
    await expectShown(browser, 'projects', texts);
    await shot('projects');
    await (await browser.$(`//button[contains(@class,"shell-project")][.//*[normalize-space()="Status of another build"]]`)).click();
    await (await browser.$(`//*[@role="tab"][normalize-space()="${texts['shell.tasksView.board']}"]`)).waitForExist({ timeout: 30_000 });
    await expectUsable(browser, 'the project page');
    await expectShown(browser, 'projectPage', texts);
    await shot('project page');

    await (await navItem(browser, texts['shell.nav.notes'])).click();
    await (await browser.$(`//*[contains(text(),"Note edited at garbage")]`)).waitForExist({ timeout: 30_000 });
    await expectUsable(browser, 'the notes');
    await expectShown(browser, 'notes', texts);
    await shot('notes');
    for (const [title, screen] of [
      ['Note with odd blocks', 'note'],
      ['Meeting with odd times', 'meeting'],
      ['Brainstorm with odd parts', 'brainstorm'],
    ] as const) {
      await openNoteItem(browser, title, texts);
      await waitFor(
        async () =>
          (await browser.execute(pageText)).includes(
            screen === 'note' ? 'Block without a key' : screen === 'meeting' ? 'Action with a long owner' : 'Idea of a lost cluster',
          ) || undefined,
        `the ${screen} drawn`,
      );
      await expectUsable(browser, `the ${screen}`);
      await expectShown(browser, screen, texts);
      await shot(screen);
    }

    await (await browser.$('.shell-settings')).click();
    await (await browser.$('.settings-panel')).waitForExist({ timeout: 30_000 });
    await waitFor(async () => (await browser.execute(pageText)).includes('Half archived') || undefined, 'the workspaces listed');
    await expectUsable(browser, 'the settings');
    await expectShown(browser, 'settings', texts);
    await shot('settings');
  });
});
