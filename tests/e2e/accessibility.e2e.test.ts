// An accessibility scan of the screens in the real program, in English and in Persian: axe-core
// over the whole page of each screen (the needs-attention sheet and the texts screen in a program
// that signs in from that sheet against the test servers); a violation of any impact fails the test.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, expect, it } from 'vitest';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import {
  callHost,
  pressKey,
  programSession,
  reloadInPersian,
  saveScreenshot,
  selectRows,
  settleReminderQuestion,
  startInLanguage,
  waitFor,
  waitForDatabase,
} from './harness';
import { authState, dirsWithBrowser, signIn, testServersPerFile } from './signInSupport';

const session = programSession();
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

type Browser = WebdriverIO.Browser;
type Texts = typeof englishTexts;

interface Finding {
  readonly screen: string;
  readonly rule: string;
  readonly impact: string;
  readonly targets: readonly string[];
}

async function scan(browser: Browser, screen: string): Promise<Finding[]> {
  if (!(await browser.execute(() => 'axe' in window))) await browser.execute(axeSource);
  const found = await browser.execute(async () => {
    const axe = (window as unknown as { axe: { run: (...args: unknown[]) => Promise<AxeResults> } }).axe;
    interface AxeResults {
      violations: { id: string; impact: string | null; nodes: { target: unknown[] }[] }[];
    }
    const results = await axe.run(document, { resultTypes: ['violations'] });
    return results.violations.map((violation) => ({
      rule: violation.id,
      impact: violation.impact ?? '',
      targets: violation.nodes.map((node) => node.target.map(String).join(' ')),
    }));
  });
  return found.map((finding) => ({ screen, ...finding }));
}

async function seed(browser: Browser): Promise<void> {
  const [work] = await selectRows(browser, 'SELECT id FROM workspace WHERE seed_key IS NOT NULL ORDER BY created_at LIMIT 1');
  const now = new Date();
  const at = (hour: number) => new Date(now.getFullYear(), now.getMonth(), now.getDate(), hour, 0).toISOString();
  const tasks = [
    ['Write the report', 'todo', at(9), at(10), 1],
    ['Call the bank', 'backlog', null, null, null],
    ['Plan the launch', 'in_progress', null, null, 2],
  ] as const;
  const statements = tasks.map(([title, status, start, end, priority], i) => ({
    sql: 'INSERT INTO task (id, title, created_at, workspace_id, status, start_instant, end_instant, priority) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
    params: [`00000000-0000-7000-8000-3${String(i).padStart(11, '0')}`, title, at(8), work?.id, status, start, end, priority],
  }));
  const reply = (await callHost(browser, 'write_atomic', { statements })) as { err?: string };
  if (reply.err !== undefined) throw new Error(reply.err);
}

const byText = (selector: string, text: string) =>
  `//*[contains(concat(" ", normalize-space(@class), " "), " ${selector} ")][normalize-space()="${text}"]`;

/**
 * Presses what `xpath` finds once it stands still, until `shown` shows: a press that a loaded
 * page lost (the element still there and nothing shown long after) is pressed once more.
 */
async function open(browser: Browser, xpath: string, shown: string): Promise<void> {
  const target = await browser.$(xpath);
  await target.waitForDisplayed({ timeout: 30_000 });
  let place = '';
  await waitFor(async () => {
    const now = JSON.stringify(await target.getLocation());
    const still = now === place;
    place = now;
    return still || undefined;
  }, `${xpath} standing still`);
  await target.click();
  const result = await browser.$(shown);
  const appeared = await result.waitForDisplayed({ timeout: 15_000 }).catch(() => false);
  if (appeared) return;
  if (await target.isDisplayed().catch(() => false)) await target.click();
  await result.waitForDisplayed({ timeout: 30_000 });
}

describe.each([
  { language: 'en', texts: englishTexts },
  { language: 'fa', texts: persianTexts as Texts },
] as const)('the screens in $language', ({ language, texts }) => {
  it('have no accessibility violations of any impact', async () => {
    const program = await startInLanguage(session, language);
    const { browser } = program;
    await browser.setWindowSize(1280, 800);
    await seed(browser);
    await browser.execute(() => location.reload());
    await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 30_000 });
    await settleReminderQuestion(browser);
    const findings: Finding[] = [];
    const look = async (screen: string) => {
      const found = await scan(browser, screen);
      if (found.length > 0) console.warn(JSON.stringify(found));
      findings.push(...found);
      await saveScreenshot(program, `a11y ${screen} ${language}`);
    };
    const nav = (key: keyof Texts) => byText('shell-nav-item', texts[key]);

    await (await browser.$('.briefing, .night-review, .today-plan')).waitForExist({ timeout: 30_000 });
    await look('today');
    await open(browser, nav('shell.nav.tasks'), '.task-grid-data-row');
    await look('tasks');
    const editor = `//section[@aria-label="${texts['app.region.editTask']}"]`;
    await open(browser, '(//div[contains(@class,"task-grid-data-row")])[1]//div[contains(@class,"task-grid-col-title")]', editor);
    await look('editor');
    await browser.keys('Escape');
    await waitFor(async () => !(await (await browser.$(editor)).isExisting()) || undefined, 'the editor closed');
    await open(browser, nav('shell.nav.board'), '.kb-card, .board');
    await look('board');
    await open(browser, nav('shell.nav.backlog'), '.backlog, .kb-card');
    await look('backlog');
    await open(browser, nav('shell.nav.calendar'), '.cal-view-week');
    await look('calendar week');
    await open(browser, `//*[@role="tab"][normalize-space()="${texts['calendar.view.month']}"]`, '.cal-view-month');
    await look('calendar month');
    await open(browser, `//*[@role="tab"][normalize-space()="${texts['calendar.view.day']}"]`, '.cal-view-day');
    await look('calendar day');

    await open(browser, nav('shell.nav.notes'), '.notes-screen');
    await look('notes');
    await (await browser.$(`//button[normalize-space()="${texts['notes.list.new']}"]`)).click();
    await open(browser, `//*[@role="menuitem"][normalize-space()="${texts['meetings.new.meeting']}"]`, '.mh-root');
    await look('meeting');
    await (await browser.$(`//button[normalize-space()="${texts['notes.list.new']}"]`)).click();
    await open(browser, `//*[@role="menuitem"][normalize-space()="${texts['brainstorm.new']}"]`, '.bs-root');
    await look('brainstorm');

    await open(browser, '//button[contains(@class,"shell-settings")]', '.settings-panel');
    await look('settings');
    await open(browser, byText('settings-panel-entry', texts['trash.title']), '.trash-page');
    await look('trash');
    await open(browser, '//button[contains(@class,"trash-back")]', '.settings-panel');
    await open(browser, byText('settings-panel-entry', texts['reminder.settings.title']), '.reminder-settings-page');
    await look('reminder settings');

    await browser.setWindowSize(400, 780);
    await browser.execute(() => location.reload());
    await (await browser.$('#app-ready[data-database="ready"] .shell-nav')).waitForDisplayed({ timeout: 30_000 });
    await look('phone today');
    // The phone reaches the settings from the workspace sheet, and the briefing's settings have a page of their own.
    await open(browser, '//button[contains(@class,"profile-pill")]', '.profile-option-settings');
    await open(browser, '//button[contains(@class,"profile-option-settings")]', '.settings-panel');
    await open(browser, byText('settings-panel-entry', texts['briefing.settings.title']), '.briefing-settings-page');
    await look('phone briefing settings');

    expect(findings).toEqual([]);
  }, 240_000);
});

describe.each([
  { language: 'en', texts: englishTexts },
  { language: 'fa', texts: persianTexts as Texts },
] as const)('signing in from the needs-attention sheet, in $language', ({ language, texts }) => {
  const servers = testServersPerFile();

  it('is offered while the indicator asks for attention, and the sheet and texts screen pass the scan', async () => {
    const program = await session.start({ dirs: dirsWithBrowser(), keyring: true });
    const { browser } = program;
    await browser.setWindowSize(1280, 800);
    await waitForDatabase(browser);
    if (language === 'fa') {
      await reloadInPersian(browser);
      await waitForDatabase(browser);
    }
    // A change from another device that could not be applied here, as the pull records it.
    const reply = (await callHost(browser, 'write_atomic', {
      statements: [
        {
          sql:
            'INSERT INTO needs_attention (op_id, task_id, reason, quarantined_at, kind, entity_type, entity_id, field, seq, op_type) ' +
            "VALUES ('pull:41', NULL, 'SYNC_FIELD_INVALID', ?, 'incoming', 'task', '00000000-0000-7000-8000-400000000041', 'title', 41, 'update')",
          params: [new Date().toISOString()],
        },
      ],
    })) as { err?: string };
    expect(reply.err).toBeUndefined();
    await browser.execute(() => location.reload());
    await waitForDatabase(browser);
    await settleReminderQuestion(browser);
    expect(await authState(program)).toBe('signed-out');

    // Attention wins the indicator over "Sign in to sync"; the sheet keeps the way in.
    const pill = await browser.$('button[data-sync-state="needs-attention"]');
    await pill.waitForExist({ timeout: 30_000 });
    expect(await browser.$('[data-sync-state="sign-in"]').isExisting()).toBe(false);
    await pill.click();
    const signInButton = await browser.$('.attention-sheet .attention-signin button');
    await signInButton.waitForDisplayed({ timeout: 30_000 });
    expect(await signInButton.getText()).toBe(texts['syncIndicator.signIn.phone']);
    expect(await browser.execute(() => document.querySelector('.attention-signin .attention-row-title')?.textContent)).toBe(
      texts['syncIndicator.signIn.desktop'],
    );
    expect((await browser.$$('.attention-rows .attention-row')).length).toBe(1);
    const findings = await scan(browser, 'needs attention');
    await saveScreenshot(program, `a11y needs attention ${language}`);

    await signIn(program, servers.idp, '.attention-sheet .attention-signin button');
    await (await browser.$('.attention-signin')).waitForExist({ reverse: true, timeout: 30_000 });
    // Signed in, the entry still waits in the sheet.
    expect((await browser.$$('.attention-rows .attention-row')).length).toBe(1);
    await pressKey(browser, 'Escape');
    await (await browser.$('.attention-sheet')).waitForExist({ reverse: true, timeout: 30_000 });

    await open(browser, '//button[contains(@class,"shell-settings")]', '.settings-panel');
    await open(browser, byText('settings-panel-entry', texts['texts.title']), '.texts-grid-body [role="row"]');
    findings.push(...(await scan(browser, 'texts')));
    await saveScreenshot(program, `a11y texts ${language}`);
    if (findings.length > 0) console.warn(JSON.stringify(findings));
    expect(findings).toEqual([]);
  }, 240_000);
});
