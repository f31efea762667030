// What a reader sees from left to right: the segments of a date or time box, and where the
// parts of a shown text stand on screen (a text's order in the page is not the order it is drawn).

type Browser = WebdriverIO.Browser;

/** The segment types ("hour", "minute", "year", "day", …) of each box matched, left to right on screen. */
export async function segmentsOnScreen(browser: Browser, selector: string): Promise<string[][]> {
  return browser.execute((boxes: string) => {
    const left = (element: Element) => element.getBoundingClientRect().left;
    return Array.from(document.querySelectorAll(boxes), (box) =>
      Array.from(box.querySelectorAll('[data-type]'))
        .filter((segment) => segment.getAttribute('data-type') !== 'literal')
        .sort((a, b) => left(a) - left(b))
        .map((segment) => segment.getAttribute('data-type') ?? ''),
    );
  }, selector);
}

/** Where on screen each part of the first matched element's text starts, in the order the parts are given. */
export interface TextPlace {
  readonly left: number;
  readonly top: number;
}

export async function textPlaces(browser: Browser, selector: string, parts: readonly string[]): Promise<TextPlace[]> {
  return browser.execute(
    (within: string, wanted: readonly string[]) => {
      const element = document.querySelector(within);
      if (element === null) throw new Error(`nothing matches ${within}`);
      const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
      const nodes: Text[] = [];
      for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) nodes.push(node as Text);
      return wanted.map((part) => {
        for (const node of nodes) {
          const at = node.data.indexOf(part);
          if (at < 0) continue;
          const range = document.createRange();
          range.setStart(node, at);
          range.setEnd(node, at + part.length);
          const box = range.getClientRects()[0] ?? range.getBoundingClientRect();
          return { left: box.left, top: box.top };
        }
        throw new Error(`"${part}" is not shown in ${within}`);
      });
    },
    selector,
    parts,
  );
}

/** True when each part stands right of the one before on its line, or starts a later line. */
export function leftToRight(places: readonly TextPlace[]): boolean {
  return places.every((place, i) => {
    if (i === 0) return true;
    const before = places[i - 1]!;
    return Math.abs(place.top - before.top) < 4 ? place.left > before.left : place.top > before.top;
  });
}
