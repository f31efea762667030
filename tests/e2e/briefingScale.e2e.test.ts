// The desktop briefing over a long overdue section in the real program, in English and in
// Persian: only the rows in view are drawn, each row tells its place in the whole list, Tab walks
// the rows past the first screen, and the last row is reached by scrolling the pane.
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
      location.assign(`/?clock=${encodeURIComponent(new Date(y!, m! - 1, d!, 9, 0).toISOString())}`);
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
