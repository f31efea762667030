// The board, the backlog and the grid over long lanes in the real program, in English and in
// Persian: only the cards in view are drawn, a keyboard move scrolls its lane and lands where
// it was dropped, a pointer drop lands in the middle of a scrolled lane, a backlog row moves to
// a scrolled band, and the grid's date columns fit their dates.
import { cpSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SqliteCommandAdapter } from '../../client/data/adapter';
import { BridgeHost } from '../../client/test-support/bridge';
import { makeDataDirs, programSession, removeDataDirs, saveScreenshot, waitFor, type DataDirs } from './harness';
import { seedTasks } from './seedTasks';
import { drag, NAV, openNav, select, waitForDatabase } from './taskScreens';

const session = programSession();
// 300 cards in each of To do and In progress, 300 rows over the five backlog bands.
const kTasks = 900;

// Seeded once; each language starts on its own copy.
let seeded: DataDirs;

beforeAll(async () => {
  seeded = makeDataDirs();
  const host = new BridgeHost(`${seeded.XDG_DATA_HOME}/com.quorvane.desktop`);
  await seedTasks(new SqliteCommandAdapter((command, args) => host.call(command, args)), {
    tasks: kTasks,
    projects: 6,
    statuses: ['todo', 'in_progress', 'backlog'],
  });
  await host.close({ keepData: true });
}, 180_000);

afterAll(() => removeDataDirs(seeded));

/** The ids of a lane or band in the order the screens show them. */
async function storedOrder(browser: WebdriverIO.Browser, where: string, params: unknown[]): Promise<string[]> {
  const rows = await select(browser, `SELECT id FROM task WHERE deleted_at IS NULL AND ${where} ORDER BY board_order, id`, params);
  return rows.map((row) => String(row.id));
}

const drawn = (browser: WebdriverIO.Browser, selector: string) =>
  browser.execute((s: string) => document.querySelectorAll(s).length, selector);

/** Cards drawn in a lane, top to bottom, with the lane body's scroll position. */
const laneView = (browser: WebdriverIO.Browser, lane: string) =>
  browser.execute((name: string) => {
    const body = document.querySelector(`[data-lane="${name}"] .kb-lane-body`)!;
    const ids = [...body.querySelectorAll('.kb-card')].map((card) => card.getAttribute('data-id')!);
    return { ids, scrollTop: body.scrollTop };
  }, lane);

async function scrollBody(browser: WebdriverIO.Browser, selector: string, top: number) {
  await browser.execute(
    (s: string, y: number) => {
      document.querySelector(s)!.scrollTop = y;
    },
    selector,
    top,
  );
  // The lane has drawn the cards now in view.
  await waitFor(
    async () =>
      (await browser.execute((s: string) => {
        const body = document.querySelector(s)!.getBoundingClientRect();
        return [...document.querySelectorAll(`${s} .kb-card, ${s} .bl-row`)].some((card) => {
          const box = card.getBoundingClientRect();
          return box.bottom > body.top && box.top < body.bottom;
        });
      }, selector)) || undefined,
    'the cards in view drawn',
  );
}

/** Where the cards of a lane are drawn: changes with every step of a keyboard drag. */
const lanePlaces = (browser: WebdriverIO.Browser, lane: string) =>
  browser.execute(
    (name: string) =>
      [...document.querySelectorAll<HTMLElement>(`[data-lane="${name}"] .kb-card`)]
        .map((card) => `${card.getAttribute('data-id')}:${card.style.transform}:${card.getBoundingClientRect().top}`)
        .join('|'),
    lane,
  );

/** Presses `key` and waits until the lane shows its effect. */
async function dragKey(browser: WebdriverIO.Browser, lane: string, key: string, what: string): Promise<void> {
  const before = await lanePlaces(browser, lane);
  await browser.keys(key);
  await waitFor(async () => (await lanePlaces(browser, lane)) !== before || undefined, what);
}

describe.each(['en', 'fa'] as const)('long lanes in %s', (locale) => {
  it('draws only the cards in view and moves cards by keyboard and pointer into scrolled lanes', async () => {
    const dirs = makeDataDirs();
    cpSync(seeded.XDG_DATA_HOME, dirs.XDG_DATA_HOME, { recursive: true });
    let program = await session.start({ dirs });
    await waitForDatabase(program.browser);
    if (locale === 'fa') {
      await program.browser.execute(() => localStorage.setItem('qv-settings-boot', 'fa'));
      await session.stop({ keepData: true });
      program = await session.start({ dirs });
      await waitForDatabase(program.browser);
    }
    const { browser } = program;
    const shot = (name: string) => saveScreenshot(program, `long lanes ${locale} ${name}`);

    // The grid: the date columns show their whole dates.
    await openNav(browser, NAV.tasks);
    await (await browser.$('.task-grid-data-row')).waitForExist({ timeout: 30_000 });
    const clipped = await browser.execute(() =>
      [...document.querySelectorAll<HTMLElement>('.task-grid-col-when, .task-grid-col-deadline')]
        .filter((cell) => cell.scrollWidth > cell.clientWidth || cell.getBoundingClientRect().left < 0)
        .map((cell) => cell.textContent),
    );
    expect(clipped).toEqual([]);
    await shot('1 grid');

    // The board: a few cards per lane drawn out of 300.
    await openNav(browser, NAV.board);
    await (await browser.$('[data-lane="todo"] .kb-card')).waitForExist({ timeout: 30_000 });
    expect(await drawn(browser, '[data-lane="todo"] .kb-card')).toBeLessThan(40);
    expect(await drawn(browser, '.kb-card')).toBeLessThan(120);
    await shot('2 board');

    // A keyboard move down past the lane's first screen: the lane scrolls with the card.
    const todo = await storedOrder(browser, "status = 'todo'", []);
    const moved = todo[0]!;
    await browser.execute((id: string) => {
      document.querySelector<HTMLElement>(`[data-lane="todo"] .kb-card[data-id="${id}"] .kb-card-handle`)!.focus();
    }, moved);
    await browser.keys(' ');
    await (
      await browser.$(`[data-lane="todo"] .kb-card[data-id="${moved}"] .kb-card-handle[aria-pressed="true"]`)
    ).waitForExist({
      timeout: 30_000,
    });
    for (let step = 0; step < 20; step++) await dragKey(browser, 'todo', 'ArrowDown', `keyboard step ${step + 1}`);
    await browser.keys(' ');
    const afterKeys = await waitFor(async () => {
      const order = await storedOrder(browser, "status = 'todo'", []);
      return order.indexOf(moved) > 0 ? order : undefined;
    }, 'the keyboard move');
    const landed = afterKeys.indexOf(moved);
    expect(landed).toBeGreaterThanOrEqual(15);
    // Only the moved card changed its place.
    expect(afterKeys.filter((id) => id !== moved)).toEqual(todo.filter((id) => id !== moved));
    expect((await laneView(browser, 'todo')).scrollTop).toBeGreaterThan(0);
    await waitFor(async () => (await laneView(browser, 'todo')).ids.includes(moved) || undefined, 'the moved card in view');

    // A pointer drop onto a card in the middle of the scrolled In progress lane.
    await scrollBody(browser, '[data-lane="in_progress"] .kb-lane-body', 8_000);
    const inProgress = await storedOrder(browser, "status = 'in_progress'", []);
    const view = await laneView(browser, 'in_progress');
    const target = view.ids[Math.floor(view.ids.length / 2)]!;
    const targetIndex = inProgress.indexOf(target);
    expect(targetIndex).toBeGreaterThan(40);
    await scrollBody(browser, '[data-lane="todo"] .kb-lane-body', 0);
    const dragged = (await laneView(browser, 'todo')).ids[1]!;
    await drag(browser, `[data-lane="todo"] .kb-card[data-id="${dragged}"]`, `[data-lane="in_progress"] .kb-card[data-id="${target}"]`);
    const afterDrop = await waitFor(async () => {
      const order = await storedOrder(browser, "status = 'in_progress'", []);
      return order.includes(dragged) ? order : undefined;
    }, 'the pointer drop');
    expect(Math.abs(afterDrop.indexOf(dragged) - targetIndex)).toBeLessThanOrEqual(1);
    await shot('3 board after the moves');

    // The backlog: a P1 row dropped into the middle of the scrolled P2 band takes its priority.
    await openNav(browser, NAV.backlog);
    await (await browser.$('[data-band="P2"] .bl-row')).waitForExist({ timeout: 30_000 });
    expect(await drawn(browser, '[data-band="P2"] .bl-row')).toBeLessThan(40);
    // A band below the window draws only its first rows, the first of them for Tab to reach.
    expect(await browser.execute(() => document.querySelector('[data-band="P4"]')!.getBoundingClientRect().top > window.innerHeight)).toBe(
      true,
    );
    expect(await drawn(browser, '[data-band="P4"] .bl-row')).toBeGreaterThan(0);
    expect(await drawn(browser, '[data-band="P4"] .bl-row')).toBeLessThan(10);
    // The band's header carries its count once.
    expect(await (await browser.$('[data-band="P2"] .kb-lane-head')).getText()).toMatch(/^P2 · \d+$/);
    await shot('4 backlog');
    await scrollBody(browser, '[data-band="P2"] .kb-lane-body', 1_200);
    // The page scrolls so that the end of P1 and the scrolled middle of P2 are both in view.
    await browser.execute(() => {
      const main = document.querySelector('.shell-main')!;
      main.scrollTop += document.querySelector('[data-band="P2"]')!.getBoundingClientRect().top - 300;
    });
    const inView = (band: string) =>
      browser.execute(
        (b: string) =>
          [...document.querySelectorAll(`[data-band="${b}"] .bl-row`)]
            .filter((row) => {
              // In the window and inside the band's scrolled body.
              const rect = row.getBoundingClientRect();
              const body = row.closest('.kb-lane-body')!.getBoundingClientRect();
              return rect.top > Math.max(40, body.top) && rect.bottom < Math.min(window.innerHeight - 40, body.bottom);
            })
            .map((row) => row.getAttribute('data-id')!),
        band,
      );
    const band = await storedOrder(browser, "status = 'backlog' AND priority = 'P2'", []);
    // The bands have drawn the rows the page scroll brought into view.
    await waitFor(async () => ((await inView('P2')).length > 2 && (await inView('P1')).length > 0) || undefined, 'the rows in view drawn');
    const rows = await inView('P2');
    const onto = rows[Math.floor(rows.length / 2)]!;
    expect(band.indexOf(onto)).toBeGreaterThan(20);
    const row = (await inView('P1')).at(-1)!;
    await drag(browser, `[data-band="P1"] .bl-row[data-id="${row}"] .bl-grip`, `[data-band="P2"] .bl-row[data-id="${onto}"]`);
    const afterBand = await waitFor(async () => {
      const order = await storedOrder(browser, "status = 'backlog' AND priority = 'P2'", []);
      return order.includes(row) ? order : undefined;
    }, 'the band drop');
    // The page may scroll a little while the pointer travels across the band's edge: near the target, far from the band's ends.
    expect(Math.abs(afterBand.indexOf(row) - band.indexOf(onto))).toBeLessThanOrEqual(3);
    await session.stop();
  });
});
