// The month view and the morning briefing over 10,000 tasks in the real program, each beside the
// bare sqlite_select of the same rows through the host in the same run, and the briefing facts
// built over those rows beside that query. Sides alternate run by run; figures only.
import { it } from 'vitest';
import { SqliteCommandAdapter, type DatabaseAdapter, type SqlParam, type SqlStatement } from '../../client/data/adapter';
import { runMigrations } from '../../client/data/migrations';
import { englishTexts, type TextKey } from '../../client/i18n/en';
import { buildBriefingFacts } from '../../client/planning/briefingFacts';
import { listBriefingTasks, listTasks } from '../../client/tasks/model/taskRepository';
import { BridgeHost } from '../../client/test-support/bridge';
import { listWorkspaces, seedWorkspaces } from '../../client/workspaces/workspaceStore';
import { makeDataDirs, programSession } from '../../tests/e2e/harness';
import { reportBudget } from '../budget';

const session = programSession();
const kTasks = Number(process.env.BENCH_TASKS ?? 10_000);
const kRuns = Number(process.env.BENCH_RUNS ?? 9);
const kToday = '2026-05-13';
const kZone = 'UTC';
const kStatuses = ['todo', 'todo', 'in_progress', 'backlog', 'backlog', 'done', 'blocked'] as const;

function dayOffset(offset: number): string {
  return new Date(Date.parse(`${kToday}T00:00:00Z`) + offset * 86_400_000).toISOString().slice(0, 10);
}

// Spread over four months around today: a third timed, a third on a planned day, a third with a deadline.
function taskStatements(workspaces: readonly string[]): SqlStatement[] {
  const statements: SqlStatement[] = [];
  for (let i = 0; i < kTasks; i++) {
    const day = dayOffset((i % 120) - 60);
    const kind = i % 3;
    const hour = 8 + (i % 10);
    const start = kind === 0 ? `${day}T${String(hour).padStart(2, '0')}:00:00.000Z` : null;
    const end = kind === 0 ? `${day}T${String(hour + 1).padStart(2, '0')}:00:00.000Z` : null;
    statements.push({
      sql:
        'INSERT INTO task (id, title, created_at, workspace_id, status, planned_date, deadline, start_instant, end_instant, ' +
        'start_local_text, end_local_text, tz_id, board_order) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
      params: [
        `00000000-0000-7000-8000-${String(i).padStart(12, '0')}`,
        `Task ${i + 1}`,
        '2026-05-01T00:00:00.000Z',
        workspaces[i % workspaces.length]!,
        kStatuses[i % kStatuses.length]!,
        kind === 1 ? day : null,
        kind === 2 ? day : null,
        start,
        end,
        start === null ? null : `${day} ${String(hour).padStart(2, '0')}:00`,
        end === null ? null : `${day} ${String(hour + 1).padStart(2, '0')}:00`,
        start === null ? null : kZone,
        `a${String(i).padStart(6, '0')}`,
      ],
    });
  }
  return statements;
}

/** The statements a repository query sends, caught on their way to the host. */
async function statementsOf(query: (adapter: DatabaseAdapter) => Promise<unknown>): Promise<SqlStatement[]> {
  const caught: SqlStatement[] = [];
  const catcher: DatabaseAdapter = {
    open: async () => {},
    execute: async () => {},
    writeAtomic: async () => {},
    select: async (sql, params) => {
      caught.push({ sql, params: [...(params ?? [])] });
      return [];
    },
  };
  await query(catcher);
  return caught;
}

const median = (values: readonly number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[mid]! : (sorted[mid - 1]! + sorted[mid]!) / 2;
};
const percentile = (values: readonly number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.round((sorted.length - 1) * p)))]!;
};
const fixed = (n: number) => n.toFixed(2);

/**
 * Runs the two sides `runs` times, alternating which goes first, and prints the median ratio with its spread,
 * beside `budget` (the highest ratio within budget) when the figure has one.
 */
async function compare(name: string, rows: number, bareSide: () => Promise<number>, viewSide: () => Promise<number>, budget?: number) {
  const bares: number[] = [];
  const views: number[] = [];
  const ratios: number[] = [];
  for (let run = 0; run < kRuns; run++) {
    let bare: number;
    let view: number;
    if (run % 2 === 0) {
      bare = await bareSide();
      view = await viewSide();
    } else {
      view = await viewSide();
      bare = await bareSide();
    }
    bares.push(bare);
    views.push(view);
    ratios.push(view / bare);
  }
  console.log(
    `${name.padEnd(22)} ${String(rows).padStart(6)}   ${fixed(median(bares)).padStart(12)}   ${fixed(median(views)).padStart(10)}   ${fixed(median(ratios))} (p10 ${fixed(percentile(ratios, 0.1))}, p90 ${fixed(percentile(ratios, 0.9))})`,
  );
  if (budget !== undefined) {
    reportBudget({
      what: `${name} over ${kTasks} tasks, against its bare query`,
      value: median(ratios),
      low: percentile(ratios, 0.1),
      high: percentile(ratios, 0.9),
      unit: '×',
      max: budget,
    });
  }
}

it('times the month view and the briefing over 10,000 tasks', async () => {
  const dirs = makeDataDirs();
  const host = new BridgeHost(`${dirs.XDG_DATA_HOME}/com.quorvane.desktop`);
  const adapter = new SqliteCommandAdapter((command, args) => host.call(command, args));
  await runMigrations(adapter);
  await seedWorkspaces(adapter);
  const workspaces = await listWorkspaces(adapter);
  await adapter.writeAtomic(taskStatements(workspaces.map((workspace) => workspace.id)));

  const monthQuery = await statementsOf((a) => listTasks(a));
  const briefingQuery = await statementsOf((a) => listBriefingTasks(a));
  const bareInHost = async (statements: readonly SqlStatement[]) => {
    const start = performance.now();
    await Promise.all(statements.map((s) => host.call('sqlite_select', { sql: s.sql, params: s.params })));
    return performance.now() - start;
  };

  console.log(`\n${kTasks} tasks over four months; ratios are the median of ${kRuns} alternating pairs with p10-p90`);
  console.log(`what                     rows   bare query ms    shown ms   ratio`);
  // The facts are a plain function of the rows: time them in this process beside the same query.
  const briefingRows = await listBriefingTasks(adapter);
  await compare(
    'briefing facts',
    briefingRows.length,
    () => bareInHost(briefingQuery),
    async () => {
      const rows = await listBriefingTasks(adapter);
      const start = performance.now();
      buildBriefingFacts(rows, workspaces, kToday, kZone, 360);
      return performance.now() - start;
    },
  );
  await host.close({ keepData: true });

  const program = await session.start({ dirs });
  const { browser } = program;
  await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 60_000 });
  await browser.setWindowSize(1280, 800);
  await browser.setTimeout({ script: 300_000 });
  await browser.execute((day: string) => {
    const [y, m, d] = day.split('-').map(Number);
    location.assign(`/?clock=${encodeURIComponent(new Date(y!, m! - 1, d, 9, 0).toISOString())}`);
  }, kToday);
  await (await browser.$('#app-ready[data-database="ready"] .briefing-desktop')).waitForExist({ timeout: 180_000 });

  const bareInPage = (statements: readonly SqlStatement[]) =>
    browser.executeAsync(
      (list: { sql: string; params: SqlParam[] }[], done: (ms: number) => void) => {
        const handler = (window as unknown as { __QUORVANE_HOST__: { invoke(t: string): Promise<unknown> } }).__QUORVANE_HOST__;
        const start = performance.now();
        void Promise.all(list.map((s) => handler.invoke(JSON.stringify({ cmd: 'sqlite_select', args: s })))).then(() =>
          done(performance.now() - start),
        );
      },
      statements.map((s) => ({ sql: s.sql, params: [...s.params] })),
    );

  // From the tasks view, once its rows are drawn, press a navigation item and wait for `ready`, painted.
  // With `then`, the element `then.press` is pressed as soon as `ready` shows, and the time runs on
  // until `then.ready` is painted: the calendar opened and its month tab pressed as a user does.
  // A traced open also answers when each step of it happened, from the click: each host call and
  // its reply, each frame, `ready` in the page.
  const show = (nav: TextKey, ready: string, then?: { readonly press: string; readonly ready: string }, traced = false) =>
    browser.executeAsync(
      (
        away: string,
        target: string,
        selector: string,
        next: { press: string; ready: string } | null,
        trace: boolean,
        done: (result: { ms: number; steps: string[] }) => void,
      ) => {
        const item = (text: string) =>
          Array.from(document.querySelectorAll<HTMLElement>('.shell-nav-item')).find((button) => button.textContent?.trim() === text)!;
        const host = (window as unknown as { __QUORVANE_HOST__: { invoke(t: string): Promise<unknown> } }).__QUORVANE_HOST__;
        const invoke = host.invoke;
        const steps: string[] = [];
        let began = 0;
        const mark = (what: string) => steps.push(`${(performance.now() - began).toFixed(1)} ${what}`);
        item(away).click();
        const awayDrawn = () => {
          if (document.querySelector('.loading-view') || !document.querySelector('.task-grid-data-row'))
            return requestAnimationFrame(awayDrawn);
          requestAnimationFrame(() => {
            let tracing = trace;
            if (trace) {
              host.invoke = (text: string) => {
                const what = (JSON.parse(text) as { cmd: string }).cmd;
                mark(`call ${what}`);
                return invoke.call(host, text).then((reply) => {
                  mark(`reply ${what}, ${String(reply).length} characters`);
                  return reply;
                });
              };
              const frame = () => {
                if (!tracing) return;
                mark('frame');
                requestAnimationFrame(frame);
              };
              requestAnimationFrame(frame);
            }
            began = performance.now();
            item(target).click();
            let wanted = selector;
            let pressed = next === null;
            const check = () => {
              if (!document.querySelector(wanted)) return requestAnimationFrame(check);
              if (trace) mark(`${wanted} in the page`);
              if (!pressed && next !== null) {
                pressed = true;
                wanted = next.ready;
                document.querySelector<HTMLElement>(next.press)!.click();
                return requestAnimationFrame(check);
              }
              requestAnimationFrame(() => {
                const ms = performance.now() - began;
                tracing = false;
                host.invoke = invoke;
                done({ ms, steps });
              });
            };
            check();
          });
        };
        awayDrawn();
      },
      englishTexts['shell.nav.tasks'],
      englishTexts[nav],
      ready,
      then ?? null,
      traced,
    );
  // The month is reached through the navigation that loads it: the calendar opens on its week, then
  // the month tab is pressed.
  const showMonth = (traced = false) =>
    show(
      'shell.nav.calendar',
      '.cal-view-week .cal-appointment',
      { press: '.cal-view-switch [role="tab"]:nth-child(3)', ready: '.cal-view-month .cal-appointment' },
      traced,
    );
  const showWeek = (traced = false) => show('shell.nav.calendar', '.cal-view-week .cal-appointment', undefined, traced);
  const showBriefing = (traced = false) => show('shell.nav.today', '.briefing-desktop .commit-bar', undefined, traced);

  await compare(
    'calendar open (week)',
    kTasks,
    () => bareInPage(monthQuery),
    async () => (await showWeek()).ms,
    2,
  );
  await compare(
    'calendar month',
    kTasks,
    () => bareInPage(monthQuery),
    async () => (await showMonth()).ms,
    2,
  );
  await compare(
    'desktop briefing',
    briefingRows.length,
    () => bareInPage(briefingQuery),
    async () => (await showBriefing()).ms,
    2,
  );

  // Where one more open of each goes, ms from the click.
  for (const [name, open] of [
    ['calendar open (week)', showWeek],
    ['calendar month', showMonth],
    ['desktop briefing', showBriefing],
  ] as const) {
    const traced = await open(true);
    console.log(`\n${name}, one open, ms from the click:\n${traced.steps.map((step) => `   ${step}`).join('\n')}`);
  }
});
