// @vitest-environment jsdom
// The paragraph editor's keys and paste, and the two versions of a paragraph side by side.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TranslatorProvider } from '../i18n/translator';
import '../test-support/jsdomGaps';
import { UiProvider } from '../ui/UiProvider';
import { ConflictPair } from './ConflictPair';
import type { NoteBlockView } from './noteRepository';
import { ParagraphEditor } from './ParagraphEditor';

afterEach(cleanup);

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
