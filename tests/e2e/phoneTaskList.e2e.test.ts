// The phone's task list over 3,000 tasks in the real program, in English and in Persian: only a
// screen of rows is drawn, each row tells its place in the whole list, and scrolling the page to
// the list's end draws the last row on screen. A row's meta line shows its priority, a short
// project name and a time range whole, each on one line.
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

const kMetaTask = '00000000-0000-7000-8000-300000009999';
const kProjectName = { en: 'Office move', fa: 'اسباب‌کشی دفتر' } as const;

/** A task of today from 09:00 to 10:30, with a priority and a project: the fullest meta line. */
async function seedMetaTask(browser: Browser, language: 'en' | 'fa'): Promise<void> {
  const [work] = await selectRows(browser, 'SELECT id FROM workspace WHERE seed_key IS NOT NULL ORDER BY created_at LIMIT 1');
  const now = new Date();
  const at = (hour: number, minute: number) => new Date(now.getFullYear(), now.getMonth(), now.getDate(), hour, minute).toISOString();
  const project = '00000000-0000-7000-8000-310000000001';
  const statements = [
    {
      sql: 'INSERT INTO project (id, workspace_id, name, color, created_at) VALUES (?, ?, ?, ?, ?)',
      params: [project, work?.id, kProjectName[language], '#0E7490', now.toISOString()],
    },
    {
      sql:
        'INSERT INTO task (id, title, created_at, workspace_id, project_id, status, priority, start_instant, end_instant) ' +
        'VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
      params: [kMetaTask, 'Pack the meeting room', now.toISOString(), work?.id, project, 'todo', 'P1', at(9, 0), at(10, 30)],
    },
  ];
  const reply = (await callHost(browser, 'write_atomic', { statements })) as { err?: string };
  if (reply.err !== undefined) throw new Error(reply.err);
}

/** Each part of a row's meta line: its text, whether it shows it whole, on how many lines, and within the row. */
const metaLine = (browser: Browser, id: string) =>
  browser.execute((taskId: string) => {
    const row = document.querySelector(`.task-row[data-task-id="${taskId}"]`)!;
    const rowBox = row.getBoundingClientRect();
    return [...row.querySelectorAll('.task-row-meta > *')].map((part) => {
      const range = document.createRange();
      range.selectNodeContents(part);
      const box = part.getBoundingClientRect();
      return {
        part: part.className,
        text: (part.textContent ?? '').trim(),
        whole: part.scrollWidth <= part.clientWidth + 1,
        lines: new Set([...range.getClientRects()].filter((rect) => rect.width > 0).map((rect) => Math.round(rect.top))).size,
        inRow: box.left >= rowBox.left - 1 && box.right <= rowBox.right + 1,
      };
    });
  }, id);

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

    // The newest task heads the list; its meta line reads whole.
    await seedMetaTask(browser, language);
    await openPhoneTasks(browser);
    await (await browser.$(`.task-row[data-task-id="${kMetaTask}"] .task-row-date`)).waitForDisplayed({ timeout: 30_000 });
    const meta = await metaLine(browser, kMetaTask);
    expect(meta.map(({ part }) => part)).toEqual([expect.stringContaining('priority'), 'task-row-project', 'task-row-date']);
    expect(meta[1]!.text).toBe(kProjectName[language]);
    expect(meta[2]!.text).toMatch(/–/);
    for (const part of meta) expect(part, part.part).toMatchObject({ whole: true, lines: 1, inRow: true });
    await saveScreenshot(program, `phone task list meta ${language}`, { fromTop: true });
  });
});
