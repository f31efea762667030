// The briefing's summary in the real program, in English and in Persian, one start each: signed
// out it is the device's and nothing reaches the sync server; signed in against the test identity
// provider and the test sync server, after the morning time, it is the server's; and when the
// server's AI budget is used up, the device's again with the limit under it.
import { describe, expect, it } from 'vitest';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import { hostCall, programSession, reloadInPersian, saveScreenshot, type Program, waitFor } from './harness';
import { authState, dirsWithBrowser, signIn, testServersPerFile } from './signInSupport';

const session = programSession();

const servers = testServersPerFile();

type Browser = WebdriverIO.Browser;
type Texts = Readonly<Record<keyof typeof englishTexts, string>>;

const today = '2026-05-13';

/** Opens the page again with its clock at 09:00 of `today` in the program's zone, after the 07:30 morning time. */
async function openAtNine(browser: Browser): Promise<void> {
  await browser.execute((d: string) => {
    const [y, m, dd] = d.split('-').map(Number);
    location.assign(`/?clock=${encodeURIComponent(new Date(y!, m! - 1, dd, 9, 0).toISOString())}`);
  }, today);
  await waitFor(async () => (await browser.execute(() => location.search)).includes('clock') || undefined, 'the page with its clock');
  await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 30_000 });
}

/** An overdue task and one due today, straight into the database. */
async function seedTasks(browser: Browser, titles: { late: string; rent: string }): Promise<{ late: string; rent: string }> {
  const [work] = (await hostCall(browser, 'sqlite_select', {
    sql: 'SELECT id FROM workspace WHERE seed_key IS NOT NULL ORDER BY created_at LIMIT 1',
    params: [],
  })) as { id: string }[];
  const ids = { late: '00000000-0000-7000-8000-0000000000a1', rent: '00000000-0000-7000-8000-0000000000a2' };
  for (const [id, title, deadline] of [
    [ids.late, titles.late, '2026-05-11'],
    [ids.rent, titles.rent, today],
  ] as const) {
    await hostCall(browser, 'sqlite_execute', {
      sql: 'INSERT INTO task (id, title, created_at, workspace_id, status, deadline) VALUES (?, ?, ?, ?, ?, ?)',
      params: [id, title, '2026-05-01T00:00:00.000Z', work?.id, 'todo', deadline],
    });
  }
  return ids;
}

/** The summary once it has settled on `footers`: its bullets' texts and its footers. A reloaded page shows the
 * device's summary before it knows the stored user, so only the whole footer line tells the settled one. */
async function settledSummary(browser: Browser, footers: readonly string[]): Promise<{ bullets: string[]; footers: string[] }> {
  return waitFor(
    async () => {
      const shown = await browser.execute(() => {
        const panel = document.querySelector('.briefing-summary[aria-busy="false"]');
        const texts = (selector: string) => [...(panel?.querySelectorAll(selector) ?? [])].map((node) => node.textContent ?? '');
        return panel === null ? null : { bullets: texts('.briefing-bullet-text'), footers: texts('.briefing-footer') };
      });
      return shown && shown.footers.join('\n') === footers.join('\n') ? shown : undefined;
    },
    `the summary with "${footers.join(' / ')}"`,
  );
}

const summaryCalls = () => servers.sync.requests.filter((request) => request.path === '/briefing/summary');

const cases = [
  {
    language: 'en',
    texts: englishTexts as Texts,
    titles: { late: 'Call the bank', rent: 'Pay the rent' },
    serverText: 'Pay the rent first: it is due today',
  },
  {
    language: 'fa',
    texts: persianTexts,
    titles: { late: 'تماس با بانک', rent: 'پرداخت اجاره' },
    serverText: 'اول اجاره را بپردازید؛ مهلتش امروز است',
  },
] as const;

describe.each(cases)('the briefing summary in $language', ({ language, texts, titles, serverText }) => {
  it("is the device's signed out, the server's signed in, and the device's with the limit when the budget is used up", async () => {
    const program: Program = await session.start({ dirs: dirsWithBrowser(), keyring: true });
    const { browser } = program;
    await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 30_000 });
    if (language === 'fa') await reloadInPersian(browser);
    const ids = await seedTasks(browser, titles);
    await openAtNine(browser);
    expect(await authState(program)).toBe('signed-out');

    const deviceBullets = [
      texts['briefing.bullet.overdue'].replace('{title}', titles.late),
      texts['briefing.bullet.dueToday'].replace('{title}', titles.rent),
    ];
    expect(await settledSummary(browser, [texts['briefing.writtenOnDevice']])).toEqual({
      bullets: deviceBullets,
      footers: [texts['briefing.writtenOnDevice']],
    });
    await saveScreenshot(program, `briefing summary signed out (${language})`);

    // Signing in brings the server's summary; its bullet about a task this device lacks is left out.
    servers.sync.summaryNext({
      kind: 'bullets',
      bullets: [
        { taskId: ids.rent, text: serverText },
        { taskId: '00000000-0000-7000-8000-0000000000ff', text: 'Not on this device' },
      ],
    });
    expect(summaryCalls()).toEqual([]);
    // The server takes its time: the device's bullets show with a placeholder until it answers.
    servers.sync.faults.delayNext(2000, { path: '/briefing/summary' });
    await signIn(program, servers.idp);
    await (await browser.$('.briefing-summary[aria-busy="true"] .briefing-summary-skeleton')).waitForExist({ timeout: 30_000 });
    await saveScreenshot(program, `briefing summary being written (${language})`);
    expect(await settledSummary(browser, [texts['briefing.writtenByAi']])).toEqual({
      bullets: [serverText],
      footers: [texts['briefing.writtenByAi']],
    });
    expect(servers.sync.summaryRequests).toEqual([
      { subject: 'alice', localDate: today, timeZone: expect.any(String), locale: language, force: false },
    ]);
    await saveScreenshot(program, `briefing summary from the server (${language})`);

    // A new page asks again; the budget is used up.
    servers.sync.summaryNext({ kind: 'budgetReached' });
    await openAtNine(browser);
    expect(await settledSummary(browser, [texts['briefing.writtenOnDevice'], texts['briefing.aiLimitReached']])).toEqual({
      bullets: deviceBullets,
      footers: [texts['briefing.writtenOnDevice'], texts['briefing.aiLimitReached']],
    });
    expect(servers.sync.summaryRequests).toHaveLength(2);
    await saveScreenshot(program, `briefing summary at the AI limit (${language})`);
  });
});
