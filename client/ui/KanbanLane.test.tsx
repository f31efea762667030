// @vitest-environment jsdom
// A long lane while it scrolls: cards already drawn are not drawn again, the cards scrolled into
// view join them, and a scroll of one lane leaves the other lanes alone.
import { act, cleanup, render } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { TranslatorProvider } from '../i18n/translator';
import '../test-support/jsdomGaps';
import { KanbanGroup, KanbanLane } from './KanbanLane';

afterEach(cleanup);

// jsdom lays nothing out: a card is as tall as a one-line card, everything else has no height.
const offsetHeight = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'offsetHeight')!;
beforeAll(() => {
  Object.defineProperty(HTMLElement.prototype, 'offsetHeight', {
    configurable: true,
    get(this: HTMLElement) {
      return this.hasAttribute('data-index') ? 64 : 0;
    },
  });
});
afterAll(() => {
  Object.defineProperty(HTMLElement.prototype, 'offsetHeight', offsetHeight);
});

interface Card {
  readonly id: string;
}

const lanes = ['a', 'b'] as const;
const cards = (lane: string) => Array.from({ length: 500 }, (_, n): Card => ({ id: `${lane}${n}` }));
const items = { a: cards('a'), b: cards('b') };

function renderLanes() {
  const drawn = new Map<string, number>();
  const renderItem = (card: Card) => {
    drawn.set(card.id, (drawn.get(card.id) ?? 0) + 1);
    return <span>{card.id}</span>;
  };
  render(
    <TranslatorProvider locale="en">
      <KanbanGroup group="cards" lanes={lanes.map((lane) => ({ lane, ids: items[lane].map((card) => card.id) }))} onDrop={() => {}}>
        {lanes.map((lane) => (
          <KanbanLane<Card>
            key={lane}
            laneData={lane}
            name={lane}
            items={items[lane]}
            emptyText=""
            estimatedItemHeight={64}
            renderItem={renderItem}
          />
        ))}
      </KanbanGroup>
    </TranslatorProvider>,
  );
  return drawn;
}

const body = (lane: string) => document.querySelector<HTMLElement>(`[data-lane="${lane}"] .kb-lane-body`)!;
const shown = (lane: string) => [...body(lane).querySelectorAll('[data-id]')].map((element) => element.getAttribute('data-id'));

function scroll(lane: string, top: number) {
  act(() => {
    body(lane).scrollTop = top;
    body(lane).dispatchEvent(new Event('scroll'));
  });
}

describe('a long lane while it scrolls', () => {
  it('draws each card once while it stays in view, and only the scrolled lane', () => {
    const drawn = renderLanes();
    const before = shown('a');
    expect(before).toContain('a0');
    expect(before).not.toContain('a40');
    const elements = new Map(before.map((id) => [id, body('a').querySelector(`[data-id="${id}"]`)]));
    const drawnB = new Map([...drawn].filter(([id]) => id.startsWith('b')));

    // A card's height a step at a time, as a wheel does: most cards stay, a few come and go.
    for (let step = 1; step <= 4; step++) scroll('a', step * 72);
    const after = shown('a');
    const stayed = before.filter((id) => after.includes(id));
    expect(stayed.length).toBeGreaterThan(0);
    expect(after.some((id) => !before.includes(id))).toBe(true);
    for (const id of stayed) {
      expect(drawn.get(id!)).toBe(1);
      expect(body('a').querySelector(`[data-id="${id}"]`)).toBe(elements.get(id));
    }
    // The other lane was not drawn again.
    expect(new Map([...drawn].filter(([id]) => id.startsWith('b')))).toEqual(drawnB);
  });

  it('still counts a card by its place in the whole lane after a long scroll', () => {
    renderLanes();
    scroll('a', 300 * 72);
    const far = body('a').querySelector<HTMLElement>('[data-id="a300"]');
    expect(far?.getAttribute('data-index')).toBe('300');
    expect(shown('a')).not.toContain('a0');
  });
});
