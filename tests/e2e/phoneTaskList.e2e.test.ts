// The phone's task list over 3,000 tasks in the real program, in English and in Persian: only a
// screen of rows is drawn, each row tells its place in the whole list, and scrolling the page to
// the list's end draws the last row on screen.
import { describe, expect, it } from 'vitest';
import { callHost, programSession, saveScreenshot, selectRows, startInLanguage, waitFor } from './harness';
import { openPhoneTasks } from './taskScreens';

const session = programSession();
const kTasks = 3_000;

type Browser = WebdriverIO.Browser;

async function seedTasks(browser: Browser): Promise<void> {
  const [work] = await selectRows(browser, 'SELECT id FROM workspace WHERE seed_key IS NOT NULL ORDER BY created_at LIMIT 1');
  const statements = Array.from({ length: kTasks }, (_, i) => ({
    sql: 'INSERT INTO task (id, title, created_at, workspace_id, status) VALUES (?, ?, ?, ?, ?)',
    params: [
      `00000000-0000-7000-8000-3${String(i).padStart(11, '0')}`,
      `Long list ${i + 1}`,
      new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString(),
      work?.id,
      'todo',
    ],
  }));
  const reply = (await callHost(browser, 'write_atomic', { statements })) as { err?: string };
  if (reply.err !== undefined) throw new Error(reply.err);
}

/** The rows drawn with their places, and where the last one sits against the window. */
const listView = (browser: Browser) =>
  browser.execute(() => {
    const rows = [...document.querySelectorAll('.task-list-rows .task-row')];
    const last = rows[rows.length - 1];
    return {
      places: rows.map((row) => Number(row.getAttribute('aria-posinset'))),
      sizes: [...new Set(rows.map((row) => row.getAttribute('aria-setsize')))],
      lastBottom: last ? last.getBoundingClientRect().bottom : 0,
      // Each row starts where the one before it ends: no gaps, no overlaps.
      widestGap: Math.max(
        0,
        ...rows.slice(1).map((row, n) => Math.abs(row.getBoundingClientRect().top - rows[n]!.getBoundingClientRect().bottom)),
      ),
      height: window.innerHeight,
    };
  });

describe.each(['en', 'fa'] as const)('the phone task list over 3,000 tasks in %s', (language) => {
  it('draws a screen of rows and the last one once scrolled to the end', async () => {
    const program = await startInLanguage(session, language);
    const { browser } = program;
    await seedTasks(browser);
    await openPhoneTasks(browser);
    const firstRow = await browser.$('.task-list-rows .task-row');
    await firstRow.waitForExist({ timeout: 30_000 });

    const first = await listView(browser);
    expect(first.places[0]).toBe(1);
    expect(first.places.length).toBeLessThan(60);
    expect(first.sizes).toEqual([String(kTasks)]);
    expect(first.widestGap).toBeLessThan(1);
    await saveScreenshot(program, `phone task list long ${language}`);

    // The page (or the box that scrolls it) moved to the list's end draws the last task; rows are
    // measured as they are drawn, so the end moves until every row on the way has its height.
    const last = await waitFor(async () => {
      await browser.execute(() => {
        const list = document.querySelector('.task-list-rows')!;
        let scroller: Element | null = list.parentElement;
        while (scroller && !['auto', 'scroll'].includes(getComputedStyle(scroller).overflowY)) scroller = scroller.parentElement;
        const target = scroller ?? document.scrollingElement!;
        const bottom = scroller ? scroller.getBoundingClientRect().bottom : window.innerHeight;
        target.scrollTop += list.getBoundingClientRect().bottom - bottom + 200;
      });
      const view = await listView(browser);
      return view.places.includes(kTasks) && view.lastBottom <= view.height ? view : undefined;
    }, 'the last task drawn on screen');
    expect(last.places.length).toBeLessThan(60);
    expect(last.widestGap).toBeLessThan(1);
    await saveScreenshot(program, `phone task list end ${language}`);
  });
});
