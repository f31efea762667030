// Opening the tasks view, the board and the backlog over 10,000 and 100,000 tasks (BENCH_SIZES) in
// the real program, each beside the bare sqlite_select of the same rows through the host in the
// same run; the time of one drag-and-drop move from the drop to the write; the longest frame after a
// save in the editor and after a drag; the To do lane's frames while it scrolls; 300 steps saved
// from the new-task page; and the task editor opened on a task of 3,300 steps beside the bare read
// of its checklist. Figures only.
import { closeSync, cpSync, existsSync, fsyncSync, openSync, readdirSync } from 'node:fs';
import { it } from 'vitest';
import { SqliteCommandAdapter, type DatabaseAdapter, type SqlParam } from '../../client/data/adapter';
import { listChecklistSteps } from '../../client/tasks/model/checklistRepository';
import { listBacklogTasks, listBoardTasks, listTasks } from '../../client/tasks/model/taskRepository';
import type { TaskStatus } from '../../client/tasks/model/taskModel';
import { BridgeHost } from '../../client/test-support/bridge';
import { callHost, makeDataDirs, programSession, waitFor } from '../../tests/e2e/harness';
import { seedLongChecklist, seedTasks, seedTasksInBulk } from '../../tests/e2e/seedTasks';
import { reportBudget } from '../budget';
import { installFrameRecorder, quietHost } from '../frames';

const session = programSession();
// The sizes the views are timed at, one program start each: BENCH_SIZES="10000,100000".
const kSizes = (process.env.BENCH_SIZES ?? process.env.BENCH_TASKS ?? '10000').split(',').map(Number);
const kProjects = 50;
const kRuns = Number(process.env.BENCH_RUNS ?? 7);
const kSteps = Number(process.env.BENCH_STEPS ?? 3300);
// BENCH_PARTS="save,drag": only these parts run (views, save, shown, page, drag, scroll, phone, steps, editor); all by default.
const kParts = new Set((process.env.BENCH_PARTS ?? 'views,save,shown,page,drag,scroll,phone,steps,editor').split(','));
const runs = (part: string) => kParts.has(part);

// Where the tasks stand: about a third in the backlog, the rest over the five lanes; done ones
// finished within the week so that the board shows them.
const kStatuses: readonly TaskStatus[] = ['backlog', 'backlog', 'backlog', 'todo', 'todo', 'in_progress', 'done', 'blocked', 'follow_up'];

/** The statement a repository query sends, caught on its way to the host. */
async function statementOf(query: (adapter: DatabaseAdapter) => Promise<unknown>): Promise<{ sql: string; params: SqlParam[] }> {
  let caught: { sql: string; params: SqlParam[] } | null = null;
  const catcher: DatabaseAdapter = {
    open: async () => {},
    execute: async () => ({ rowsAffected: 0 }) as never,
    writeAtomic: async () => {},
    select: async (sql, params) => {
      caught = { sql, params: [...(params ?? [])] };
      return [];
    },
  };
  await query(catcher);
  return caught!;
}

const median = (values: readonly number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[mid]! : (sorted[mid - 1]! + sorted[mid]!) / 2;
};
const fixed = (n: number) => n.toFixed(2);

interface View {
  readonly name: string;
  readonly nav: number;
  readonly rows: string;
  /** The navigation item pressed before, when not the default. */
  readonly away?: number;
  /** What the indexes count, when not the navigation items. */
  readonly items?: string;
  readonly statement: { sql: string; params: SqlParam[] };
}

/** The bare query through the host's own call, timed in the page: the figure a view is held against. */
function bareSelect(browser: WebdriverIO.Browser, statement: { sql: string; params: SqlParam[] }): Promise<number> {
  return browser.executeAsync(
    (sql: string, params: unknown[], done: (ms: number) => void) => {
      const handler = (window as unknown as { __QUORVANE_HOST__: { invoke(t: string): Promise<unknown> } }).__QUORVANE_HOST__;
      const start = performance.now();
      void handler.invoke(JSON.stringify({ cmd: 'sqlite_select', args: { sql, params } })).then(() => done(performance.now() - start));
    },
    statement.sql,
    statement.params,
  );
}

// Every fourth task has four checklist steps, one of them done, so the board reads progress.
const kStepsEvery = 4;
const kStepsPerTask = 4;
const kScrollFrames = 40;

const spread = (values: readonly number[]) => `${fixed(median(values))} (${fixed(Math.min(...values))}–${fixed(Math.max(...values))})`;

/** The longest frame gaps of several runs as one row: the median run's longest and its spread. */
function reportLongest(what: string, longest: readonly number[], max: number) {
  if (longest.length === 0) return;
  console.log(`${what}: longest frame median ${spread(longest)} ms over ${longest.length} runs (budget ${max} ms)`);
  reportBudget({ what, value: median(longest), low: Math.min(...longest), high: Math.max(...longest), unit: 'ms', max });
}

interface TraceLine {
  readonly at: number;
  readonly what: string;
}

/**
 * Puts `window.benchTrace` in the page, once: from `begin`, each host call sent and answered (its
 * command, the head of its SQL, the reply's length), the page's first change after each write,
 * each JSON parse over 100,000 characters and each frame gap over 50 ms, in ms from `begin`. The
 * profile of a save or a drag.
 */
function installTrace(browser: WebdriverIO.Browser): Promise<unknown> {
  return browser.execute(() => {
    const w = window as unknown as {
      benchTrace?: { begin(): void; end(): TraceLine[] };
      __QUORVANE_HOST__: { invoke(text: string): Promise<unknown> };
    };
    if (w.benchTrace) return;
    let lines: TraceLine[] = [];
    let start = 0;
    let on = false;
    const mark = (what: string) => {
      if (on) lines.push({ at: performance.now() - start, what });
    };
    const host = w.__QUORVANE_HOST__;
    const invoke = host.invoke.bind(host);
    const parse = JSON.parse;
    let serial = 0;
    host.invoke = (text: string) => {
      if (!on) return invoke(text);
      const call = parse(text) as { cmd: string; args: { sql?: string; statements?: unknown[] } };
      serial += 1;
      const what = `#${serial} ${call.cmd} ${call.args.sql?.replace(/\s+/g, ' ').slice(0, 70) ?? (call.args.statements ? `${call.args.statements.length} statements` : '')}`;
      mark(`call ${what}`);
      if (call.cmd === 'write_atomic') {
        // The page's first change after a write: a drawing that holds the write's reply ends there.
        const sent = serial;
        const observer = new MutationObserver(() => {
          mark(`page changed after #${sent}`);
          observer.disconnect();
        });
        observer.observe(document.body, { childList: true, subtree: true, attributes: true });
      }
      return invoke(text).then((reply) => {
        mark(`reply ${String(reply).length} chars ${what.slice(0, what.indexOf(' '))}`);
        return reply;
      });
    };
    JSON.parse = ((text: string, reviver?: (key: string, value: unknown) => unknown) => {
      const began = performance.now();
      const value = parse(text, reviver) as unknown;
      if (on && text.length > 100_000) mark(`parsed ${text.length} chars in ${(performance.now() - began).toFixed(1)} ms`);
      return value;
    }) as typeof JSON.parse;
    let last = 0;
    const frame = (now: number) => {
      if (!on) return;
      if (now - last > 50) mark(`frame gap ${(now - last).toFixed(1)} ms`);
      last = now;
      requestAnimationFrame(frame);
    };
    w.benchTrace = {
      begin() {
        lines = [];
        start = performance.now();
        last = start;
        on = true;
        requestAnimationFrame(frame);
      },
      end() {
        on = false;
        return lines;
      },
    };
  });
}

const kTrace = process.env.BENCH_TRACE === '1';
const printTrace = (what: string, lines: readonly TraceLine[]) =>
  console.log(`${what}, ms from its start:\n${lines.map((line) => `   ${line.at.toFixed(1).padStart(8)} ${line.what}`).join('\n')}`);

for (const kTasks of kSizes)
  it(`times the task views and a move over ${kTasks} tasks`, async () => {
    const dirs = makeDataDirs();
    const dataDir = `${dirs.XDG_DATA_HOME}/com.quorvane.desktop`;
    // BENCH_SEED_CACHE: a folder that keeps one seeding for later runs of the same size; each run
    // starts from a fresh copy of it.
    const cache = process.env.BENCH_SEED_CACHE ? `${process.env.BENCH_SEED_CACHE}/bulk-tasks-${kTasks}` : null;
    if (cache !== null && existsSync(cache)) {
      cpSync(cache, dataDir, { recursive: true });
      // The copy's pages are still to be written: left so, the first sync of a write in the
      // program writes the whole file, and a drag is timed with it.
      for (const name of readdirSync(dataDir)) {
        const fd = openSync(`${dataDir}/${name}`, 'r');
        fsyncSync(fd);
        closeSync(fd);
      }
      console.log(`seeded ${kTasks} tasks from ${cache}`);
    } else {
      const host = new BridgeHost(dataDir);
      const adapter = new SqliteCommandAdapter((command, args) => host.call(command, args));
      const seedStart = performance.now();
      await seedTasksInBulk(adapter, {
        tasks: kTasks,
        projects: kProjects,
        statuses: kStatuses,
        stepsEvery: kStepsEvery,
        steps: kStepsPerTask,
      });
      console.log(
        `seeded ${kTasks} tasks (every ${kStepsEvery}th with ${kStepsPerTask} steps), ${kProjects} projects, 2 workspaces in bulk in ${((performance.now() - seedStart) / 1000).toFixed(1)} s`,
      );
      await host.close({ keepData: true });
      if (cache !== null) cpSync(dataDir, cache, { recursive: true });
    }

    const views: View[] = [
      { name: 'tasks view', nav: 1, rows: '.task-grid-data-row', statement: await statementOf((a) => listTasks(a)) },
      { name: 'board', nav: 3, rows: '.kb-card', statement: await statementOf((a) => listBoardTasks(a, 'all')) },
      { name: 'backlog', nav: 2, rows: '.bl-row', statement: await statementOf((a) => listBacklogTasks(a, 'all')) },
    ];

    const program = await session.start({ dirs });
    const { browser } = program;
    await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 60_000 });
    await browser.setWindowSize(1280, 800);
    // A view over 100,000 tasks takes a while to open on a loaded machine.
    await browser.setTimeout({ script: 300_000 });
    await installFrameRecorder(browser);

    // From another view, press the view's navigation item and wait for its rows, painted. The
    // indexes count the items (navigation items, or the tasks view's tabs) the layout shows. A
    // traced open also answers when each step of it happened, from the click: each host call and
    // its reply, each long JSON parse, the first rows in the page, each frame.
    const openView = (nav: number, rows: string, away: number, itemSelector = '.shell-nav-item', traced = false) =>
      browser.executeAsync(
        (
          navIndex: number,
          rowSelector: string,
          awayIndex: number,
          selector: string,
          trace: boolean,
          done: (result: { ms: number; steps: string[] }) => void,
        ) => {
          const items = [...document.querySelectorAll<HTMLElement>(selector)].filter((item) => getComputedStyle(item).display !== 'none');
          items[awayIndex]!.click();
          // The view left behind must have finished its reads and drawn them first, or its work
          // would be timed as the next view's: no host call in flight nor answered for 300 ms.
          const activity = (window as unknown as { benchHost: { inFlight: number; last: number } }).benchHost;
          const settled = (next: () => void) => {
            if (activity.inFlight === 0 && performance.now() - activity.last >= 300) requestAnimationFrame(() => next());
            else setTimeout(() => settled(next), 50);
          };
          const steps: string[] = [];
          let start = 0;
          const mark = (what: string) => steps.push(`${(performance.now() - start).toFixed(1)} ${what}`);
          const host = (window as unknown as { __QUORVANE_HOST__: { invoke(text: string): Promise<unknown> } }).__QUORVANE_HOST__;
          const invoke = host.invoke;
          const parse = JSON.parse;
          const observer = new MutationObserver(() => {
            if (document.querySelector(rowSelector)) {
              mark(`rows in the page (${document.querySelectorAll(rowSelector).length})`);
              observer.disconnect();
            }
          });
          const untrace = () => {
            observer.disconnect();
            host.invoke = invoke;
            JSON.parse = parse;
          };
          setTimeout(
            () =>
              settled(() => {
                if (trace) {
                  observer.observe(document.body, { childList: true, subtree: true });
                  host.invoke = (text: string) => {
                    const call = parse(text) as { cmd: string; args: { sql?: string } };
                    const what = `${call.cmd} ${call.args.sql?.slice(0, 60) ?? ''}`;
                    mark(`call ${what}`);
                    return invoke.call(host, text).then((reply) => {
                      mark(`reply ${String(reply).length} chars ${what}`);
                      return reply;
                    });
                  };
                  JSON.parse = ((text: string, reviver?: (key: string, value: unknown) => unknown) => {
                    const began = performance.now();
                    const value = parse(text, reviver) as unknown;
                    if (text.length > 10_000) mark(`parsed ${text.length} chars in ${(performance.now() - began).toFixed(1)} ms`);
                    return value;
                  }) as typeof JSON.parse;
                }
                start = performance.now();
                items[navIndex]!.click();
                if (trace) mark('clicked');
                const frame = () => {
                  if (trace) mark('frame');
                  const loading = document.querySelector('.loading-view');
                  if (!loading && document.querySelector(rowSelector))
                    requestAnimationFrame(() => {
                      const ms = performance.now() - start;
                      if (trace) mark('painted');
                      untrace();
                      done({ ms, steps });
                    });
                  else requestAnimationFrame(frame);
                };
                frame();
              }),
            300,
          );
        },
        nav,
        rows,
        away,
        itemSelector,
        traced,
      );

    // Host calls in flight and the time of the last one sent or answered, for the settling above.
    const trackHost = () =>
      browser.execute(() => {
        const w = window as unknown as {
          benchHost?: { inFlight: number; last: number };
          __QUORVANE_HOST__: { invoke(t: string): Promise<unknown> };
        };
        if (w.benchHost) return;
        const activity = { inFlight: 0, last: performance.now() };
        w.benchHost = activity;
        const handler = w.__QUORVANE_HOST__;
        const post = handler.invoke.bind(handler);
        handler.invoke = (text: string) => {
          activity.inFlight += 1;
          activity.last = performance.now();
          const reply = post(text);
          const answered = () => {
            activity.inFlight -= 1;
            activity.last = performance.now();
          };
          reply.then(answered, answered);
          return reply;
        };
      });
    await trackHost();
    if (kTrace) await installTrace(browser);
    const settle = () => quietHost(browser);

    const timeView = async (view: View) => {
      const counts = (await callHost(browser, 'sqlite_select', view.statement)) as { ok?: unknown[] };
      const ratios: number[] = [];
      const bares: number[] = [];
      const opens: number[] = [];
      for (let run = 0; run < kRuns; run++) {
        // Alternate which side goes first, run by run.
        const away = view.away ?? (view.nav === 1 ? 3 : 1);
        let bare: number;
        let open: number;
        if (run % 2 === 0) {
          bare = await bareSelect(browser, view.statement);
          open = (await openView(view.nav, view.rows, away, view.items)).ms;
        } else {
          open = (await openView(view.nav, view.rows, away, view.items)).ms;
          bare = await bareSelect(browser, view.statement);
        }
        bares.push(bare);
        opens.push(open);
        ratios.push(open / bare);
      }
      const traced = await openView(view.nav, view.rows, view.away ?? (view.nav === 1 ? 3 : 1), view.items, true);
      console.log(
        `${view.name.padEnd(12)} ${String(counts.ok?.length ?? 0).padStart(5)}   ${fixed(median(bares)).padStart(14)}   ${fixed(median(opens)).padStart(12)}   ${fixed(median(ratios))} (${fixed(Math.min(...ratios))}–${fixed(Math.max(...ratios))})`,
      );
      console.log(`${' '.repeat(15)}one open, ms from the click:\n${traced.steps.map((step) => `${' '.repeat(19)}${step}`).join('\n')}`);
      reportBudget({
        what: `${view.name} over ${kTasks} tasks, against its bare query`,
        value: median(ratios),
        low: Math.min(...ratios),
        high: Math.max(...ratios),
        unit: '×',
        max: 2,
      });
    };
    if (runs('views')) {
      console.log(`\nview          rows   bare select ms   view open ms   ratio (median, min–max over ${kRuns} runs)`);
      for (const view of views) await timeView(view);
    }

    // A title changed in the editor and saved: the longest frame from the press on Save until the
    // views have read and drawn the change (the host quiet for 300 ms).
    if (runs('save')) {
      await browser.execute(() => document.querySelectorAll<HTMLElement>('.shell-nav-item')[1]!.click());
      await (await browser.$('.task-grid-data-row')).waitForExist({ timeout: 60_000 });
      const saveFrames: number[] = [];
      for (let run = 0; run < kRuns; run++) {
        await settle();
        await browser.execute(() => document.querySelector<HTMLElement>('.task-grid-data-row')!.click());
        const titleBox = await browser.$('.task-edit-dialog .task-form-title input');
        await titleBox.waitForExist({ timeout: 60_000 });
        await browser.execute(
          (title: string) => {
            const box = document.querySelector<HTMLInputElement>('.task-edit-dialog .task-form-title input')!;
            Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(box, title);
            box.dispatchEvent(new Event('input', { bubbles: true }));
          },
          `Edited task ${run + 1}`,
        );
        await settle();
        await browser.execute(() => {
          (window as unknown as { benchFrames: { begin(): void } }).benchFrames.begin();
          (window as unknown as { benchTrace?: { begin(): void } }).benchTrace?.begin();
          document.querySelector<HTMLElement>('.task-edit-dialog .task-form-foot .btn-primary')!.click();
        });
        // Asked in the page: an element handle taken as the dialog closes goes stale.
        await waitFor(
          () => browser.execute(() => document.querySelector('.task-edit-dialog') === null || undefined),
          'the editor closed',
          60_000,
        );
        await quietHost(browser);
        const gaps = await browser.execute(() => (window as unknown as { benchFrames: { end(): number[] } }).benchFrames.end());
        if (kTrace)
          printTrace(
            `save ${run + 1}`,
            await browser.execute(() => (window as unknown as { benchTrace: { end(): TraceLine[] } }).benchTrace.end()),
          );
        saveFrames.push(Math.max(...gaps));
      }
      reportLongest(`longest frame after a save in the editor over ${kTasks} tasks`, saveFrames, 100);
    }

    // From the press on Save to the change on screen: the grid row, the board card and a new task
    // in the board's To do lane, idle and while another reader keeps the host busy (a loop of
    // 10,000-row reads, as a long pull or the reminder scan does).
    if (runs('shown')) await timeSavesShown(browser, kTasks, settle);

    // The new-task page opened from the grid and from the board and closed again without a write:
    // the longest frame from the press until the page (or the view again) is drawn and the host quiet.
    if (runs('page')) await timeNewTaskPage(browser, kTasks, settle);

    // One move: a To do card dropped at the end of In progress, from the drop to the written change.
    if (runs('drag')) {
      await browser.execute(() => (document.querySelectorAll<HTMLElement>('.shell-nav-item')[3] as HTMLElement).click());
      await (await browser.$('[data-lane="todo"] .kb-card')).waitForExist({ timeout: 60_000 });
      const moves: { work: number; write: number; total: number; drawn: number | null; frames: number }[] = [];
      const dragFrames: number[] = [];
      for (let run = 0; run < kRuns; run++) {
        // The reload after the last move, read and drawn, is not this move's work.
        await settle();
        const id = await browser.execute(() => document.querySelector('[data-lane="todo"] .kb-card')?.getAttribute('data-id') ?? '');
        await browser.execute((cardId: string) => {
          const w = window as unknown as {
            benchMove?: { drop: number; sent: number[]; done: number[]; drawn: number; frames: number };
            __QUORVANE_HOST__: { invoke(t: string): Promise<unknown> };
          };
          const handler = w.__QUORVANE_HOST__;
          const record = { drop: 0, sent: [] as number[], done: [] as number[], drawn: 0, frames: 0 };
          w.benchMove = record;
          if (!(handler as { benchWrapped?: boolean }).benchWrapped) {
            const post = handler.invoke.bind(handler);
            handler.invoke = (text: string) => {
              const writes = text.includes('"write_atomic"');
              const current = w.benchMove!;
              if (writes) current.sent.push(performance.now());
              const reply = post(text);
              if (writes) void reply.then(() => current.done.push(performance.now()));
              return reply;
            };
            (handler as { benchWrapped?: boolean }).benchWrapped = true;
          }
          // The frames from the drop until one is drawn with the card in its new lane.
          const watch = () => {
            record.frames += 1;
            if (document.querySelector(`[data-lane="in_progress"] .kb-card[data-id="${cardId}"]`)) record.drawn = performance.now();
            else if (record.frames < 240) requestAnimationFrame(watch);
          };
          const mark = () => {
            if (record.drop !== 0) return;
            record.drop = performance.now();
            (window as unknown as { benchFrames: { begin(): void } }).benchFrames.begin();
            (window as unknown as { benchTrace?: { begin(): void } }).benchTrace?.begin();
            requestAnimationFrame(watch);
          };
          window.addEventListener('pointerup', mark, { capture: true, once: true });
          window.addEventListener('mouseup', mark, { capture: true, once: true });
        }, id);
        const lanes = await browser.execute(() => {
          const box = document.querySelector('.board-lanes')!;
          box.scrollLeft = 0;
          return true;
        });
        void lanes;
        const card = await browser.$(`[data-lane="todo"] .kb-card[data-id="${id}"]`);
        const target = await browser.$('[data-lane="in_progress"] .kb-lane-head');
        const a = await card.getLocation();
        const b = await target.getLocation();
        const pointer = browser.action('pointer', { parameters: { pointerType: 'mouse' } });
        pointer.move({ x: Math.round(a.x + 40), y: Math.round(a.y + 15) }).down({ button: 0 });
        for (let i = 1; i <= 8; i++)
          pointer
            .move({ x: Math.round(a.x + 40 + ((b.x - a.x) * i) / 8), y: Math.round(a.y + 15 + ((b.y + 60 - a.y - 15) * i) / 8) })
            .pause(16);
        await pointer.up({ button: 0 }).perform();
        await browser.releaseActions().catch(() => undefined);
        await waitFor(
          async () => {
            const rows = (await callHost(browser, 'sqlite_select', { sql: 'SELECT status FROM task WHERE id = ?', params: [id] })) as {
              ok?: { status: string }[];
            };
            return rows.ok?.[0]?.status === 'in_progress' || undefined;
          },
          'the move',
          30_000,
        );
        // The lanes read and drawn again after the write: the longest frame since the drop.
        await quietHost(browser);
        const dragGaps = await browser.execute(() => (window as unknown as { benchFrames: { end(): number[] } }).benchFrames.end());
        if (kTrace)
          printTrace(
            `drag ${run + 1}`,
            await browser.execute(() => (window as unknown as { benchTrace: { end(): TraceLine[] } }).benchTrace.end()),
          );
        dragFrames.push(Math.max(...dragGaps));
        const record = await browser.execute(
          () =>
            (window as unknown as { benchMove: { drop: number; sent: number[]; done: number[]; drawn: number; frames: number } }).benchMove,
        );
        if (record.drop === 0 || record.sent.length === 0) continue;
        const firstSent = record.sent[0]!;
        const lastDone = record.done[record.done.length - 1] ?? firstSent;
        moves.push({
          work: firstSent - record.drop,
          write: lastDone - firstSent,
          total: lastDone - record.drop,
          drawn: record.drawn === 0 ? null : record.drawn - record.drop,
          frames: record.frames,
        });
        await new Promise((resolve) => setTimeout(resolve, 400));
      }
      const pick = (key: 'work' | 'write' | 'total') => moves.map((move) => move[key]);
      if (moves.length === 0) throw new Error('no move was timed');
      console.log(
        `\nmove (drop → written), ${kRuns} runs: page work before the write median ${fixed(median(pick('work')))} ms (${fixed(Math.min(...pick('work')))}–${fixed(Math.max(...pick('work')))}), ` +
          // The page takes the write's reply only once its drawing of the drop is done, so this
          // is the host's write and that drawing, whichever is longer.
          `writes until the page takes their reply median ${fixed(median(pick('write')))} ms, total median ${fixed(median(pick('total')))} ms (${fixed(Math.min(...pick('total')))}–${fixed(Math.max(...pick('total')))})`,
      );
      reportBudget({
        what: `a drag-and-drop move over ${kTasks} tasks: page work from the drop to the first write`,
        value: median(pick('work')),
        low: Math.min(...pick('work')),
        high: Math.max(...pick('work')),
        unit: 'ms',
        max: 16,
      });
      const drawn = moves.map((move) => move.drawn).filter((ms): ms is number => ms !== null);
      if (drawn.length > 0) {
        console.log(
          `move drawn in its lane after the drop: median ${fixed(median(drawn))} ms (${fixed(Math.min(...drawn))}–${fixed(Math.max(...drawn))}), ` +
            `${moves.filter((move) => move.frames === 1).length} of ${moves.length} in the drop's own frame`,
        );
      }

      reportLongest(`longest frame after a board drag over ${kTasks} tasks`, dragFrames, 100);
    }

    // The To do lane scrolled down a wheel step (100 px) a frame: the gaps between frames.
    if (runs('scroll')) {
      await browser.execute(() => (document.querySelectorAll<HTMLElement>('.shell-nav-item')[3] as HTMLElement).click());
      await (await browser.$('[data-lane="todo"] .kb-card')).waitForExist({ timeout: 60_000 });
      const scrolls: { median: number; max: number; over: number; cards: number }[] = [];
      for (let run = 0; run < kRuns; run++) {
        await settle();
        scrolls.push(
          await browser.executeAsync(
            (frames: number, done: (result: { median: number; max: number; over: number; cards: number }) => void) => {
              const body = document.querySelector<HTMLElement>('[data-lane="todo"] .kb-lane-body')!;
              body.scrollTop = 0;
              const gaps: number[] = [];
              let last = 0;
              const step = (now: number) => {
                if (last !== 0) gaps.push(now - last);
                last = now;
                if (gaps.length === frames) {
                  const sorted = [...gaps].sort((a, b) => a - b);
                  done({
                    median: sorted[sorted.length >> 1]!,
                    max: sorted[sorted.length - 1]!,
                    over: gaps.filter((gap) => gap > 50).length,
                    cards: Number(document.querySelector('[data-lane="todo"] .kb-lane-count')?.textContent?.replace(/\D/g, '') ?? 0),
                  });
                  return;
                }
                body.scrollTop += 100;
                requestAnimationFrame(step);
              };
              requestAnimationFrame(step);
            },
            kScrollFrames,
          ),
        );
      }
      const scrollMedians = scrolls.map((run) => run.median);
      const scrollMaxes = scrolls.map((run) => run.max);
      console.log(
        `To do lane (${scrolls[0]?.cards ?? 0} cards) scrolled ${kScrollFrames} frames, ${kRuns} runs: median frame ${spread(scrollMedians)} ms (budget 20), ` +
          `longest ${spread(scrollMaxes)} ms (budget 50), frames over 50 ms per run ${scrolls.map((run) => run.over).join(' ')}`,
      );
      reportBudget({
        what: `To do lane scrolled over ${kTasks} tasks, median frame`,
        value: median(scrollMedians),
        low: Math.min(...scrollMedians),
        high: Math.max(...scrollMedians),
        unit: 'ms',
        max: 20,
      });
      reportBudget({
        what: `To do lane scrolled over ${kTasks} tasks, longest frame`,
        value: median(scrollMaxes),
        low: Math.min(...scrollMaxes),
        high: Math.max(...scrollMaxes),
        unit: 'ms',
        max: 50,
      });
    }

    // The phone list: the same query in a window narrower than 768 px, from Today to Tasks.
    if (runs('phone')) {
      await browser.setWindowSize(400, 780);
      await waitFor(async () => (await browser.execute(() => window.innerWidth < 768)) || undefined, 'a narrow page');
      await browser.execute(() => location.reload());
      await (await browser.$('#app-ready[data-database="ready"] .shell-nav-item')).waitForExist({ timeout: 60_000 });
      await trackHost();
      console.log(`\nview          rows   bare select ms   view open ms   ratio (median, min–max over ${kRuns} runs)`);
      // The phone keeps its task list drawn while other screens show, so the list is timed from the
      // tasks view's board tab to its list tab, which draws the list anew from its query.
      await browser.execute(() =>
        [...document.querySelectorAll<HTMLElement>('.shell-nav-item')]
          .filter((item) => getComputedStyle(item).display !== 'none')[1]!
          .click(),
      );
      await (await browser.$('.tasks-view-seg-btn')).waitForExist({ timeout: 60_000 });
      await timeView({
        name: 'phone task list',
        nav: 0,
        away: 1,
        items: '.tasks-view-seg-btn',
        rows: '.task-row',
        statement: views[0]!.statement,
      });
    }
    await session.stop();
  });

const kDraftSteps = Number(process.env.BENCH_DRAFT_STEPS ?? 300);

/**
 * The new-task page saved with 300 typed steps: from the press on Create to the page gone, beside
 * one bare write_atomic of as many plain step inserts through the host's own call. The save writes
 * only the new task and its steps, so the database holds a few tasks rather than 10,000.
 */
it.runIf(runs('steps'))('times 300 checklist steps saved from the new-task page', async () => {
  const dirs = makeDataDirs();
  const host = new BridgeHost(`${dirs.XDG_DATA_HOME}/com.quorvane.desktop`);
  await seedTasks(new SqliteCommandAdapter((command, args) => host.call(command, args)), {
    tasks: 20,
    projects: 2,
    statuses: kStatuses,
  });
  await host.close({ keepData: true });
  const program = await session.start({ dirs });
  const { browser } = program;
  await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 60_000 });
  await browser.setWindowSize(1280, 800);
  // Typing 300 steps takes a while on a loaded machine.
  await browser.setTimeout({ script: 300_000 });
  const [anyTask] = (
    (await callHost(browser, 'sqlite_select', { sql: 'SELECT id FROM task LIMIT 1', params: [] })) as {
      ok: { id: string }[];
    }
  ).ok;
  const bareWrite = (run: number) =>
    browser.executeAsync(
      (taskId: string, prefix: string, count: number, done: (ms: number) => void) => {
        const handler = (window as unknown as { __QUORVANE_HOST__: { invoke(t: string): Promise<unknown> } }).__QUORVANE_HOST__;
        const statements = Array.from({ length: count }, (_, i) => ({
          sql: 'INSERT INTO checklist_item (id, workspace_id, task_id, text, done, order_key) VALUES (?, NULL, ?, ?, ?, ?)',
          params: [`${prefix}-${i}`, taskId, `Step ${i + 1}`, '0', `b${String(i).padStart(4, '0')}`],
        }));
        const start = performance.now();
        void handler.invoke(JSON.stringify({ cmd: 'write_atomic', args: { statements } })).then(() => done(performance.now() - start));
      },
      anyTask!.id,
      `bare-${run}`,
      kDraftSteps,
    );
  const typeAndSave = async () => {
    await (await browser.$('.shell-create')).waitForExist({ timeout: 60_000 });
    await (await browser.$('.shell-create')).click();
    const page = await browser.$('.new-task-page');
    await page.waitForExist({ timeout: 60_000 });
    await (await page.$('.task-form-title input')).setValue('Steps');
    // The steps go in through the add box as typed text and Enter, one step a frame.
    await browser.executeAsync((count: number, done: () => void) => {
      const box = document.querySelector<HTMLInputElement>('.new-task-page .checklist-add input')!;
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      let n = 0;
      const next = () => {
        // The box empties once its step is added; a long list draws only the rows in view.
        if (box.value !== '') return requestAnimationFrame(next);
        if (n === count) return done();
        n += 1;
        setValue.call(box, `Step ${n}`);
        box.dispatchEvent(new Event('input', { bubbles: true }));
        box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', bubbles: true, cancelable: true }));
        requestAnimationFrame(next);
      };
      next();
    }, kDraftSteps);
    const ms = await browser.executeAsync((done: (ms: number) => void) => {
      const start = performance.now();
      document.querySelector<HTMLElement>('.new-task-page .task-form-create')!.click();
      const check = () => {
        if (!document.querySelector('.new-task-page')) requestAnimationFrame(() => done(performance.now() - start));
        else requestAnimationFrame(check);
      };
      check();
    });
    // The views reload after the save; the next side starts once they are drawn.
    await waitFor(
      () => browser.execute(() => (!document.querySelector('.loading-view') && document.querySelector('.shell-nav-item')) || undefined),
      'the views after the save',
      60_000,
    );
    return ms;
  };

  // The new-task page opens from the tasks view's head.
  await browser.execute(() => document.querySelectorAll<HTMLElement>('.shell-nav-item')[1]!.click());
  await (await browser.$('.task-grid-data-row')).waitForExist({ timeout: 60_000 });
  const bares: number[] = [];
  const saves: number[] = [];
  for (let run = 0; run < kRuns; run++) {
    // Alternate which side goes first, run by run.
    if (run % 2 === 0) {
      bares.push(await bareWrite(run));
      saves.push(await typeAndSave());
    } else {
      saves.push(await typeAndSave());
      bares.push(await bareWrite(run));
    }
  }
  const stored = (await callHost(browser, 'sqlite_select', {
    sql: "SELECT COUNT(*) AS n FROM checklist_item c JOIN task t ON t.id = c.task_id WHERE t.title = 'Steps'",
    params: [],
  })) as { ok: { n: number }[] };
  if (Number(stored.ok[0]?.n) !== kRuns * kDraftSteps) throw new Error(`stored ${stored.ok[0]?.n} steps, not ${kRuns * kDraftSteps}`);
  console.log(
    `\n${kDraftSteps} steps saved from the new-task page: save median ${fixed(median(saves))} ms (${fixed(Math.min(...saves))}–${fixed(Math.max(...saves))}), ` +
      `bare write of as many inserts median ${fixed(median(bares))} ms (${fixed(Math.min(...bares))}–${fixed(Math.max(...bares))}) over ${kRuns} runs`,
  );
  reportBudget({
    what: `${kDraftSteps} checklist steps saved from the new-task page`,
    value: median(saves),
    low: Math.min(...saves),
    high: Math.max(...saves),
    unit: 'ms',
    max: 500,
  });
  await session.stop();
});

it.runIf(runs('editor'))('times the task editor opened on a task of 3,300 steps', async () => {
  const dirs = makeDataDirs();
  const host = new BridgeHost(`${dirs.XDG_DATA_HOME}/com.quorvane.desktop`);
  const adapter = new SqliteCommandAdapter((command, args) => host.call(command, args));
  const seedStart = performance.now();
  const taskId = await seedLongChecklist(adapter, { title: 'Long checklist', steps: kSteps, deadline: null });
  console.log(`seeded one task of ${kSteps} steps through the write path in ${((performance.now() - seedStart) / 1000).toFixed(1)} s`);
  await host.close({ keepData: true });
  const statement = await statementOf((a) => listChecklistSteps(a, taskId));

  const program = await session.start({ dirs });
  const { browser } = program;
  await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 60_000 });
  await browser.setWindowSize(1280, 800);
  await browser.execute(() => document.querySelectorAll<HTMLElement>('.shell-nav-item')[1]!.click());
  await (await browser.$('.task-grid-data-row')).waitForExist({ timeout: 60_000 });

  // From the grid, press the task's row and wait for its steps, painted; Escape closes the editor.
  const openEditor = () =>
    browser.executeAsync((done: (ms: number) => void) => {
      const start = performance.now();
      document.querySelector<HTMLElement>('.task-grid-data-row')!.click();
      const check = () => {
        if (document.querySelector('.task-edit-dialog .checklist-row')) requestAnimationFrame(() => done(performance.now() - start));
        else requestAnimationFrame(check);
      };
      check();
    });
  const closeEditor = async () => {
    await browser.keys('Escape');
    await (await browser.$('.task-edit-dialog')).waitForExist({ reverse: true, timeout: 60_000 });
  };

  const ratios: number[] = [];
  const bares: number[] = [];
  const opens: number[] = [];
  let drawn = 0;
  for (let run = 0; run < kRuns; run++) {
    let bare: number;
    let open: number;
    // Alternate which side goes first, run by run.
    if (run % 2 === 0) {
      bare = await bareSelect(browser, statement);
      open = await openEditor();
    } else {
      open = await openEditor();
      bare = await bareSelect(browser, statement);
    }
    drawn = await browser.execute(() => document.querySelectorAll('.task-edit-dialog .checklist-row').length);
    await closeEditor();
    bares.push(bare);
    opens.push(open);
    ratios.push(open / bare);
  }
  console.log(
    `\neditor over ${kSteps} steps (${drawn} drawn): bare select median ${fixed(median(bares))} ms, open median ${fixed(median(opens))} ms ` +
      `(${fixed(Math.min(...opens))}–${fixed(Math.max(...opens))}), ratio ${fixed(median(ratios))} (${fixed(Math.min(...ratios))}–${fixed(Math.max(...ratios))}) over ${kRuns} runs`,
  );
  reportBudget({
    what: `the task editor opened on ${kSteps} steps, against the bare read of its checklist`,
    value: median(ratios),
    low: Math.min(...ratios),
    high: Math.max(...ratios),
    unit: '×',
    max: 2,
  });
  await session.stop();
});

/** Starts or stops a reader in the page that keeps the host busy with reads of 10,000 rows, one after another. */
function busyReader(browser: WebdriverIO.Browser, on: boolean): Promise<unknown> {
  return browser.execute((start: boolean) => {
    const w = window as unknown as {
      benchReader?: { stop: boolean };
      __QUORVANE_HOST__: { invoke(text: string): Promise<unknown> };
    };
    if (!start) {
      if (w.benchReader) w.benchReader.stop = true;
      return;
    }
    const reader = { stop: false };
    w.benchReader = reader;
    let after = 0;
    const next = (): void => {
      if (reader.stop) return;
      const sql = 'SELECT * FROM task WHERE rowid > ? ORDER BY rowid LIMIT 10000';
      void w.__QUORVANE_HOST__.invoke(JSON.stringify({ cmd: 'sqlite_select', args: { sql, params: [after] } })).then((reply) => {
        const rows = (JSON.parse(String(reply)) as { ok?: { id: string }[] }).ok ?? [];
        after = rows.length < 10000 ? 0 : after + 10000;
        next();
      });
    };
    next();
  }, on);
}

/**
 * Presses the primary button of the open editor (`button`), then waits in the page until
 * `shown(title)` holds, painted: the ms from the press, or -1 when it did not come within a minute.
 */
function pressAndWaitShown(browser: WebdriverIO.Browser, button: string, kind: 'grid' | 'card' | 'todo', title: string): Promise<number> {
  return browser.executeAsync(
    (selector: string, what: string, text: string, done: (ms: number) => void) => {
      const todoCount = () => Number(document.querySelector('[data-lane="todo"] .kb-lane-count')?.textContent?.replace(/\D/g, '') ?? 0);
      const before = todoCount();
      const shown = () => {
        if (what === 'grid') return [...document.querySelectorAll('.task-grid-data-row')].some((row) => row.textContent?.includes(text));
        if (what === 'card') return [...document.querySelectorAll('.kb-card-title')].some((title) => title.textContent === text);
        return todoCount() > before;
      };
      const start = performance.now();
      document.querySelector<HTMLElement>(selector)!.click();
      const check = () => {
        if (shown()) requestAnimationFrame(() => done(performance.now() - start));
        else if (performance.now() - start > 60_000) done(-1);
        else requestAnimationFrame(check);
      };
      check();
    },
    button,
    kind,
    title,
  );
}

async function typeTitle(browser: WebdriverIO.Browser, box: string, title: string): Promise<void> {
  await (await browser.$(box)).waitForExist({ timeout: 60_000 });
  await browser.execute(
    (selector: string, text: string) => {
      const input = document.querySelector<HTMLInputElement>(selector)!;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    },
    box,
    title,
  );
}

async function timeSavesShown(browser: WebdriverIO.Browser, tasks: number, settle: () => Promise<void>): Promise<void> {
  const runsOf = Math.min(kRuns, 5);
  const nav = (index: number) =>
    browser.execute((i: number) => document.querySelectorAll<HTMLElement>('.shell-nav-item')[i]!.click(), index);
  const cases: { name: string; view: number; ready: string; kind: 'grid' | 'card' | 'todo' }[] = [
    { name: 'grid row', view: 1, ready: '.task-grid-data-row', kind: 'grid' },
    { name: 'board card', view: 3, ready: '[data-lane="todo"] .kb-card', kind: 'card' },
    { name: 'new To do task', view: 3, ready: '[data-lane="todo"] .kb-card', kind: 'todo' },
  ];
  let serial = 0;
  const createFrames: number[] = [];
  for (const busy of [false, true]) {
    for (const { name, view, ready, kind } of cases) {
      await nav(view);
      await (await browser.$(ready)).waitForExist({ timeout: 60_000 });
      const times: number[] = [];
      for (let run = 0; run < runsOf; run++) {
        await settle();
        serial += 1;
        const title = `Shown ${serial}`;
        if (kind === 'todo') {
          await browser.execute(() => document.querySelector<HTMLElement>('.shell-create')!.click());
          await typeTitle(browser, '.new-task-page .task-form-title input', title);
        } else {
          const opener = kind === 'grid' ? '.task-grid-data-row' : '[data-lane="todo"] .kb-card-body';
          await browser.execute((selector: string) => document.querySelector<HTMLElement>(selector)!.click(), opener);
          await typeTitle(browser, '.task-edit-dialog .task-form-title input', title);
        }
        await settle();
        if (busy) await busyReader(browser, true);
        await browser.execute(() => {
          (window as unknown as { benchFrames: { begin(): void } }).benchFrames.begin();
          (window as unknown as { benchTrace?: { begin(): void } }).benchTrace?.begin();
        });
        const button = kind === 'todo' ? '.new-task-page .task-form-create' : '.task-edit-dialog .task-form-foot .btn-primary';
        const ms = await pressAndWaitShown(browser, button, kind, title);
        if (busy) await busyReader(browser, false);
        if (kind === 'todo' && !busy) {
          // The page closed and the views read again: the longest frame since the press on Create.
          await settle();
          const gaps = await browser.execute(() => (window as unknown as { benchFrames: { end(): number[] } }).benchFrames.end());
          createFrames.push(Math.max(...gaps));
        }
        if (kTrace)
          printTrace(
            `save to the ${name} on screen${busy ? ' with a concurrent reader' : ''}, run ${run + 1}: ${ms.toFixed(0)} ms`,
            await browser.execute(() => (window as unknown as { benchTrace: { end(): TraceLine[] } }).benchTrace.end()),
          );
        if (ms >= 0) times.push(ms);
        await waitFor(
          () =>
            browser.execute(() => (!document.querySelector('.task-edit-dialog') && !document.querySelector('.new-task-page')) || undefined),
          'the editor closed',
          60_000,
        );
      }
      if (times.length === 0) {
        console.log(`save to the ${name} on screen over ${tasks} tasks${busy ? ' with a concurrent reader' : ''}: never shown`);
        continue;
      }
      const what = `save to the ${name} on screen over ${tasks} tasks${busy ? ' with a concurrent reader' : ', idle'}`;
      console.log(`${what}: median ${spread(times)} ms over ${times.length} runs`);
      // The budget is the idle one; with a reader the save's own writes wait behind its reads.
      reportBudget({
        what,
        value: median(times),
        low: Math.min(...times),
        high: Math.max(...times),
        unit: 'ms',
        ...(busy ? {} : { max: 100 }),
      });
    }
  }
  reportLongest(`longest frame after a create from the new-task page over the board of ${tasks} tasks`, createFrames, 100);
}

async function timeNewTaskPage(browser: WebdriverIO.Browser, tasks: number, settle: () => Promise<void>): Promise<void> {
  const nav = (index: number) =>
    browser.execute((i: number) => document.querySelectorAll<HTMLElement>('.shell-nav-item')[i]!.click(), index);
  for (const { name, view, ready } of [
    { name: 'grid', view: 1, ready: '.task-grid-data-row' },
    { name: 'board', view: 3, ready: '[data-lane="todo"] .kb-card' },
  ]) {
    await nav(view);
    await (await browser.$(ready)).waitForExist({ timeout: 60_000 });
    const opens: number[] = [];
    const closes: number[] = [];
    for (let run = 0; run < kRuns; run++) {
      for (const step of ['open', 'close'] as const) {
        await settle();
        await browser.execute(
          (press: string) => {
            (window as unknown as { benchFrames: { begin(): void } }).benchFrames.begin();
            (window as unknown as { benchTrace?: { begin(): void } }).benchTrace?.begin();
            document.querySelector<HTMLElement>(press)!.click();
          },
          step === 'open' ? '.shell-create' : '.new-task-page .task-form-page-actions button',
        );
        await waitFor(
          () =>
            browser.execute((open: boolean) => (document.querySelector('.new-task-page') !== null) === open || undefined, step === 'open'),
          `the page ${step === 'open' ? 'opened' : 'closed'}`,
          60_000,
        );
        await settle();
        const gaps = await browser.execute(() => (window as unknown as { benchFrames: { end(): number[] } }).benchFrames.end());
        if (kTrace)
          printTrace(
            `new-task page ${step === 'open' ? 'opened' : 'closed'} over the ${name}, run ${run + 1}`,
            await browser.execute(() => (window as unknown as { benchTrace: { end(): TraceLine[] } }).benchTrace.end()),
          );
        (step === 'open' ? opens : closes).push(Math.max(...gaps));
      }
    }
    reportLongest(`longest frame opening the new-task page over the ${name} of ${tasks} tasks`, opens, 100);
    reportLongest(`longest frame closing the new-task page over the ${name} of ${tasks} tasks`, closes, 100);
  }
}
