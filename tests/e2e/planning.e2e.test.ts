// The planning ritual in the real program, in English and in Persian: the morning briefing
// committed with undo and committed again; the calendar's week, month and day views with timed,
// overlapping, all-day, deadline and slipped tasks; and, with the page's clock set past the night
// time, the night review finishing one task, moving one to tomorrow and parking one. Also a pile
// of slipped tasks in the week view's all-day cell, the rollers picker of the Persian task form and
// the phone's briefing settings page.
import { describe, expect, it } from 'vitest';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import { hostCall, pressKey, programSession, saveScreenshot, selectRows, settleReminderQuestion, waitFor, waitForEqual } from './harness';
import { leftToRight, segmentsOnScreen, textPlaces } from './readingOrder';
import { briefingRow } from './taskScreens';

const session = programSession();

type Browser = WebdriverIO.Browser;

async function waitForDatabase(browser: Browser): Promise<void> {
  await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 30_000 });
}

/** Opens the page again with its clock at a local time of the program's zone (a test build only). */
async function openAt(browser: Browser, day: string, time: string): Promise<void> {
  await browser.execute(
    (d: string, t: string) => {
      const [y, m, dd] = d.split('-').map(Number);
      const [hh, mm] = t.split(':').map(Number);
      location.assign(`/?clock=${encodeURIComponent(new Date(y!, m! - 1, dd, hh, mm).toISOString())}`);
    },
    day,
    time,
  );
  await waitFor(async () => (await browser.execute(() => location.search)).includes('clock') || undefined, 'the page with its clock');
  await waitForDatabase(browser);
  await settleReminderQuestion(browser);
}

// The week of these days holds a slipped, an all-day, a deadline and two overlapping timed tasks.
const today = '2026-05-13';
const fixtures = [
  { key: 'sync', planned: today, from: '10:00', to: '11:00', deadline: null },
  { key: 'review', planned: today, from: '10:30', to: '12:00', deadline: null },
  { key: 'rent', planned: today, from: null, to: null, deadline: null },
  { key: 'report', planned: null, from: null, to: null, deadline: '2026-05-15' },
  { key: 'bank', planned: '2026-05-10', from: null, to: null, deadline: null },
] as const;

type Key = (typeof fixtures)[number]['key'];

const kPile = 400;

// Slipped tasks, older than the fixtures so that they follow them in the list: all land in today's all-day cell.
async function seedSlippedPile(browser: Browser): Promise<void> {
  const [work] = await selectRows(browser, 'SELECT id FROM workspace WHERE seed_key IS NOT NULL ORDER BY created_at LIMIT 1');
  const statements = Array.from({ length: kPile }, (_, i) => ({
    sql: 'INSERT INTO task (id, title, created_at, workspace_id, status, planned_date) VALUES (?, ?, ?, ?, ?, ?)',
    params: [
      `00000000-0000-7000-8000-1${String(i).padStart(11, '0')}`,
      `Pile ${i + 1}`,
      `2026-04-01T00:00:00.${String(999 - i).padStart(3, '0')}Z`,
      work?.id,
      'todo',
      `2026-05-0${1 + (i % 9)}`,
    ],
  }));
  await hostCall(browser, 'write_atomic', { statements });
}

async function seedTasks(browser: Browser, titles: Record<Key, string>): Promise<Record<Key, string>> {
  const [work] = await selectRows(browser, 'SELECT id FROM workspace WHERE seed_key IS NOT NULL ORDER BY created_at LIMIT 1');
  const ids = {} as Record<Key, string>;
  for (const [index, task] of fixtures.entries()) {
    const id = `00000000-0000-7000-8000-00000000000${index}`;
    ids[task.key] = id;
    const times = await browser.execute(
      (day: string, from: string | null, to: string | null) => {
        const at = (t: string | null) => {
          if (t === null) return null;
          const [y, m, d] = day.split('-').map(Number);
          const [hh, mm] = t.split(':').map(Number);
          return new Date(y!, m! - 1, d, hh, mm).toISOString();
        };
        return { start: at(from), end: at(to), zone: Intl.DateTimeFormat().resolvedOptions().timeZone };
      },
      task.planned ?? today,
      task.from,
      task.to,
    );
    await hostCall(browser, 'sqlite_execute', {
      sql:
        'INSERT INTO task (id, title, created_at, workspace_id, status, planned_date, deadline, start_instant, end_instant, ' +
        'start_local_text, end_local_text, tz_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
      params: [
        id,
        titles[task.key],
        `2026-05-01T00:00:0${index}.000Z`,
        work?.id,
        'todo',
        task.planned,
        task.deadline,
        times.start,
        times.end,
        task.from === null ? null : `${task.planned} ${task.from}`,
        task.to === null ? null : `${task.planned} ${task.to}`,
        task.from === null ? null : times.zone,
      ],
    });
  }
  return ids;
}

const cases = [
  {
    language: 'en',
    texts: englishTexts,
    titles: { sync: 'Team sync', review: 'Design review', rent: 'Pay the rent', report: 'Submit the report', bank: 'Call the bank' },
  },
  {
    language: 'fa',
    texts: persianTexts,
    titles: { sync: 'جلسه هماهنگی', review: 'بازبینی طرح', rent: 'پرداخت اجاره', report: 'ارسال گزارش', bank: 'تماس با بانک' },
  },
] as const;

describe.each(cases)('planning in $language', ({ language, texts, titles }) => {
  it('commits the plan with undo, shows the calendar views and reviews the night', async () => {
    const program = await session.start();
    const { browser } = program;
    await waitForDatabase(browser);
    if (language === 'fa') await browser.execute(() => localStorage.setItem('qv-settings-boot', 'fa'));
    const ids = await seedTasks(browser, titles);
    await openAt(browser, today, '09:00');
    expect(await browser.execute(() => document.documentElement.dir)).toBe(language === 'fa' ? 'rtl' : 'ltr');

    // Morning: the briefing, committed, taken back and committed again.
    const commit = await browser.$(`//button[normalize-space()="${texts['briefing.commit']}"]`);
    await commit.waitForClickable({ timeout: 30_000 });
    // It opens at its top: the rows drawn below do not scroll the column down to them.
    await (await browser.$('.briefing-section li')).waitForExist({ timeout: 30_000 });
    expect(await browser.execute(() => document.querySelector('.shell-main')!.scrollTop)).toBe(0);
    await saveScreenshot(program, `briefing ${language}`);
    const planned = async () =>
      (await selectRows(browser, 'SELECT title FROM task WHERE plan_date = ? ORDER BY title', [today])).map((row) => row.title);
    await commit.click();
    await waitFor(async () => (await planned()).length === 4 || undefined, 'the committed plan');
    expect(await planned()).toEqual([titles.bank, titles.review, titles.rent, titles.sync].sort());
    await (await browser.$('.undo-toast-action')).click();
    await waitFor(async () => (await planned()).length === 0 || undefined, 'the plan taken back');
    await commit.waitForClickable({ timeout: 30_000 });
    await commit.click();
    await (await browser.$(`//button[normalize-space()="${texts['briefing.committed']}"]`)).waitForExist({ timeout: 30_000 });
    expect((await planned()).length).toBe(4);

    // The calendar: the week of today, then the month and the day. A pile of slipped tasks joins today.
    await seedSlippedPile(browser);
    await (await browser.$(`//button[contains(@class,"shell-nav-item")][normalize-space()="${texts['shell.nav.calendar']}"]`)).click();
    await (await browser.$('.cal-view-week')).waitForExist({ timeout: 30_000 });
    // Today's day item follows the slipped pile in its cell: it is looked for at the cell's end below.
    for (const id of [`timed:${ids.sync}`, `timed:${ids.review}`, `deadline:${ids.report}`, `slipped:${ids.bank}`]) {
      expect(await (await browser.$(`.cal-view-week [data-item-id="${id}"]`)).isExisting()).toBe(true);
    }
    const firstColumn = await browser.$('.cal-view-week .cal-day-column');
    expect(await firstColumn.getAttribute('data-day')).toBe(language === 'fa' ? '2026-05-09' : '2026-05-11');
    expect(await browser.execute(() => document.querySelector('.cal-scroll')?.scrollTop)).toBe(8 * 48);
    // The first hour shown has its label whole, below the top of the scrolled grid.
    const label = await browser.execute(() => {
      const scroller = document.querySelector('.cal-scroll')!.getBoundingClientRect();
      const eight = Array.from(document.querySelectorAll('.cal-hour-label')).find((l) => l.textContent === '08:00')!;
      const box = eight.getBoundingClientRect();
      return { top: box.top - scroller.top, height: box.height };
    });
    expect(label.top).toBeGreaterThanOrEqual(0);
    expect(label.height).toBeGreaterThan(10);
    // Today's all-day cell holds the whole pile but draws only what is in view; its end is reachable.
    const todayCell = await browser.$(`.cal-view-week .cal-all-day-cell:nth-child(${language === 'fa' ? 6 : 4})`);
    const drawn = async () => (await todayCell.$$('.cal-appointment--slipped')).length;
    expect(await drawn()).toBeLessThan(20);
    await browser.execute((cell: HTMLElement) => (cell.scrollTop = cell.scrollHeight), todayCell as unknown as HTMLElement);
    await (await todayCell.$('[data-item-id="slipped:00000000-0000-7000-8000-100000000399"]')).waitForExist({ timeout: 10_000 });
    expect(await (await todayCell.$(`[data-item-id="day:${ids.rent}"]`)).isExisting()).toBe(true);
    expect(await drawn()).toBeLessThan(20);
    await saveScreenshot(program, `calendar week pile end ${language}`);
    await browser.execute((cell: HTMLElement) => (cell.scrollTop = 0), todayCell as unknown as HTMLElement);
    await (await todayCell.$(`[data-item-id="slipped:${ids.bank}"]`)).waitForExist({ timeout: 10_000 });
    // The two overlapping meetings share their column side by side.
    const widths = await browser.execute(() =>
      Array.from(document.querySelectorAll<HTMLElement>('.cal-day-column .cal-appointment--timed'), (box) => box.style.width),
    );
    expect(widths).toEqual(['50%', '50%']);
    // A time range reads start first in both directions.
    const meta = `.cal-view-week [data-item-id="timed:${ids.review}"] .cal-appointment-meta`;
    expect(leftToRight(await textPlaces(browser, meta, ['10:30', '12:00']))).toBe(true);
    await saveScreenshot(program, `calendar week ${language}`);

    await (await browser.$(`//*[@role="tab"][normalize-space()="${texts['calendar.view.month']}"]`)).click();
    await (await browser.$('.cal-view-month')).waitForExist({ timeout: 30_000 });
    const monthTitle = await (await browser.$('.shell-head')).getText();
    expect(monthTitle).toContain(language === 'fa' ? 'اردیبهشت 1405' : 'May 2026');
    // Persian: 1 Ordibehesht to 31 Ordibehesht 1405 (21 April to 21 May), not the Gregorian May.
    const inMonth = await browser.execute(() =>
      Array.from(document.querySelectorAll('.cal-month-cell:not(.is-outside)'), (cell) => cell.getAttribute('data-day')),
    );
    expect([inMonth[0], inMonth[inMonth.length - 1]]).toEqual(
      language === 'fa' ? ['2026-04-21', '2026-05-21'] : ['2026-05-01', '2026-05-31'],
    );
    await saveScreenshot(program, `calendar month ${language}`);

    await (await browser.$(`//*[@role="tab"][normalize-space()="${texts['calendar.view.day']}"]`)).click();
    await (await browser.$('.cal-view-day')).waitForExist({ timeout: 30_000 });
    expect(await (await browser.$('.cal-view-day .cal-day-head')).isExisting()).toBe(false);
    await saveScreenshot(program, `calendar day ${language}`);
    // A task opens the editor when pressed.
    await (await browser.$(`.cal-view-day [data-item-id="timed:${ids.review}"]`)).click();
    const editor = await browser.$(`//section[@aria-label="${texts['app.region.editTask']}"]`);
    await editor.waitForExist({ timeout: 30_000 });
    // Hours left of minutes, and in Persian the year left of the month and the day.
    const boxes = await segmentsOnScreen(browser, '.ui-date-box, .ui-time-box');
    const timed = boxes.filter((types) => types.includes('hour'));
    expect(timed.length).toBeGreaterThan(0);
    for (const types of timed) expect(types.indexOf('hour')).toBeLessThan(types.indexOf('minute'));
    if (language === 'fa') {
      for (const types of boxes.filter((t) => t.includes('year'))) expect(types.slice(0, 3)).toEqual(['year', 'month', 'day']);
    }
    const rollers = await editor.$$('button[aria-label="انتخاب ساعت"]');
    if (language === 'fa') {
      // The start time by the rollers, keys only: 10:30 becomes 09:45.
      await rollers[0]!.click();
      const hour = await browser.$('.ui-rollers-popover [role="spinbutton"][data-column="hour"]');
      await hour.waitForExist({ timeout: 10_000 });
      // One key at a time: a list is pressed all down before any is let go, and a key already down is not pressed again.
      const minute = await browser.$('.ui-rollers-popover [role="spinbutton"][data-column="minute"]');
      const wheels = async () => [await hour.getAttribute('aria-valuetext'), await minute.getAttribute('aria-valuetext')];
      const focusedColumn = () => browser.execute(() => document.activeElement?.getAttribute('data-column') ?? null);
      await pressKey(browser, 'ArrowDown');
      await waitForEqual(wheels, ['09', '30'], 'the hour wheel one down');
      // Hours stand left of minutes in both directions: the right arrow goes on to the minutes.
      await pressKey(browser, 'ArrowRight');
      await waitForEqual(focusedColumn, 'minute', 'the minute wheel focused');
      for (const key of ['PageUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp']) await pressKey(browser, key);
      await waitForEqual(wheels, ['09', '45'], 'the minute wheel at 45');
      await saveScreenshot(program, 'task form start rollers fa');
      await browser.keys('Enter');
      await (await browser.$('.ui-rollers-popover')).waitForExist({ reverse: true, timeout: 10_000 });
      await (await editor.$(`.//button[normalize-space()="${texts['taskForm.primaryCta.saveChanges']}"]`)).click();
      await waitFor(
        async () =>
          (await selectRows(browser, 'SELECT start_local_text FROM task WHERE id = ?', [ids.review]))[0]?.start_local_text ===
            `${today} 09:45` || undefined,
        'the start time picked by the rollers',
      );
    } else {
      expect(rollers.length).toBe(0);
      await browser.keys('Escape');
    }
    await editor.waitForExist({ reverse: true, timeout: 30_000 });

    // The briefing settings sit in the desktop settings panel.
    await (await browser.$('.shell-settings')).click();
    await (await browser.$('.briefing-settings-form')).waitForExist({ timeout: 30_000 });
    await (await browser.$('.settings-briefing')).scrollIntoView();
    for (const types of await segmentsOnScreen(browser, '.briefing-settings-form .ui-time-box')) {
      expect(types).toEqual(['hour', 'minute']);
    }
    await saveScreenshot(program, `briefing settings ${language}`);
    await (await browser.$('.settings-panel-close')).click();

    // Night: the review of today; finish one, move one to tomorrow, park one.
    await openAt(browser, today, '22:00');
    const review = await browser.$('.night-review');
    await review.waitForExist({ timeout: 30_000 });
    expect(await (await browser.$('.night-review-heading')).getText()).toBe(texts['briefing.review.tonight']);
    const row = (id: string) => browser.$(`.night-review-row[data-task-id="${id}"]`);

    await (await (await row(ids.rent)).$('input[type="checkbox"]')).click();
    await waitFor(
      async () => (await selectRows(browser, 'SELECT status FROM task WHERE id = ?', [ids.rent]))[0]?.status === 'done' || undefined,
      'the finished task',
    );
    await (await browser.$(`.night-review-row.is-done[data-task-id="${ids.rent}"]`)).waitForExist({ timeout: 30_000 });

    await (await (await row(ids.sync)).$(`button=${texts['briefing.review.moveTomorrow']}`)).click();
    await (
      await browser.$(`//li[@data-task-id="${ids.sync}"]//*[normalize-space()="${texts['briefing.review.movedTomorrow']}"]`)
    ).waitForExist({
      timeout: 30_000,
    });
    const [moved] = await selectRows(browser, 'SELECT planned_date, start_local_text, end_local_text, tz_id FROM task WHERE id = ?', [
      ids.sync,
    ]);
    const zone = await browser.execute(() => Intl.DateTimeFormat().resolvedOptions().timeZone);
    expect(moved).toEqual({
      planned_date: '2026-05-14',
      start_local_text: '2026-05-14 10:00',
      end_local_text: '2026-05-14 11:00',
      tz_id: zone,
    });

    await (await (await row(ids.bank)).$(`button=${texts['briefing.review.needsFollowUp']}`)).click();
    await (
      await browser.$(`//*[@role="radio"][@aria-label="${texts['board.followUp.reviewEvery']} ${texts['board.followUp.notSet']}"]`)
    ).click();
    await (await browser.$(`//*[@role="radio"][normalize-space()="${texts['board.followUp.interval.1w']}"]`)).click();
    await (await browser.$(`//button[normalize-space()="${texts['board.followUp.confirm']}"][not(@role)]`)).click();
    await waitFor(
      async () =>
        (await selectRows(browser, 'SELECT status, resurface_date FROM task WHERE id = ?', [ids.bank]))[0]?.resurface_date ===
          '2026-05-20' || undefined,
      'the parked task',
    );
    expect((await selectRows(browser, 'SELECT status FROM task WHERE id = ?', [ids.bank]))[0]?.status).toBe('follow_up');
    await (await browser.$(`.night-review-row.is-marked[data-task-id="${ids.bank}"]`)).waitForExist({ timeout: 30_000 });
    await saveScreenshot(program, `night review ${language}`);

    // Next morning: the parked task stays out of the briefing, its summary and the plan until it resurfaces.
    const tomorrow = '2026-05-14';
    await openAt(browser, tomorrow, '09:00');
    const commitAgain = await browser.$(`//button[normalize-space()="${texts['briefing.commit']}"]`);
    await commitAgain.waitForClickable({ timeout: 30_000 });
    await (await browser.$(briefingRow(titles.sync))).waitForExist({ timeout: 30_000 });
    expect(await browser.$$(briefingRow(titles.bank)).length).toBe(0);
    const pageText = await (await browser.$('main')).getText();
    expect(pageText).toContain(titles.review);
    expect(pageText).not.toContain(titles.bank);
    await saveScreenshot(program, `next morning ${language}`);
    await commitAgain.click();
    const plannedTomorrow = async () =>
      (await selectRows(browser, 'SELECT title FROM task WHERE plan_date = ? ORDER BY title', [tomorrow])).map((row) => row.title);
    await (await browser.$(`//button[normalize-space()="${texts['briefing.committed']}"]`)).waitForExist({ timeout: 60_000 });
    // Beside the pile of slipped tasks: the task left open and the one moved, not the parked one.
    const fixturesPlanned = (await plannedTomorrow()).filter((title) => !String(title).startsWith('Pile '));
    expect(fixturesPlanned).toEqual([titles.review, titles.sync].sort());
  });

  it('on the phone commits the briefing into the day plan and shows the week strip above the day', async () => {
    const program = await session.start();
    const { browser } = program;
    await waitForDatabase(browser);
    await browser.setWindowSize(400, 780);
    if (language === 'fa') await browser.execute(() => localStorage.setItem('qv-settings-boot', 'fa'));
    const ids = await seedTasks(browser, titles);
    await openAt(browser, today, '09:00');
    await (await browser.$('.briefing-phone .briefing-section li')).waitForExist({ timeout: 30_000 });
    // On the phone the window scrolls: the briefing opens at its top there too.
    expect(await browser.execute(() => window.scrollY)).toBe(0);
    // The floating create button stands clear of the sticky commit bar.
    const overlap = await browser.execute(() => {
      const fab = document.querySelector('.shell-create')!.getBoundingClientRect();
      const bar = document.querySelector('.commit-bar')!.getBoundingClientRect();
      return Math.max(0, Math.min(fab.bottom, bar.bottom) - Math.max(fab.top, bar.top));
    });
    expect(overlap).toBe(0);
    await saveScreenshot(program, `phone briefing ${language}`);
    await (await browser.$(`//button[normalize-space()="${texts['briefing.commit']}"]`)).click();
    await (await browser.$('.today-plan')).waitForExist({ timeout: 30_000 });
    expect(await (await browser.$('.today-plan-progress')).getText()).toContain(language === 'fa' ? '0 از 4' : '0 of 4');
    await saveScreenshot(program, `phone today plan ${language}`);

    await (await browser.$(`//button[contains(@class,"shell-nav-item")][normalize-space()="${texts['shell.nav.calendar']}"]`)).click();
    await (await browser.$('.week-strip')).waitForExist({ timeout: 30_000 });
    expect(await (await browser.$(`.cal-view-day [data-item-id="timed:${ids.sync}"]`)).isExisting()).toBe(true);
    await (await browser.$(`.week-strip-day:nth-child(${language === 'fa' ? 7 : 5})`)).click();
    await (await browser.$(`.cal-view-day [data-item-id="deadline:${ids.report}"]`)).waitForExist({ timeout: 30_000 });
    await saveScreenshot(program, `phone calendar ${language}`);

    // The briefing settings: a page of their own from the settings panel, reached through the profile sheet.
    await (await browser.$('.profile-pill')).click();
    await (await browser.$('.profile-option-settings')).click();
    await (
      await browser.$(`//button[contains(@class,"settings-panel-entry")][normalize-space()="${texts['briefing.settings.title']}"]`)
    ).click();
    const page = await browser.$('.briefing-settings-page');
    await page.waitForExist({ timeout: 30_000 });
    const nightHour = await (await page.$$('.briefing-settings-row'))[1]!.$('[role="spinbutton"]');
    const setNight = async (digits: string) => {
      await nightHour.click();
      for (const digit of digits) await browser.keys(digit);
    };
    await setNight('06');
    const problem = await page.$('[role="alert"]');
    await problem.waitForExist({ timeout: 10_000 });
    expect(await problem.getText()).toBe(texts['briefing.settings.nightAfterMorning']);
    await saveScreenshot(program, `phone briefing settings problem ${language}`);
    expect(await selectRows(browser, "SELECT key FROM setting WHERE key = 'briefing.night_time'")).toEqual([]);
    await setNight('22');
    await problem.waitForExist({ reverse: true, timeout: 10_000 });
    await waitFor(
      async () => (await selectRows(browser, 'SELECT key, value FROM setting WHERE deleted_at IS NULL')).length > 0 || undefined,
      'the saved night time',
    );
    expect(await selectRows(browser, 'SELECT key, value FROM setting WHERE deleted_at IS NULL')).toEqual([
      { key: 'briefing.night_time', value: '"22:00"' },
    ]);
    await saveScreenshot(program, `phone briefing settings ${language}`);
    await (await page.$(`button[aria-label="${texts['shell.settings']}"]`)).click();
    await page.waitForExist({ reverse: true, timeout: 10_000 });
    await (await browser.$('.settings-panel')).waitForExist({ timeout: 10_000 });
  });
});
