// The phone layout of the real program in a narrow window.
import { describe, expect, it } from 'vitest';
import { programSession, saveScreenshot, waitFor } from './harness';

const session = programSession();

interface Box {
  top: number;
  bottom: number;
  left: number;
  right: number;
  position: string;
  display: string;
}

async function boxOf(browser: WebdriverIO.Browser, selector: string): Promise<Box | null> {
  return browser.execute((s: string) => {
    const element = document.querySelector(s);
    if (!element) return null;
    const rect = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    return {
      top: rect.top,
      bottom: rect.bottom,
      left: rect.left,
      right: rect.right,
      position: style.position,
      display: style.display,
    };
  }, selector);
}

async function viewport(browser: WebdriverIO.Browser): Promise<{ width: number; height: number }> {
  return browser.execute(() => ({ width: window.innerWidth, height: window.innerHeight }));
}

describe('the phone layout', () => {
  it('below 768 px shows the bottom navigation, the floating create button and the phone Today view', async () => {
    const program = await session.start();
    const { browser } = program;
    await (await browser.$('#app-ready[data-database="ready"]')).waitForExist({ timeout: 30_000 });
    await browser.setWindowSize(400, 780);
    await waitFor(async () => (await viewport(browser)).width < 768 || undefined, 'a narrow page');
    const { width, height } = await viewport(browser);

    // The navigation is fixed along the bottom edge, across the whole width.
    await waitFor(async () => (await boxOf(browser, '.shell-nav'))?.position === 'fixed' || undefined, 'the bottom bar');
    const nav = (await boxOf(browser, '.shell-nav'))!;
    expect(Math.round(nav.bottom)).toBe(height);
    expect(Math.round(nav.right - nav.left)).toBe(width);
    expect((await boxOf(browser, '.shell-settings'))?.display).toBe('none');
    // Desktop-only entries leave, Projects joins.
    const shownLabels = await browser.execute(() =>
      [...document.querySelectorAll('.shell-nav-item')]
        .filter((item) => getComputedStyle(item).display !== 'none')
        .map((item) => item.textContent),
    );
    expect(shownLabels).toEqual(['Today', 'Tasks', 'Projects', 'Calendar', 'Notes']);

    // Today is the phone's own view: the review, today's plan or the phone briefing.
    await waitFor(async () => {
      const view = await (await browser.$('.today-pane')).getAttribute('data-today-view');
      return view !== 'desktop-briefing' ? view : undefined;
    }, 'the phone Today view');
    expect(['night-review', 'today-plan', 'phone-briefing']).toContain(
      await (await browser.$('.today-pane')).getAttribute('data-today-view'),
    );
    await saveScreenshot(program, 'phone today');

    // Tasks: the tab strip of the three views and the floating create button above the bar.
    await (await browser.$('//button[contains(@class,"shell-nav-item")][normalize-space()="Tasks"]')).click();
    const tabs = await browser.$('[role="tablist"]');
    await tabs.waitForExist({ timeout: 30_000 });
    expect(await browser.execute(() => [...document.querySelectorAll('[role="tab"]')].map((tab) => tab.textContent))).toEqual([
      'List',
      'Board',
      'Backlog',
    ]);
    const create = (await boxOf(browser, '.shell-create'))!;
    expect(create.position).toBe('fixed');
    expect(Math.round(create.bottom - create.top)).toBe(56);
    expect(create.bottom).toBeLessThan(nav.top);
    await saveScreenshot(program, 'phone tasks');

    // Widening the window brings the desktop layout back at once.
    await browser.setWindowSize(1024, 780);
    await waitFor(async () => (await boxOf(browser, '.shell-nav'))?.position === 'static' || undefined, 'the sidebar');
    expect(await browser.$('[role="tablist"]').isExisting()).toBe(false);
  });
});
