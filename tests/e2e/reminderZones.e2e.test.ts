// No reminder that falls due is left without a toast or a row, and none comes twice, in a half-hour
// zone and in one with daylight saving, in English and in Persian: one held in quiet hours and one
// missed before the program ran are listed under "Held for you"; a second reminder inside a shown
// toast's window comes at its own minute and the first never comes twice; one whose toast expired
// unshown and one due while the program was closed are listed after restarts, while the toasts
// shown before them, one just before, neither come again nor are listed. The held list shows on the
// phone's committed Today and the night review too. The page's and the scheduler's clocks are moved
// together, so the test need not wait for the hours. A timed task written in the other zone stands
// at its instants in the briefing, on this zone's day and times, and in that evening's review.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import {
  hostCall,
  makeDataDirs,
  programSession,
  saveScreenshot,
  selectRows,
  sizeToDesktop,
  waitFor,
  waitForEqual,
  waitForReminders,
} from './harness';
import { notificationBus, notifyCalls } from './notificationBus';

notificationBus();
const session = programSession();
const scratch = mkdtempSync(join(tmpdir(), 'quorvane-reminder-zones-'));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

const cases = [
  {
    zone: 'Asia/Tehran',
    language: 'en',
    texts: englishTexts,
    titles: ['Quiet', 'Missed', 'First', 'Second', 'Expired', 'Last', 'Closed'],
  },
  {
    zone: 'America/New_York',
    language: 'fa',
    texts: persianTexts,
    // A zero-width non-joiner in a toast's title, as Persian writes many words.
    titles: ['آرام', 'جامانده', 'نیمه‌شب', 'دومی', 'منقضی', 'آخری', 'بسته'],
  },
] as const;

describe.each(cases)('reminders in $zone, in $language', ({ zone, language, texts, titles }) => {
  it('leaves none that fell due without a toast or a row, over a restart', async () => {
    // The program's zone: the test picks it.
    process.env.TZ = zone;
    const [quiet, missed, first, second, expired, last, closed] = titles;
    const clockFile = join(scratch, `clock-${language}`);
    writeFileSync(clockFile, '0');
    const dirs = makeDataDirs();
    const args = ['--reminder-tick-ms=200', `--reminder-clock-offset-file=${clockFile}`];
    let { browser, ...program } = await session.start({ dirs, args, reminderQuestion: 'keep' });
    await waitForReminders(browser, 'ask');
    if (language === 'fa') {
      await browser.execute(() => {
        localStorage.setItem('qv-settings-boot', 'fa');
        location.reload();
      });
      await waitForReminders(browser, 'ask');
    }

    expect(await browser.execute(() => Intl.DateTimeFormat().resolvedOptions().timeZone)).toBe(zone);
    // Today at a local time of this zone, in milliseconds.
    const at = (time: string) =>
      browser.execute((t: string) => {
        const [h, m] = t.split(':').map(Number);
        const d = new Date();
        return new Date(d.getFullYear(), d.getMonth(), d.getDate(), h, m).getTime();
      }, time);
    const moveScheduler = (ms: number) => writeFileSync(clockFile, String(ms - Date.now()));
    /** Both clocks at `ms`: the scheduler's, and the page's (started again, so it plans at once). */
    const clocksAt = async (ms: number, state = 'yes') => {
      moveScheduler(ms);
      await browser.execute((iso: string) => location.assign(`/?clock=${encodeURIComponent(iso)}`), new Date(ms).toISOString());
      await waitFor(async () => (await browser.execute(() => location.search)).includes('clock') || undefined, 'the page with its clock');
      await waitForReminders(browser, state);
    };
    const [work] = await selectRows(browser, 'SELECT id FROM workspace WHERE seed_key IS NOT NULL ORDER BY created_at LIMIT 1');
    let seeded = 0;
    const seed = async (title: string, time: string) => {
      seeded += 1;
      await hostCall(browser, 'sqlite_execute', {
        sql: 'INSERT INTO task (id, title, created_at, workspace_id, status, reminder_at_instant) VALUES (?, ?, ?, ?, ?, ?)',
        params: [
          `00000000-0000-7000-8000-00000000000${seeded}`,
          title,
          new Date().toISOString(),
          work?.id,
          'todo',
          new Date(await at(time)).toISOString(),
        ],
      });
    };
    const pendingAt = async () =>
      ((await hostCall(browser, 'reminders_list', { state: 'SCHEDULED' })) as { atMs: number }[]).map((t) => t.atMs);
    const planned = (ms: number) =>
      waitFor(async () => (await pendingAt()).includes(ms) || undefined, `a toast planned at ${new Date(ms).toISOString()}`);
    const shown = (title: string) => notifyCalls().filter((call) => call.summary === title).length;
    const held = () =>
      browser.execute(() => [...document.querySelectorAll('[data-section="held"] .briefing-row-title')].map((row) => row.textContent));

    // A timed task written in the other zone, whose written day is not this zone's day of it.
    const other = zone === 'Asia/Tehran' ? 'America/New_York' : 'Asia/Tehran';
    const [from, to] = zone === 'Asia/Tehran' ? ['07:30', '08:30'] : ['17:30', '18:30'];
    const [start, end] = [new Date(await at(from)).toISOString(), new Date(await at(to)).toISOString()];
    const writtenThere = (iso: string) =>
      browser.execute(
        (instant: string, there: string) => {
          const parts = new Intl.DateTimeFormat('en-US', {
            timeZone: there,
            hourCycle: 'h23',
            year: 'numeric',
            month: '2-digit',
            day: '2-digit',
            hour: '2-digit',
            minute: '2-digit',
          }).formatToParts(new Date(instant));
          const part = (type: string) => parts.find((p) => p.type === type)?.value;
          return `${part('year')}-${part('month')}-${part('day')} ${part('hour')}:${part('minute')}`;
        },
        iso,
        other,
      );
    const [startText, endText] = [await writtenThere(start), await writtenThere(end)];
    const today = await browser.execute(() => {
      const d = new Date();
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    });
    expect(startText.slice(0, 10)).not.toBe(today);
    const elsewhere = '00000000-0000-7000-8000-0000000000aa';
    const elsewhereTitle = `${first} · ${other}`;
    await hostCall(browser, 'sqlite_execute', {
      sql:
        'INSERT INTO task (id, title, created_at, workspace_id, status, planned_date, tz_id, start_instant, end_instant, ' +
        'start_local_text, end_local_text) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
      params: [
        elsewhere,
        elsewhereTitle,
        new Date().toISOString(),
        work?.id,
        'todo',
        startText.slice(0, 10),
        other,
        start,
        end,
        startText,
        endText,
      ],
    });

    // 09:00: one reminder held in the default quiet hours, one missed at 08:20 before the program ran.
    await seed(quiet, '06:30');
    await seed(missed, '08:20');
    await seed(first, '09:02');
    await clocksAt(await at('09:00'), 'ask');
    await (await browser.$(`//button[normalize-space()="${texts['reminder.desktop.yes']}"]`)).click();
    await waitForReminders(browser, 'yes');
    await planned(await at('09:02'));
    await waitForEqual(held, [missed, quiet], 'the quiet and the missed reminder held for you');
    const heading = () =>
      browser.execute(() => {
        const title = document.querySelector('[data-section="held"] .briefing-section-title');
        return [title?.firstChild?.textContent, title?.querySelector('.held-count')?.textContent];
      });
    expect(await heading()).toEqual([texts['reminder.held.title'], '2']);
    // The task written elsewhere stands at its instants: due today at this zone's times, drawn in today's column, counted.
    const detail = await browser.$(`//button[contains(@class,"briefing-row")][span[normalize-space()="${elsewhereTitle}"]]/span[2]`);
    const bare = (text: string) => text.replace(/[\u200e\u200f\u2066-\u2069]/g, '');
    expect(bare(await detail.getText())).toBe(`${from}–${to}`);
    await (await browser.$(`.briefing [data-item-id="timed:${elsewhere}"]`)).waitForExist({ timeout: 30_000 });
    const capacity = texts['briefing.capacity']
      .replace('{planned}', texts['briefing.durationHours'].replace('{h}', '1'))
      .replace('{capacity}', texts['briefing.durationHours'].replace('{h}', '6'));
    expect(bare((await (await browser.$('.briefing-capacity')).getText()).trim())).toBe(bare(capacity));
    await saveScreenshot({ browser, ...program }, `reminder zones ${language} held for you`, { fromTop: true });
    // This morning's plan, the task written elsewhere in it, committed.
    await (await browser.$(`//button[normalize-space()="${texts['briefing.commit']}"]`)).click();
    await (await browser.$(`//button[normalize-space()="${texts['briefing.committed']}"]`)).waitForExist({ timeout: 30_000 });

    // The first is shown; a second set five minutes after it, inside its window, comes at its own minute.
    moveScheduler((await at('09:02')) - 1000);
    await waitFor(() => shown(first) > 0 || undefined, 'the first toast');
    await seed(second, '09:07');
    await clocksAt(await at('09:03'));
    await planned(await at('09:07'));
    moveScheduler((await at('09:07')) - 1000);
    await waitFor(() => shown(second) > 0 || undefined, 'the second toast');
    expect([shown(first), shown(second)]).toEqual([1, 1]);

    // A toast dropped unshown past its expiry: held once the page's clock is past it too.
    await seed(expired, '09:10');
    await clocksAt(await at('09:08'));
    await planned(await at('09:10'));
    moveScheduler(await at('09:21'));
    await waitFor(async () => !(await pendingAt()).includes(await at('09:10')) || undefined, 'the expired toast dropped');
    await clocksAt(await at('09:21'));
    await waitForEqual(held, [expired, missed, quiet], 'the expired reminder held for you');
    expect([shown(first), shown(second), shown(expired)]).toEqual([1, 1, 0]);

    // Shown just before the program ends, with no plan made after it: the page records it on its own.
    await seed(last, '09:22');
    const lastId = `00000000-0000-7000-8000-00000000000${seeded}`;
    await clocksAt((await at('09:22')) - 3000);
    await waitFor(() => shown(last) > 0 || undefined, 'the last toast');
    await waitFor(
      async () => (await browser.execute(() => localStorage.getItem('qv-reminders-shown') ?? '')).includes(lastId) || undefined,
      'the last toast recorded as shown',
    );
    await seed(closed, '09:38');
    const restart = async () => {
      await session.stop({ keepData: true });
      ({ browser, ...program } = await session.start({ dirs, args, reminderQuestion: 'keep' }));
      await waitForReminders(browser, 'yes');
    };

    // Started again within ten minutes of it: it is not shown again, and no shown toast is held.
    await restart();
    await clocksAt(await at('09:30'));
    await planned(await at('09:38'));
    expect(await pendingAt()).not.toContain(await at('09:22'));
    expect(await hostCall(browser, 'reminders_list', { state: 'TRIGGERED' })).toEqual([]);
    await waitForEqual(held, [expired, missed, quiet], 'only the reminders never shown held, after a restart');

    // Closed before a reminder's time and started again past it: that one is listed, no shown one is.
    await restart();
    await clocksAt(await at('09:49'));
    await waitForEqual(held, [closed, expired, missed, quiet], 'every reminder that fell due unshown, after the restarts');
    expect([shown(first), shown(second), shown(expired), shown(last), shown(closed)]).toEqual([1, 1, 0, 1, 0]);
    await browser.execute(() => document.querySelector('[data-section="held"]')?.scrollIntoView({ block: 'start' }));
    await saveScreenshot({ browser, ...program }, `reminder zones ${language} held after restart`);

    // On a narrow window the committed day shows today's plan, with the held list and its count.
    await browser.setWindowSize(400, 780);
    await (await browser.$('.today-pane[data-today-view="today-plan"] [data-section="held"]')).waitForExist({ timeout: 30_000 });
    await waitForEqual(held, [closed, expired, missed, quiet], "the held reminders on the phone's plan of the day");
    expect(await heading()).toEqual([texts['reminder.held.title'], '4']);
    await browser.execute(() => document.querySelector('[data-section="held"]')?.scrollIntoView({ block: 'start' }));
    await saveScreenshot({ browser, ...program }, `reminder zones ${language} phone plan held`);
    await sizeToDesktop(browser);

    // The evening's review lists them too, and the task written elsewhere that the morning committed.
    await clocksAt(await at('21:30'));
    await (await browser.$('.night-review [data-section="held"]')).waitForExist({ timeout: 30_000 });
    await waitForEqual(held, [closed, expired, missed, quiet], 'the held reminders on the night review');
    const elsewhereRow = await browser.$(`//li[contains(@class,"night-review-row")][.//*[normalize-space()="${elsewhereTitle}"]]`);
    await elsewhereRow.waitForExist({ timeout: 30_000 });
    expect(await elsewhereRow.$(`.//button[normalize-space()="${texts['briefing.review.moveTomorrow']}"]`).isExisting()).toBe(true);
    await saveScreenshot({ browser, ...program }, `reminder zones ${language} night review held`, { fromTop: true });

    // Opening one there acknowledges it: its row goes.
    const row = await browser.$(`//*[@data-section="held"]//button[.//*[normalize-space()="${closed}"]]`);
    await row.click();
    await waitForEqual(
      async () => (await selectRows(browser, 'SELECT reminder_acked_trigger AS k FROM task WHERE title = ?', [closed]))[0]?.k,
      new Date(await at('09:38')).toISOString(),
      'the opened reminder acknowledged',
    );

    if (zone !== 'America/New_York') return;
    // The day the clocks go back: 01:30 comes twice, both in quiet hours; the rows say which is which.
    for (const [n, instant] of ['2026-11-01T05:30:00.000Z', '2026-11-01T06:30:00.000Z'].entries()) {
      await hostCall(browser, 'sqlite_execute', {
        sql: 'INSERT INTO task (id, title, created_at, workspace_id, status, reminder_at_instant) VALUES (?, ?, ?, ?, ?, ?)',
        params: [`00000000-0000-7000-8000-0000000000b${n}`, `${quiet} ${n + 1}`, new Date().toISOString(), work?.id, 'todo', instant],
      });
    }
    await clocksAt(Date.parse('2026-11-01T12:00:00.000Z'));
    const details = async () =>
      (
        await browser.execute(() =>
          [...document.querySelectorAll('[data-section="held"] .briefing-row-detail')].map((row) => row.textContent ?? ''),
        )
      ).map(bare);
    await waitForEqual(details, ['10 آبان 01:30 −5 گرینویچ', '10 آبان 01:30 −4 گرینویچ'], 'the two 01:30 rows told apart');
    await saveScreenshot({ browser, ...program }, `reminder zones fa fall back held`, { fromTop: true });
    await browser.execute(() => {
      localStorage.setItem('qv-settings-boot', 'en');
      location.reload();
    });
    await waitForReminders(browser, 'yes');
    await waitForEqual(details, ['Nov 1, 01:30 EST', 'Nov 1, 01:30 EDT'], 'the two 01:30 rows told apart, in English');
    await saveScreenshot({ browser, ...program }, `reminder zones en fall back held`, { fromTop: true });
  }, 300_000);
});
