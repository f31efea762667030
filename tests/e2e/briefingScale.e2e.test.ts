// The desktop briefing over a long overdue section in the real program, in English and in
// Persian: only the rows in view are drawn, each row tells its place in the whole list, Tab walks
// the rows past the first screen, and the last row is reached by scrolling the pane; the night
// review's long done and open lists likewise, Tab walking every stop of an open row.
import { describe, expect, it } from 'vitest';
import { callHost, programSession, saveScreenshot, selectRows, startInLanguage, waitFor } from './harness';

const session = programSession();
const kOverdue = 1_500;
const kToday = '2026-05-13';

type Browser = WebdriverIO.Browser;

async function seedOverdue(browser: Browser): Promise<void> {
  const [work] = await selectRows(browser, 'SELECT id FROM workspace WHERE seed_key IS NOT NULL ORDER BY created_at LIMIT 1');
  const statements = Array.from({ length: kOverdue }, (_, i) => ({
    sql: 'INSERT INTO task (id, title, created_at, workspace_id, status, deadline) VALUES (?, ?, ?, ?, ?, ?)',
    params: [
      `00000000-0000-7000-8000-2${String(i).padStart(11, '0')}`,
      `Overdue ${i + 1}`,
      '2026-04-01T00:00:00.000Z',
      work?.id,
      'todo',
      `2026-05-0${1 + (i % 9)}`,
    ],
  }));
  const reply = (await callHost(browser, 'write_atomic', { statements })) as { err?: string };
  if (reply.err !== undefined) throw new Error(reply.err);
}

/** The overdue rows drawn, with their places, and the pane's scroll position. */
const overdueView = (browser: Browser) =>
  browser.execute(() => {
    const items = [...document.querySelectorAll('[data-section="overdue"] li')];
    return {
      places: items.map((item) => Number(item.getAttribute('aria-posinset'))),
      sizes: [...new Set(items.map((item) => item.getAttribute('aria-setsize')))],
      focused: Number(document.activeElement?.closest('li')?.getAttribute('aria-posinset') ?? 0),
      scrollTop: document.querySelector('.shell-main')!.scrollTop,
    };
  });

describe.each(['en', 'fa'] as const)('a long briefing section in %s', (language) => {
  it('draws a screen of rows, walks them by Tab and reaches the last by scrolling', async () => {
    const program = await startInLanguage(session, language);
    const { browser } = program;
    await browser.setWindowSize(1280, 800);
    await seedOverdue(browser);
    await browser.execute((day: string) => {
      const [y, m, d] = day.split('-').map(Number);
      location.assign(`/?clock=${encodeURIComponent(new Date(y!, m! - 1, d, 9, 0).toISOString())}`);
    }, kToday);
    await (await browser.$('#app-ready[data-database="ready"] [data-section="overdue"] li')).waitForExist({ timeout: 30_000 });

    const first = await overdueView(browser);
    // The rows mounting below the capacity card and the summary leave the pane at its top.
    expect(first.scrollTop).toBe(0);
    expect(first.places[0]).toBe(1);
    expect(first.places.length).toBeLessThan(60);
    expect(first.sizes).toEqual([String(kOverdue)]);
    await saveScreenshot(program, `briefing long section ${language}`);

    // Tab from the first row walks on row by row, past the rows first drawn.
    await browser.execute(() => document.querySelector<HTMLElement>('[data-section="overdue"] li .briefing-row')!.focus());
    const steps = first.places.length + 10;
    for (let step = 0; step < steps; step++) await browser.keys('Tab');
    const tabbed = await waitFor(async () => {
      const view = await overdueView(browser);
      return view.focused === steps + 1 ? view : undefined;
    }, 'the row reached by Tab');
    expect(tabbed.scrollTop).toBeGreaterThan(0);
    expect(tabbed.places.length).toBeLessThan(60);
    await browser.keys(['Shift', 'Tab']);
    await waitFor(async () => (await overdueView(browser)).focused === steps || undefined, 'the row before by Shift+Tab');

    // The pane scrolled to the section's end draws the last row, and still only a screen of rows.
    await browser.execute(() => {
      const main = document.querySelector('.shell-main')!;
      const list = document.querySelector('[data-section="overdue"] ul')!;
      main.scrollTop += list.getBoundingClientRect().bottom - main.getBoundingClientRect().bottom;
    });
    const last = await browser.$(`[data-section="overdue"] li[aria-posinset="${kOverdue}"]`);
    await last.waitForExist({ timeout: 10_000 });
    const inPane = await browser.execute(
      (item: HTMLElement) => {
        const pane = document.querySelector('.shell-main')!.getBoundingClientRect();
        const box = item.getBoundingClientRect();
        return box.top >= pane.top && box.bottom <= pane.bottom;
      },
      last as unknown as HTMLElement,
    );
    expect(inPane).toBe(true);
    expect((await overdueView(browser)).places.length).toBeLessThan(60);
    await saveScreenshot(program, `briefing long section end ${language}`);
  });
});

const kDone = 300;
const kOpen = 80;

async function seedReviewDay(browser: Browser): Promise<void> {
  const [work] = await selectRows(browser, 'SELECT id FROM workspace WHERE seed_key IS NOT NULL ORDER BY created_at LIMIT 1');
  const [y, m, d] = kToday.split('-').map(Number);
  const noon = new Date(y!, m! - 1, d, 12, 0).toISOString();
  const row = (i: number, title: string, status: string, completedAt: string | null, deadline: string | null) => ({
    sql: 'INSERT INTO task (id, title, created_at, workspace_id, status, completed_at, deadline) VALUES (?, ?, ?, ?, ?, ?, ?)',
    params: [
      `00000000-0000-7000-8000-3${String(i).padStart(11, '0')}`,
      title,
      '2026-04-01T00:00:00.000Z',
      work?.id,
      status,
      completedAt,
      deadline,
    ],
  });
  const statements = [
    ...Array.from({ length: kDone }, (_, i) => row(i, `Done ${i + 1}`, 'done', noon, null)),
    ...Array.from({ length: kOpen }, (_, i) => row(kDone + i, `Open ${i + 1}`, 'todo', null, '2026-05-01')),
  ];
  const reply = (await callHost(browser, 'write_atomic', { statements })) as { err?: string };
  if (reply.err !== undefined) throw new Error(reply.err);
}

/** Each night review list's drawn rows with their places, and where the focus is. */
const reviewView = (browser: Browser) =>
  browser.execute(() => {
    const list = (n: number) => [...document.querySelectorAll(`.night-review-section:nth-of-type(${n}) li`)];
    const places = (items: Element[]) => items.map((item) => Number(item.getAttribute('aria-posinset')));
    const focusedRow = document.activeElement?.closest('li');
    return {
      done: places(list(1)),
      open: places(list(2)),
      sizes: [...new Set([...list(1), ...list(2)].map((item) => item.getAttribute('aria-setsize')))],
      focusedPlace: Number(focusedRow?.getAttribute('aria-posinset') ?? 0),
      focusedOpen: focusedRow?.classList.contains('is-open') ?? false,
      focusedTag: document.activeElement?.tagName ?? '',
    };
  });

describe.each(['en', 'fa'] as const)('a long night review in %s', (language) => {
  it('draws a screen of done and open rows and Tab walks every stop of every row', async () => {
    const program = await startInLanguage(session, language);
    const { browser } = program;
    await browser.setWindowSize(1280, 800);
    await seedReviewDay(browser);
    await browser.execute((day: string) => {
      const [y, m, d] = day.split('-').map(Number);
      location.assign(`/?clock=${encodeURIComponent(new Date(y!, m! - 1, d, 22, 0).toISOString())}`);
    }, kToday);
    await (await browser.$('#app-ready[data-database="ready"] .night-review-row.is-open')).waitForExist({ timeout: 30_000 });

    const first = await reviewView(browser);
    expect(first.done[0]).toBe(1);
    expect(first.done.length).toBeLessThan(60);
    expect(first.sizes.sort()).toEqual([String(kOpen), String(kDone)].sort());
    await saveScreenshot(program, `night review long ${language}`);

    // The done rows: one stop each (the title), walked past the rows first drawn.
    await browser.execute(() => document.querySelector<HTMLElement>('.night-review-row.is-done .night-review-title')!.focus());
    const steps = first.done.length + 5;
    for (let step = 0; step < steps; step++) await browser.keys('Tab');
    await waitFor(async () => (await reviewView(browser)).focusedPlace === steps + 1 || undefined, 'the done row reached by Tab');

    // An open row: check box, title, move and follow-up, then the next row's check box; Shift+Tab goes back.
    await browser.execute(() => document.querySelector<HTMLElement>('.night-review-row.is-open .task-check')!.focus());
    for (let step = 0; step < 4; step++) await browser.keys('Tab');
    const next = await waitFor(async () => {
      const view = await reviewView(browser);
      return view.focusedPlace === 2 ? view : undefined;
    }, 'the next open row by Tab');
    expect([next.focusedOpen, next.focusedTag]).toEqual([true, 'INPUT']);
    await browser.keys(['Shift', 'Tab']);
    const back = await waitFor(async () => {
      const view = await reviewView(browser);
      return view.focusedPlace === 1 ? view : undefined;
    }, 'the open row before by Shift+Tab');
    expect(back.focusedTag).toBe('BUTTON');
  });
});
