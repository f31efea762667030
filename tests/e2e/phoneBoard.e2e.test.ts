// The phone board in the real program in a narrow window, in English and in Persian: over
// 10,000 cards a lane draws a screen of them, its last card is reached by scrolling and a
// focused card stays drawn; a card held, then dragged by touch onto another lane's chip, moves
// to that lane in the database, the chips drawn above the lifted card. The touches are touch events dispatched in the page: the web
// view's driver takes "touch" pointer actions but sends them as mouse events.
import { describe, expect, it } from 'vitest';
import { callHost, programSession, saveScreenshot, selectRows, startInLanguage, waitFor } from './harness';
import { openPhoneTasks } from './taskScreens';

const session = programSession();
const kTasks = 10_000;

type Browser = WebdriverIO.Browser;

const taskId = (n: number) => `00000000-0000-7000-8000-4${String(n).padStart(11, '0')}`;

async function seedTodo(browser: Browser): Promise<void> {
  const [work] = await selectRows(browser, 'SELECT id FROM workspace WHERE seed_key IS NOT NULL ORDER BY created_at LIMIT 1');
  const statements = Array.from({ length: kTasks }, (_, i) => ({
    sql: 'INSERT INTO task (id, title, created_at, workspace_id, status) VALUES (?, ?, ?, ?, ?)',
    params: [taskId(i + 1), `Card ${i + 1}`, new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString(), work?.id, 'todo'],
  }));
  const reply = (await callHost(browser, 'write_atomic', { statements })) as { err?: string };
  if (reply.err !== undefined) throw new Error(reply.err);
}

/** The cards the To do lane draws and the ones inside its scrolled body's view. */
const todoView = (browser: Browser) =>
  browser.execute(() => {
    const body = document.querySelector('[data-lane="todo"] .kb-lane-body')!;
    const view = body.getBoundingClientRect();
    const cards = [...body.querySelectorAll('.kb-card')];
    return {
      drawn: cards.map((card) => card.getAttribute('data-id')!),
      inView: cards
        .filter((card) => {
          const box = card.getBoundingClientRect();
          return box.top >= view.top - 1 && box.bottom <= Math.min(view.bottom, window.innerHeight) + 1;
        })
        .map((card) => card.getAttribute('data-id')!),
      scrollTop: body.scrollTop,
    };
  });

/**
 * Dispatches one touch event at (x, y) on `selector`'s element (the element a finger first
 * touched keeps receiving the touch, as in a browser).
 */
const touch = (browser: Browser, type: 'touchstart' | 'touchmove' | 'touchend', selector: string, x: number, y: number) =>
  browser.execute(
    (kind: string, s: string, cx: number, cy: number) => {
      const target = document.querySelector(s)!;
      const point = { identifier: 1, target, clientX: cx, clientY: cy, pageX: cx + scrollX, pageY: cy + scrollY };
      let one: Touch | typeof point = point;
      try {
        one = new Touch(point);
      } catch {
        // The web view has the Touch interface but does not let a page make one.
      }
      const down = kind === 'touchend' ? [] : [one];
      const init = { bubbles: true, cancelable: true, touches: down, targetTouches: down, changedTouches: [one] };
      let event: Event;
      try {
        event = new TouchEvent(kind, init as TouchEventInit);
      } catch {
        // Without the touch constructors: an event carrying the same lists.
        event = new Event(kind, { bubbles: true, cancelable: true });
        for (const key of ['touches', 'targetTouches', 'changedTouches'] as const) {
          Object.defineProperty(event, key, { value: init[key] });
        }
      }
      target.dispatchEvent(event);
    },
    type,
    selector,
    x,
    y,
  );

const centre = (browser: Browser, selector: string) =>
  browser.execute((s: string) => {
    const box = document.querySelector(s)!.getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
  }, selector);

describe.each(['en', 'fa'] as const)('the phone board over 10,000 cards in %s', (language) => {
  it('draws a screen of cards, reaches the last, and moves a card dragged by touch onto another chip', async () => {
    const program = await startInLanguage(session, language);
    const { browser } = program;
    await seedTodo(browser);
    await openPhoneTasks(browser);
    await (await browser.$('[role="tab"]')).waitForExist({ timeout: 30_000 });
    // List, Board, Backlog.
    await (await browser.$$('[role="tab"]'))[1]!.click();
    await (await browser.$('[data-lane="todo"] .kb-card')).waitForExist({ timeout: 60_000 });

    // A screen of cards out of 10,000, the first ones on top.
    const first = await todoView(browser);
    expect(first.drawn.length).toBeLessThan(60);
    expect(first.inView[0]).toBe(taskId(1));
    // Counts keep Latin digits in both languages.
    expect(await (await browser.$('.kb-chip[data-chip="todo"] .kb-chip-count')).getText()).toBe('10,000');
    await saveScreenshot(program, `phone board ${language} 1 top`);

    // A focused card stays drawn while its lane scrolls away from it.
    await browser.execute((id: string) => {
      document.querySelector<HTMLElement>(`.kb-card[data-id="${id}"] .kb-card-handle`)!.focus();
    }, taskId(2));

    // Scrolled to its end, the lane draws its last card inside its view; cards are measured as
    // they are drawn, so the end moves until every card on the way has its height.
    const end = await waitFor(async () => {
      await browser.execute(() => {
        const body = document.querySelector('[data-lane="todo"] .kb-lane-body')!;
        body.scrollTop = body.scrollHeight;
      });
      const view = await todoView(browser);
      return view.inView.includes(taskId(kTasks)) ? view : undefined;
    }, 'the last card drawn in view');
    expect(end.drawn.length).toBeLessThan(60);
    expect(end.drawn).toContain(taskId(2));
    expect(end.inView).not.toContain(taskId(2));
    await saveScreenshot(program, `phone board ${language} 2 end`);

    // Back at the top: card 1 held still until it arms, then dragged up onto the In progress chip.
    await browser.execute(() => {
      (document.activeElement as HTMLElement | null)?.blur();
      document.querySelector('[data-lane="todo"] .kb-lane-body')!.scrollTop = 0;
    });
    const card = `.kb-card[data-id="${taskId(1)}"] .kb-card-title`;
    await (await browser.$(card)).waitForDisplayed({ timeout: 30_000 });
    const from = await centre(browser, card);
    const to = await centre(browser, '.kb-chip[data-chip="in_progress"]');
    await touch(browser, 'touchstart', card, from.x, from.y);
    await (await browser.$(`.kb-card.armed[data-id="${taskId(1)}"]`)).waitForExist({ timeout: 30_000 });
    const steps = 8;
    for (let i = 1; i <= steps; i++) {
      const x = Math.round(from.x + ((to.x - from.x) * i) / steps);
      const y = Math.round(from.y + ((to.y - from.y) * i) / steps);
      await touch(browser, 'touchmove', card, x, y);
    }
    await (await browser.$('.phone-board.dragging .kb-chip.hot[data-chip="in_progress"]')).waitForExist({ timeout: 30_000 });
    // The lifted card is carried onto the chip row, and each chip in view shows above it at its centre.
    const carried = await browser.execute(() => {
      const lifted = document.querySelector('.kb-card.is-overlay')?.getBoundingClientRect();
      const row = document.querySelector('.kb-chips')!.getBoundingClientRect();
      const chips = [...document.querySelectorAll('.kb-chip')].flatMap((chip) => {
        const box = chip.getBoundingClientRect();
        const x = box.left + box.width / 2;
        const y = box.top + box.height / 2;
        if (x < Math.max(row.left, 0) || x > Math.min(row.right, innerWidth)) return [];
        const under = lifted !== undefined && x >= lifted.left && x <= lifted.right && y >= lifted.top && y <= lifted.bottom;
        return [{ chip: chip.getAttribute('data-chip'), under, seen: document.elementFromPoint(x, y)?.closest('.kb-chip') === chip }];
      });
      return { lifted: lifted !== undefined, chips };
    });
    expect(carried.lifted).toBe(true);
    expect(carried.chips.filter(({ under }) => under).map(({ chip }) => chip)).toContain('in_progress');
    expect(carried.chips.filter(({ seen }) => !seen)).toEqual([]);
    await saveScreenshot(program, `phone board ${language} 3 dragging`);
    await touch(browser, 'touchend', card, to.x, to.y);

    await waitFor(async () => {
      const [row] = await selectRows(browser, 'SELECT status FROM task WHERE id = ?', [taskId(1)]);
      return row?.status === 'in_progress' || undefined;
    }, 'the dragged card stored in In progress');
    await waitFor(
      async () =>
        (await browser.execute(() => document.querySelector('.kb-chip[data-chip="in_progress"] .kb-chip-count')?.textContent)) === '1' ||
        undefined,
      'the In progress chip counting the card',
    );
    expect(await browser.$('.phone-board.dragging').isExisting()).toBe(false);
    expect(await browser.$('.kb-chip.hot').isExisting()).toBe(false);
    await saveScreenshot(program, `phone board ${language} 4 moved`);

    // The same board at the desktop size, from the top.
    await browser.setWindowSize(1280, 800);
    await waitFor(async () => (await browser.execute(() => window.innerWidth)) > 1200 || undefined, 'a wide window');
    await (await browser.$('.board [data-lane="in_progress"] .kb-card')).waitForExist({ timeout: 30_000 });
    await saveScreenshot(program, `phone board ${language} 5 desktop`);
  });
});
