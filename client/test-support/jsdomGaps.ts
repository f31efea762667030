// What the widgets use of the browser that jsdom lacks. Imported by tests only.

function escapeIdentifier(value: string): string {
  let out = '';
  for (let i = 0; i < value.length; i += 1) {
    const code = value.charCodeAt(i);
    const char = value.charAt(i);
    if (code === 0) out += '\uFFFD';
    else if ((code >= 0x1 && code <= 0x1f) || code === 0x7f || (i === 0 && code >= 0x30 && code <= 0x39)) {
      out += `\\${code.toString(16)} `;
    } else if (code >= 0x80 || char === '-' || char === '_' || /[0-9A-Za-z]/.test(char)) out += char;
    else out += `\\${char}`;
  }
  return out;
}

const globalCss = (globalThis as { CSS?: { escape?: (value: string) => string } }).CSS;
if (!globalCss?.escape) {
  (globalThis as { CSS?: unknown }).CSS = { ...(globalCss ?? {}), escape: escapeIdentifier };
}

// jsdom has no layout, so its window cannot scroll; the virtualised lists ask it to.
if (typeof window !== 'undefined') {
  window.scrollTo = (x: number | ScrollToOptions = 0, y = 0) => {
    const options = typeof x === 'object' ? x : { left: x, top: y };
    Object.assign(window, { scrollX: options.left ?? window.scrollX, scrollY: options.top ?? window.scrollY });
  };
}

// Nor can it bring an element into view; the editors ask it to after moving the focus.
if (typeof Element !== 'undefined' && typeof Element.prototype.scrollIntoView !== 'function') {
  Element.prototype.scrollIntoView = () => undefined;
}
