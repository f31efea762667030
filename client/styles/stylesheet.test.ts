// @vitest-environment jsdom
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, test } from 'vitest';
import { PHONE_MEDIA_QUERY } from '../shell/layout';

const here = dirname(fileURLToPath(import.meta.url));
const DESKTOP_CONDITION = '(min-width: 768px)';

function importedSheets(): string[] {
  const index = readFileSync(join(here, 'index.css'), 'utf8');
  return [...index.matchAll(/@import '\.\/([\w-]+\.css)';/g)].map((match) => match[1]!);
}

function parse(cssText: string): CSSRule[] {
  const style = document.createElement('style');
  style.textContent = cssText;
  document.head.append(style);
  const rules = Array.from(style.sheet!.cssRules);
  style.remove();
  return rules;
}

function mediaRules(cssText: string): CSSMediaRule[] {
  return parse(cssText).filter((rule): rule is CSSMediaRule => rule.constructor.name === 'CSSMediaRule');
}

// jsdom has no layout and ignores media rules, so the sheet is applied as a window of the
// given width would apply it: a desktop-width window gets the desktop rules in place.
function applyForWidth(width: number): void {
  const parts: string[] = [];
  for (const file of importedSheets()) {
    for (const rule of parse(readFileSync(join(here, file), 'utf8'))) {
      if (rule.constructor.name === 'CSSMediaRule') {
        if (width >= 768) parts.push(...Array.from((rule as CSSMediaRule).cssRules, (inner) => inner.cssText));
      } else if (rule.constructor.name === 'CSSStyleRule') {
        parts.push(rule.cssText);
      }
    }
  }
  const style = document.createElement('style');
  style.textContent = parts.join('\n');
  document.head.append(style);
}

afterEach(() => {
  document.head.innerHTML = '';
  document.body.innerHTML = '';
});

describe('the one style sheet', () => {
  test('takes in every sheet of the styles folder', () => {
    const files = readdirSync(here).filter((name) => name.endsWith('.css') && name !== 'index.css');
    expect(importedSheets().sort()).toEqual(files.sort());
  });

  test('switches layout only at the width where the script switches', () => {
    expect(PHONE_MEDIA_QUERY).toBe(`not all and ${DESKTOP_CONDITION}`);
    for (const file of importedSheets()) {
      // Only width rules switch layout; a preference such as reduced motion is no layout.
      for (const rule of mediaRules(readFileSync(join(here, file), 'utf8')).filter((r) => r.media.mediaText.includes('width'))) {
        expect({ file, condition: rule.media.mediaText }).toEqual({ file, condition: DESKTOP_CONDITION });
      }
    }
  });

  test('the host page loads the script and the style sheet into an English page', () => {
    const page = new DOMParser().parseFromString(readFileSync(join(here, '..', 'index.html'), 'utf8'), 'text/html');
    expect(page.documentElement.lang).toBe('en');
    expect(page.title).toBe('Quorvane');
    expect(page.querySelectorAll('#root')).toHaveLength(1);
    expect(page.querySelector('script[type="module"]')?.getAttribute('src')).toBe('/main.tsx');
    expect(page.querySelector('link[rel="stylesheet"]')?.getAttribute('href')).toBe('/styles/index.css');
  });
});

describe('a pane hidden under a full page', () => {
  test.each([
    { layout: 'phone', width: 400 },
    { layout: 'desktop', width: 1024 },
  ])('stays hidden in the $layout layout', ({ width }) => {
    applyForWidth(width);
    document.body.innerHTML = '<main class="shell-main"><div class="shell-pane" hidden><p>under</p></div></main>';
    expect(getComputedStyle(document.querySelector('.shell-pane')!).display).toBe('none');
  });

  test('a shown pane has no box of its own on the desktop', () => {
    applyForWidth(1024);
    document.body.innerHTML = '<main class="shell-main"><div class="shell-pane"><p>shown</p></div></main>';
    expect(getComputedStyle(document.querySelector('.shell-pane')!).display).toBe('contents');
  });
});
