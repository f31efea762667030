// The desktop brainstorm board in a 1280×800 window, in English and in Persian, dragged with a
// real mouse: a card into a cluster, a card within its lane, a cluster lane to another place
// (shown and stored), and a lane dropped before Unsorted, which is refused. Unsorted and two
// clusters fit the pane side by side, and the "New cluster" button stays inside the lane strip. A
// lane renamed from its menu, by mouse and by keyboard, takes the keys in a box inside the lane.
import { describe, expect, it } from 'vitest';
import { englishTexts } from '../../client/i18n/en';
import { persianTexts } from '../../client/i18n/fa';
import { programSession, saveScreenshot, selectRows, startInLanguage, waitFor } from './harness';

const session = programSession();

type Browser = WebdriverIO.Browser;

interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

interface Point {
  x: number;
  y: number;
}

const button = (label: string) => `//button[normalize-space()="${label}"]`;
const laneNamed = (name: string) =>
  `//section[contains(@class,"bd-lane")][.//*[contains(@class,"kb-lane-name")][normalize-space()="${name}"]]`;
const cardNamed = (text: string) => `//div[contains(@class,"kb-card")][.//*[normalize-space()="${text}"]]`;

async function boxOf(browser: Browser, xpath: string): Promise<Box> {
  return browser.execute((path: string) => {
    const element = document.evaluate(path, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue as Element;
    const rect = element.getBoundingClientRect();
    return { left: rect.left, right: rect.right, top: rect.top, bottom: rect.bottom };
  }, xpath);
}

const middle = (box: Box): Point => ({ x: Math.round((box.left + box.right) / 2), y: Math.round((box.top + box.bottom) / 2) });

/** The lanes' names in the order they stand in reading direction, as the screen shows them. */
async function laneOrder(browser: Browser): Promise<string[]> {
  return browser.execute(() => {
    const rtl = document.documentElement.dir === 'rtl';
    return [...document.querySelectorAll('.bd-lanes .bd-lane')]
      .map((lane) => ({ name: lane.querySelector('.kb-lane-name')?.textContent ?? '', x: lane.getBoundingClientRect().left }))
      .sort((a, b) => (rtl ? b.x - a.x : a.x - b.x))
      .map((lane) => lane.name);
  });
}

async function cardOrder(browser: Browser, lane: string): Promise<string[]> {
  return browser.execute((path: string) => {
    const section = document.evaluate(path, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue as Element;
    return [...section.querySelectorAll('.bs-card-text')]
      .map((text) => ({ text: text.textContent ?? '', y: text.getBoundingClientRect().top }))
      .sort((a, b) => a.y - b.y)
      .map((card) => card.text);
  }, laneNamed(lane));
}

async function storedClusters(browser: Browser): Promise<string[]> {
  const rows = await selectRows(browser, 'SELECT name FROM cluster ORDER BY order_key, id');
  return rows.map((row) => String(row.name));
}

/**
 * A mouse of its own whose button stays down between the steps of a drag: each step is sent
 * alone, and the test waits on what the screen shows before the next one.
 */
function mouse(browser: Browser) {
  const device = () => browser.action('pointer', { id: 'brainstorm-mouse', parameters: { pointerType: 'mouse' } });
  return {
    press: (at: Point) => device().move({ x: at.x, y: at.y }).down({ button: 0 }).perform(true),
    moveTo: (at: Point) => device().move({ x: at.x, y: at.y, duration: 0 }).perform(true),
    release: async () => {
      await device().up({ button: 0 }).perform(true);
      await browser.releaseActions();
    },
  };
}

/**
 * Presses at `from`, picks the element up, moves in steps to `to` (each step waited on: the lifted
 * element follows the pointer), checks `arrived` there and releases. `source` finds what is pressed.
 */
async function drag(
  browser: Browser,
  from: Point,
  to: Point,
  source: string,
  arrived: () => Promise<boolean>,
  what: string,
): Promise<void> {
  const pointer = mouse(browser);
  const start = await boxOf(browser, source);
  // A card follows the pointer as its picture above the lanes; a lane moves itself.
  const lifted = source.includes('bd-lane') ? source : '//*[contains(@class,"is-overlay")]';
  await pointer.press(from);
  // The first move past the drag distance only picks the element up; it follows from the next one.
  await pointer.moveTo({ x: from.x + Math.sign(to.x - from.x || 1) * 8, y: from.y });
  await waitFor(
    async () => (await browser.execute(() => document.querySelector('.is-lifted, .kb-card.is-dragging') !== null)) || undefined,
    `${what}: picked up`,
  );
  const steps = 8;
  for (let step = 1; step <= steps; step += 1) {
    const at = {
      x: Math.round(from.x + ((to.x - from.x) * step) / steps),
      y: Math.round(from.y + ((to.y - from.y) * step) / steps),
    };
    await pointer.moveTo(at);
    await waitFor(async () => {
      const now = await boxOf(browser, lifted);
      const off = Math.abs(now.left - start.left - (at.x - from.x)) + Math.abs(now.top - start.top - (at.y - from.y));
      return off < 3 || undefined;
    }, `${what}: the lifted element under the pointer at step ${step}`);
  }
  await waitFor(async () => (await arrived()) || undefined, `${what}: the place it is over`);
  await pointer.release();
  await waitFor(
    async () => (await browser.execute(() => document.querySelector('.is-lifted, .kb-card.is-dragging') === null)) || undefined,
    `${what}: the drag ended`,
  );
}

const cases = [
  { language: 'en', texts: englishTexts, ideas: ['Podcast', 'Newsletter', 'Meetup'], clusters: ['Content', 'Events'] },
  { language: 'fa', texts: persianTexts, ideas: ['پادکست', 'خبرنامه', 'دورهمی'], clusters: ['محتوا', 'رویدادها'] },
] as const;

describe.each(cases)('the desktop brainstorm board in $language', ({ language, texts, ideas, clusters }) => {
  it('moves cards and cluster lanes by mouse and keeps Unsorted first', async () => {
    const program = await startInLanguage(session, language);
    const { browser } = program;
    await browser.setWindowSize(1280, 800);
    await waitFor(async () => (await browser.execute(() => window.innerWidth === 1280)) || undefined, 'a 1280 px page');

    // A brainstorm of three ideas and two clusters.
    await (await browser.$(`//button[contains(@class,"shell-nav-item")][normalize-space()="${texts['shell.nav.notes']}"]`)).click();
    await (await browser.$(button(texts['notes.list.new']))).click();
    await (await browser.$(`//*[@role="menuitem"][normalize-space()="${texts['brainstorm.new']}"]`)).click();
    const ideaBox = await browser.$('.bs-idea-box');
    await ideaBox.waitForExist({ timeout: 30_000 });
    for (const idea of ideas) {
      await ideaBox.setValue(idea);
      await browser.keys('Enter');
      await (await browser.$(cardNamed(idea))).waitForExist({ timeout: 30_000 });
    }
    for (const cluster of clusters) {
      await (await browser.$(button(texts['brainstorm.newCluster']))).click();
      await (await browser.$('.bs-name-box')).setValue(cluster);
      await browser.keys('Enter');
      await (await browser.$(laneNamed(cluster))).waitForExist({ timeout: 30_000 });
    }
    const unsorted = texts['brainstorm.unsorted'];
    expect(await laneOrder(browser)).toEqual([unsorted, ...clusters]);

    // Unsorted and both clusters stand whole inside the pane, with nothing scrolled sideways.
    const pane = await boxOf(browser, '//*[contains(@class,"notes-editor-pane")]');
    const strip = await boxOf(browser, '//*[contains(@class,"bd-lanes")]');
    for (const name of [unsorted, ...clusters]) {
      const lane = await boxOf(browser, laneNamed(name));
      for (const outer of [pane, strip]) {
        expect(lane.left, `${name}: start`).toBeGreaterThanOrEqual(outer.left - 0.5);
        expect(lane.right, `${name}: end`).toBeLessThanOrEqual(outer.right + 0.5);
      }
    }
    // The "New cluster" button stands whole inside the pane, below the lanes, with nothing scrolled.
    const add = await boxOf(browser, button(texts['brainstorm.newCluster']));
    expect(add.left).toBeGreaterThanOrEqual(pane.left - 0.5);
    expect(add.right).toBeLessThanOrEqual(pane.right + 0.5);
    expect(add.top).toBeGreaterThanOrEqual(strip.bottom - 0.5);
    // Drawn as the button it is: a border, not a bare word.
    expect(
      await browser.execute(
        (path: string) =>
          getComputedStyle(document.evaluate(path, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue as Element)
            .borderTopWidth,
        button(texts['brainstorm.newCluster']),
      ),
    ).not.toBe('0px');
    await browser.execute(() => {
      document.querySelector('.bd-lanes')?.scrollTo({ left: 0 });
      document.querySelector('.shell-main')?.scrollTo({ top: 0 });
    });
    await saveScreenshot(program, `brainstorm board ${language}`);

    const clusterOf = async (text: string) =>
      (await selectRows(browser, 'SELECT c.name FROM idea_card i LEFT JOIN cluster c ON c.id = i.cluster_id WHERE i.text = ?', [text]))[0]
        ?.name ?? null;
    const isOver = (lane: string) =>
      browser.execute(
        (path: string) =>
          (
            document.evaluate(path, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue as Element
          ).classList.contains('is-over'),
        laneNamed(lane),
      );

    // A card from Unsorted into the first cluster.
    const into = middle(await boxOf(browser, `${laneNamed(clusters[0])}//*[contains(@class,"kb-lane-body")]`));
    await drag(
      browser,
      middle(await boxOf(browser, `${cardNamed(ideas[0])}//*[contains(@class,"bs-card-body")]`)),
      into,
      cardNamed(ideas[0]),
      () => isOver(clusters[0]),
      'a card into a cluster',
    );
    await waitFor(async () => ((await clusterOf(ideas[0])) === clusters[0] ? true : undefined), 'the card stored in the cluster');
    await waitFor(
      async () => ((await cardOrder(browser, clusters[0])).join() === ideas[0] ? true : undefined),
      'the card shown in the cluster',
    );
    expect(await cardOrder(browser, unsorted)).toEqual([ideas[1], ideas[2]]);

    // The last card of Unsorted above the first: the other card makes room, and the order is stored.
    const above = await boxOf(browser, `${cardNamed(ideas[1])}//*[contains(@class,"bs-card-body")]`);
    await drag(
      browser,
      middle(await boxOf(browser, `${cardNamed(ideas[2])}//*[contains(@class,"bs-card-body")]`)),
      { x: middle(above).x, y: Math.round(above.top + 4) },
      cardNamed(ideas[2]),
      async () => (await boxOf(browser, cardNamed(ideas[1]))).top > above.top + 8,
      'a card within its lane',
    );
    await waitFor(
      async () => ((await cardOrder(browser, unsorted)).join() === [ideas[2], ideas[1]].join() ? true : undefined),
      'the cards shown in their new order',
    );
    const keys = await selectRows(browser, 'SELECT text FROM idea_card WHERE cluster_id IS NULL ORDER BY order_key, id');
    expect(keys.map((row) => row.text)).toEqual([ideas[2], ideas[1]]);
    expect(await clusterOf(ideas[2])).toBeNull();

    // The second cluster by its grip before the first: the first steps aside, and the order is stored.
    const first = await boxOf(browser, laneNamed(clusters[0]));
    await drag(
      browser,
      middle(await boxOf(browser, `${laneNamed(clusters[1])}//*[contains(@class,"kb-list-grip")]`)),
      { x: middle(first).x, y: middle(await boxOf(browser, `${laneNamed(clusters[1])}//*[contains(@class,"kb-list-grip")]`)).y },
      laneNamed(clusters[1]),
      async () => Math.abs((await boxOf(browser, laneNamed(clusters[0]))).left - first.left) > 100,
      'a cluster lane before the other',
    );
    await waitFor(
      async () => ((await laneOrder(browser)).join() === [unsorted, clusters[1], clusters[0]].join() ? true : undefined),
      'the lanes shown in their new order',
    );
    await waitFor(
      async () => ((await storedClusters(browser)).join() === [clusters[1], clusters[0]].join() ? true : undefined),
      'the lanes stored in their new order',
    );

    // The first cluster (now last) dropped before Unsorted: Unsorted steps aside while dragging, and
    // nothing moves once it is let go.
    const keysBefore = await selectRows(browser, 'SELECT id, order_key FROM cluster ORDER BY id');
    const head = await boxOf(browser, laneNamed(unsorted));
    const grip = middle(await boxOf(browser, `${laneNamed(clusters[0])}//*[contains(@class,"kb-list-grip")]`));
    await drag(
      browser,
      grip,
      { x: middle(head).x, y: grip.y },
      laneNamed(clusters[0]),
      async () => Math.abs((await boxOf(browser, laneNamed(unsorted))).left - head.left) > 100,
      'a cluster lane before Unsorted',
    );
    await waitFor(
      async () => (Math.abs((await boxOf(browser, laneNamed(unsorted))).left - head.left) < 0.5 ? true : undefined),
      'Unsorted back in its place',
    );
    expect(await laneOrder(browser)).toEqual([unsorted, clusters[1], clusters[0]]);
    expect(await selectRows(browser, 'SELECT id, order_key FROM cluster ORDER BY id')).toEqual(keysBefore);
    await saveScreenshot(program, `brainstorm board after the moves ${language}`);

    // Rename from a lane's menu, by mouse and then by keyboard: the box takes the keys with the
    // caret after the name, and stands inside its lane.
    const menuOf = (lane: string) => `${laneNamed(lane)}//button[contains(@class,"bd-lane-menu")]`;
    const renameItem = `//*[@role="menuitem"][normalize-space()="${texts['brainstorm.rename']}"]`;
    const typeIntoRenameBox = async (lane: string, added: string, how: string) => {
      await waitFor(
        async () =>
          (await browser.execute(() => {
            const box = document.querySelector('.bs-name-box');
            return (
              box instanceof HTMLInputElement &&
              document.activeElement === box &&
              box.selectionStart === box.value.length &&
              box.selectionEnd === box.value.length
            );
          })) || undefined,
        `${how}: the rename box focused with the caret after the name`,
      );
      const box = await boxOf(browser, '//input[contains(@class,"bs-name-box")]');
      const laneBox = await boxOf(browser, '//section[contains(@class,"bd-lane")][.//input[contains(@class,"bs-name-box")]]');
      expect(box.left, `${how}: box start`).toBeGreaterThanOrEqual(laneBox.left - 0.5);
      expect(box.right, `${how}: box end`).toBeLessThanOrEqual(laneBox.right + 0.5);
      await saveScreenshot(program, `brainstorm rename ${how} ${language}`);
      for (const key of added) await browser.keys(key);
      await browser.keys('Enter');
      await (await browser.$(laneNamed(lane + added))).waitForExist({ timeout: 30_000 });
      await waitFor(async () => ((await storedClusters(browser)).includes(lane + added) ? true : undefined), `${how}: the new name stored`);
    };
    const added = language === 'fa' ? ' نو' : ' new';

    await (await browser.$(menuOf(clusters[1]))).click();
    await (await browser.$(renameItem)).click();
    await typeIntoRenameBox(clusters[1], added, 'by mouse');

    // The menu's button takes the focus back when Escape closes its menu; from there, keys only.
    await (await browser.$(menuOf(clusters[0]))).click();
    await (await browser.$(renameItem)).waitForExist({ timeout: 30_000 });
    await browser.keys('Escape');
    await waitFor(
      async () => (await browser.execute(() => document.activeElement?.classList.contains('bd-lane-menu') === true)) || undefined,
      'the menu button focused',
    );
    await browser.keys('Enter');
    await waitFor(
      async () => (await browser.execute(() => document.activeElement?.getAttribute('role') === 'menuitem')) || undefined,
      'the menu open with an item focused',
    );
    await browser.keys('End');
    await waitFor(
      async () =>
        (await browser.execute((label: string) => document.activeElement?.textContent?.trim() === label, texts['brainstorm.rename'])) ||
        undefined,
      'Rename focused',
    );
    await browser.keys('Enter');
    await typeIntoRenameBox(clusters[0], added, 'by keyboard');
  });
});
