// @vitest-environment jsdom
// The paragraph editor's keys and paste, its drawing of only the paragraphs in view, and the
// two versions of a paragraph side by side.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TranslatorProvider } from '../i18n/translator';
import '../test-support/jsdomGaps';
import { UiProvider } from '../ui/UiProvider';
import { ConflictPair } from './ConflictPair';
import type { NoteBlockView } from './noteRepository';
import { estimateRowHeight, ParagraphEditor } from './ParagraphEditor';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  window.scrollY = 0;
});

const block = (id: string, text: string, extra: Partial<NoteBlockView> = {}): NoteBlockView => ({
  id,
  text,
  conflictOf: null,
  deviceLabel: null,
  mine: true,
  ...extra,
});

function renderEditor(texts: string[]) {
  const onChange = vi.fn<(texts: string[]) => void>();
  render(
    <UiProvider locale="en">
      <TranslatorProvider locale="en">
        <ParagraphEditor
          blocks={texts.map((text, k) => block(`b${k}`, text))}
          placeholder="Write a note"
          onChange={onChange}
          renderPair={() => null}
          onBlur={() => undefined}
        />
      </TranslatorProvider>
    </UiProvider>,
  );
  const areas = () => screen.getAllByRole<HTMLTextAreaElement>('textbox');
  const values = () => areas().map((area) => area.value);
  const at = (index: number, start: number, end = start) => {
    const area = areas()[index] as HTMLTextAreaElement;
    area.focus();
    area.setSelectionRange(start, end);
    return area;
  };
  return { onChange, areas, values, at };
}

describe('ParagraphEditor', () => {
  it.each<[string, string[], (editor: ReturnType<typeof renderEditor>) => void, string[], number]>([
    [
      'Enter after the first word moves the rest, space first, into a new paragraph',
      ['one two'],
      ({ at }) => fireEvent.keyDown(at(0, 3), { key: 'Enter' }),
      ['one', ' two'],
      1,
    ],
    [
      'Enter over a selection removes the selected text',
      ['one two three'],
      ({ at }) => fireEvent.keyDown(at(0, 3, 8), { key: 'Enter' }),
      ['one', 'three'],
      1,
    ],
    [
      'a pasted text of three lines splits around the caret',
      ['startend'],
      ({ at }) => fireEvent.paste(at(0, 5), { clipboardData: { getData: (type: string) => (type === 'text/plain' ? 'a\r\nb\nc' : '') } }),
      ['starta', 'b', 'cend'],
      2,
    ],
    [
      'Backspace in an empty second paragraph removes it and goes up',
      ['first', ''],
      ({ at }) => fireEvent.keyDown(at(1, 0), { key: 'Backspace' }),
      ['first'],
      0,
    ],
  ])('%s', (_name, texts, act, expected, focused) => {
    const editor = renderEditor(texts);
    act(editor);
    expect(editor.values()).toEqual(expected);
    expect(editor.onChange).toHaveBeenLastCalledWith(expected);
    expect(document.activeElement).toBe(editor.areas()[focused]);
  });

  it.each<[string, string[], (editor: ReturnType<typeof renderEditor>) => void]>([
    ['Shift+Enter stays inside the paragraph', ['one two'], ({ at }) => fireEvent.keyDown(at(0, 3), { key: 'Enter', shiftKey: true })],
    [
      'Enter while an input method composes is left to it',
      ['one two'],
      ({ at }) => fireEvent.keyDown(at(0, 3), { key: 'Enter', isComposing: true }),
    ],
    [
      'Backspace in an empty first paragraph does nothing special',
      ['', 'second'],
      ({ at }) => fireEvent.keyDown(at(0, 0), { key: 'Backspace' }),
    ],
    [
      'a one-line paste is left to the text area',
      ['text'],
      ({ at }) => fireEvent.paste(at(0, 2), { clipboardData: { getData: () => 'plain' } }),
    ],
  ])('%s', (_name, texts, act) => {
    const editor = renderEditor(texts);
    act(editor);
    expect(editor.values()).toEqual(texts);
    expect(editor.onChange).not.toHaveBeenCalled();
  });
});

// jsdom lays nothing out: the list's top follows the window's scroll, and a drawn row is as
// high as `rowHeight` (0: not laid out, so it keeps its estimate).
function fakeLayout(rowHeight = 0) {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const top = this.matches('ul.virtual-list') ? -window.scrollY : 0;
    const height = this.matches('li[data-index]') ? rowHeight : 0;
    return { top, bottom: top + height, left: 0, right: 400, width: 400, height, x: 0, y: top, toJSON: () => ({}) };
  });
}

function scrollWindowTo(y: number) {
  act(() => {
    window.scrollY = y;
    window.dispatchEvent(new Event('scroll'));
  });
}

describe('ParagraphEditor in a long note', () => {
  const texts = Array.from({ length: 2_000 }, (_, k) => `Paragraph ${k + 1}`);
  const drawnTexts = () => screen.queryAllByRole<HTMLTextAreaElement>('textbox').map((area) => area.value);
  const drawnArea = (text: string) => screen.getAllByRole<HTMLTextAreaElement>('textbox').find((area) => area.value === text)!;
  const focusedText = () => (document.activeElement as HTMLTextAreaElement | null)?.value;

  it('draws only the paragraphs in view, and the far ones once scrolled to, each sized to its text', async () => {
    fakeLayout();
    vi.spyOn(HTMLTextAreaElement.prototype, 'scrollHeight', 'get').mockReturnValue(77);
    renderEditor(texts);
    expect(drawnTexts().length).toBeLessThan(60);
    expect(drawnArea('Paragraph 1').style.height).toBe('77px');
    scrollWindowTo(estimateRowHeight('Paragraph 1', 600, 0) * 1_990);
    expect(drawnTexts()).toContain('Paragraph 2000');
    expect(drawnTexts()).not.toContain('Paragraph 1');
    expect(drawnTexts().length).toBeLessThan(60);
    await act(() => Promise.resolve());
    expect(drawnArea('Paragraph 2000').style.height).toBe('77px');
  });

  it('keeps the focused paragraph drawn and focused while it is scrolled away', () => {
    fakeLayout();
    const { at } = renderEditor(texts);
    at(2, 4);
    scrollWindowTo(40_000);
    expect(drawnTexts()).toContain('Paragraph 3');
    expect(focusedText()).toBe('Paragraph 3');
    expect(drawnTexts()).not.toContain('Paragraph 2');
  });

  it.each<[string, (area: HTMLTextAreaElement) => void, string, string[]]>([
    ['Tab goes down to a paragraph that was not drawn', (area) => fireEvent.keyDown(area, { key: 'Tab' }), 'Paragraph 4', texts],
    [
      'Shift+Tab goes up to a paragraph that was not drawn',
      (area) => fireEvent.keyDown(area, { key: 'Tab', shiftKey: true }),
      'Paragraph 2',
      texts,
    ],
    [
      'Backspace in an empty paragraph goes up to one that was not drawn',
      (area) => {
        fireEvent.change(area, { target: { value: '' } });
        fireEvent.keyDown(area, { key: 'Backspace' });
      },
      'Paragraph 2',
      texts.filter((_, k) => k !== 2),
    ],
  ])('%s', (_name, press, target, expected) => {
    fakeLayout();
    const editor = renderEditor(texts);
    const area = editor.at(2, 0);
    scrollWindowTo(40_000);
    expect(drawnTexts()).not.toContain(target);
    press(area);
    expect(focusedText()).toBe(target);
    expect(drawnArea(target)).toBe(document.activeElement);
    if (expected !== texts) expect(editor.onChange).toHaveBeenLastCalledWith(expected);
  });

  it('puts the caret after a long paste in its last line, far below what was drawn', () => {
    fakeLayout();
    const { at, onChange } = renderEditor(texts.slice(0, 3));
    const lines = Array.from({ length: 300 }, (_, k) => `line ${k + 1}`);
    fireEvent.paste(at(0, 0), { clipboardData: { getData: () => lines.join('\n') } });
    expect(onChange).toHaveBeenLastCalledWith([...lines.slice(0, -1), 'line 300Paragraph 1', 'Paragraph 2', 'Paragraph 3']);
    expect(focusedText()).toBe('line 300Paragraph 1');
    expect((document.activeElement as HTMLTextAreaElement).selectionStart).toBe('line 300'.length);
    expect(drawnTexts().length).toBeLessThan(60);
  });

  it('places rows by their estimate until they are drawn, then by their measure', () => {
    fakeLayout(100);
    const long = 'word '.repeat(400);
    // Every row drawn at some point is measured, also one the measures then pushed out of view.
    const everDrawn = new Set<string>();
    const collect = (records: MutationRecord[]) => {
      for (const record of records)
        for (const node of record.addedNodes)
          if (node instanceof HTMLElement)
            for (const row of [node, ...node.querySelectorAll('li')])
              if (row.matches('li[data-index]')) everDrawn.add(row.getAttribute('data-index')!);
    };
    const observer = new MutationObserver(collect);
    observer.observe(document.body, { childList: true, subtree: true });
    renderEditor([long, ...texts.slice(1)]);
    collect(observer.takeRecords());
    observer.disconnect();
    const list = document.querySelector<HTMLElement>('ul.virtual-list')!;
    const rows = () => Array.from(list.querySelectorAll<HTMLElement>('li[data-index]'));
    const measured = everDrawn.size;
    // The drawn rows are measured at 100 px; the rest keep their estimate.
    const estimateShort = estimateRowHeight('Paragraph 2000', 600, 0);
    expect(estimateRowHeight(long, 600, 0)).toBeGreaterThan(5 * estimateShort);
    expect(measured).toBeGreaterThanOrEqual(rows().length);
    expect(parseFloat(list.style.blockSize)).toBeCloseTo(measured * 100 + (2_000 - measured) * estimateShort, 0);
    expect(rows().map((row) => parseFloat(row.style.insetBlockStart))).toEqual(rows().map((_, k) => k * 100));
  });
});

describe('ConflictPair', () => {
  function renderPair(copy: NoteBlockView) {
    const onKeep = vi.fn();
    const onKeepBoth = vi.fn();
    const { container } = render(
      <UiProvider locale="en">
        <TranslatorProvider locale="en">
          <ConflictPair original={block('o', 'good morning')} copy={copy} layout="sideBySide" onKeep={onKeep} onKeepBoth={onKeepBoth} />
        </TranslatorProvider>
      </UiProvider>,
    );
    return { container, onKeep, onKeepBoth };
  }

  it.each<[string, Partial<NoteBlockView>, string]>([
    ['this device wrote it', { mine: true, deviceLabel: 'Desk' }, 'This device'],
    ['another device with a name', { mine: false, deviceLabel: 'Laptop' }, "Laptop's version"],
    ['another device without a name', { mine: false, deviceLabel: '  ' }, "Other device's version"],
    ['a Persian name in the English sentence', { mine: false, deviceLabel: 'لپ‌تاپ' }, "لپ‌تاپ's version"],
  ])('labels the copy when %s', (_name, extra, label) => {
    const { container } = renderPair(block('c', 'good evening', { conflictOf: 'o', ...extra }));
    const labels = container.querySelectorAll('.cp-label');
    expect(labels[1]?.textContent).toBe(label);
    if (!extra.mine)
      expect(labels[1]?.querySelector('bdi')?.textContent).toBe(extra.deviceLabel?.trim() ? extra.deviceLabel : 'Other device');
  });

  it('compares word by word on request and keeps the chosen version', () => {
    const { container, onKeep, onKeepBoth } = renderPair(block('c', 'good evening', { conflictOf: 'o', mine: false }));
    expect(container.querySelector('.cp-compare')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Compare versions' }));
    const panels = container.querySelectorAll('.cp-panel');
    expect(panels[0]?.textContent).toBe('good morning');
    expect(panels[0]?.querySelector('.cp-removed')?.textContent).toBe('morning');
    expect(panels[1]?.querySelector('.cp-added')?.textContent).toBe('evening');
    expect(screen.getByRole('button', { name: 'Close' }).getAttribute('aria-expanded')).toBe('true');
    fireEvent.click(screen.getAllByRole('button', { name: 'Keep this version' })[1] as HTMLElement);
    expect(onKeep).toHaveBeenCalledWith('c');
    fireEvent.click(screen.getByRole('button', { name: 'Keep both' }));
    expect(onKeepBoth).toHaveBeenCalled();
  });
});
