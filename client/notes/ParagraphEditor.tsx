// A note's body as one text area per paragraph: Enter splits at the caret, Backspace in
// an empty paragraph removes it, a pasted text of several lines becomes several
// paragraphs. Conflict copies show under the paragraph they compete with. Only the
// paragraphs in view are drawn, so a note of thousands opens as fast as a short one.
import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ClipboardEvent,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { useTranslator } from '../i18n/translator';
import { keepInView } from '../ui/keepInView';
import { isWindow, scrollParentOf } from '../ui/scrollParent';
import { VirtualList, type VirtualRowProps } from '../ui/VirtualList';
import type { NoteBlockView } from './noteRepository';
import {
  pastedLines,
  rebuildRows,
  rowsFromBlocks,
  sameMainBlocks,
  splitParagraph,
  type ParagraphRow,
} from './paragraphRows';

export interface ParagraphEditorProps {
  readonly blocks: readonly NoteBlockView[];
  readonly numbered?: boolean;
  readonly placeholder: string;
  readonly onChange: (texts: string[]) => void;
  readonly renderPair: (copy: NoteBlockView, original: NoteBlockView) => ReactNode;
  readonly onBlur: () => void;
}

// Grows text areas with their content. All heights are let go first and read after, so a
// whole list costs two layouts instead of one per area.
function fitHeights(areas: readonly HTMLTextAreaElement[]): void {
  for (const area of areas) area.style.height = 'auto';
  const heights = areas.map((area) => area.scrollHeight);
  areas.forEach((area, k) => {
    area.style.height = `${heights[k] as number}px`;
  });
}

/** Whether a part of the area is outside its scrolling box while the whole of it would fit there. */
export function partlyHidden(area: HTMLElement): boolean {
  const scroller = scrollParentOf(area);
  const box = area.getBoundingClientRect();
  const view = isWindow(scroller) ? { top: 0, bottom: scroller.innerHeight } : scroller.getBoundingClientRect();
  return box.height <= view.bottom - view.top && (box.top < view.top || box.bottom > view.bottom);
}

/** Whether `after` is `before` with text put in at one place. */
function isInsertion(before: string, after: string): boolean {
  if (after.length <= before.length) return false;
  let head = 0;
  while (head < before.length && before[head] === after[head]) head += 1;
  return after.endsWith(before.slice(head));
}

interface RowHandlers {
  readonly change: (index: number, text: string) => void;
  readonly keyDown: (index: number, event: KeyboardEvent<HTMLTextAreaElement>) => void;
  readonly paste: (index: number, event: ClipboardEvent<HTMLTextAreaElement>) => void;
  readonly focus: (key: string) => void;
  readonly blur: () => void;
  readonly area: (key: string, area: HTMLTextAreaElement | null) => void;
}

interface RowViewProps {
  readonly row: ParagraphRow;
  readonly index: number;
  readonly numbered: boolean;
  readonly label: string;
  readonly placeholder: string | undefined;
  readonly original: NoteBlockView | undefined;
  readonly copies: readonly NoteBlockView[];
  // Only rows with copies take it, so that a new one draws only those rows again.
  readonly renderPair: ParagraphEditorProps['renderPair'] | undefined;
  readonly handlers: RowHandlers;
}

// One paragraph's content; a keystroke draws only the row it changed.
const RowView = memo(function RowView({
  row,
  index,
  numbered,
  label,
  placeholder,
  original,
  copies,
  renderPair,
  handlers,
}: RowViewProps) {
  return (
    <>
      <div className="ne-block-line">
        {numbered ? (
          <span className="ne-number" dir="ltr">
            {index + 1}.
          </span>
        ) : null}
        <textarea
          ref={(area) => handlers.area(row.key, area)}
          className="ne-para"
          dir="auto"
          rows={1}
          aria-label={label}
          placeholder={placeholder}
          value={row.text}
          onChange={(event) => handlers.change(index, event.target.value)}
          onKeyDown={(event) => handlers.keyDown(index, event)}
          onPaste={(event) => handlers.paste(index, event)}
          onFocus={() => handlers.focus(row.key)}
          onBlur={handlers.blur}
        />
      </div>
      {original && renderPair
        ? copies.map((copy) => (
            <div key={copy.id} className="ne-pair">
              {renderPair(copy, original)}
            </div>
          ))
        : null}
    </>
  );
});

const noCopies: readonly NoteBlockView[] = [];

// A paragraph's height before it is drawn: its lines at an average letter's width, at the
// text area's line height, under the column's gap; a conflict pair adds roughly its box. A
// drawn one-line paragraph takes 53 px with its gap (its padding, border and line box).
const kLineHeight = 25.6;
const kAreaChrome = 23.4;
const kRowGap = 4;
const kLetterWidth = 8;
const kPairHeight = 260;
const kUnknownWidth = 600;
// Text areas are dear to draw (a note's first screenful is mostly their cost), and the editor
// takes Tab to a paragraph not drawn itself, so few are drawn beyond the window.
const kParagraphOverscan = 2;

// Estimates by row, kept while the row, the width and its copies are the same: the list asks
// for every row's whenever it draws.
const estimateCache = new WeakMap<ParagraphRow, { width: number; copies: number; height: number }>();

export function estimateRowHeight(text: string, columnWidth: number, copies: number): number {
  const perLine = Math.max(16, Math.floor(columnWidth / kLetterWidth));
  let lines = 0;
  for (const line of text.split('\n')) lines += Math.max(1, Math.ceil(line.length / perLine));
  return Math.max(32, lines * kLineHeight + kAreaChrome) + kRowGap + copies * kPairHeight;
}

export function ParagraphEditor(props: ParagraphEditorProps) {
  const { t } = useTranslator();
  const [rows, setRows] = useState<ParagraphRow[]>(() => rowsFromBlocks(props.blocks));
  const [seen, setSeen] = useState(props.blocks);
  // The paragraph about to take focus, else the focused one: drawn even out of view.
  const [kept, setKept] = useState<string | null>(null);
  const areas = useRef(new Map<string, HTMLTextAreaElement>());
  // The texts each area was last sized for.
  const sized = useRef(new Map<string, string>());
  const focusNext = useRef<{ key: string; caret: number } | null>(null);
  const column = useRef<HTMLDivElement | null>(null);
  const letGo = useRef<() => void>(noop);
  const current = useRef({ rows, props });
  useLayoutEffect(() => {
    current.current = { rows, props };
  });

  // A change from outside (a load, a pull) rebuilds the rows without reporting a change.
  // Typing never hands new blocks, so this compares only when the blocks are new.
  if (props.blocks !== seen) {
    setSeen(props.blocks);
    if (!sameMainBlocks(seen, props.blocks)) setRows(rebuildRows(rows, props.blocks));
  }

  useLayoutEffect(() => {
    // Only the drawn areas whose text changed since they were last sized.
    const changed: HTMLTextAreaElement[] = [];
    const grown: HTMLTextAreaElement[] = [];
    for (const row of rows) {
      const area = areas.current.get(row.key);
      const before = sized.current.get(row.key);
      if (area && before !== row.text) {
        (before !== undefined && isInsertion(before, row.text) ? grown : changed).push(area);
        sized.current.set(row.key, row.text);
      }
    }
    // Typed text only ever adds lines: an area that does not overflow keeps its height,
    // and the column is not laid out again for it.
    for (const area of grown) if (area.scrollHeight > area.clientHeight) changed.push(area);
    if (changed.length > 0) fitHeights(changed);
    // The paragraph being typed in grew below the pane's edge: the page revealed its caret before it grew.
    const typing = document.activeElement;
    if (typing instanceof HTMLTextAreaElement && changed.includes(typing)) typing.scrollIntoView({ block: 'nearest' });
    const target = focusNext.current;
    if (target === null) return;
    const area = areas.current.get(target.key);
    // Drawn by now (it is kept drawn); a paragraph that went away takes no focus.
    if (!area && rows.some((row) => row.key === target.key)) return;
    focusNext.current = null;
    if (!area) return;
    area.focus();
    area.setSelectionRange(target.caret, target.caret);
    // Placed by the list just now, perhaps below the fold: the page's own reveal on focus does
    // not reach it there, and the list's measures of the rows around it may move it again.
    letGo.current();
    letGo.current = column.current === null ? noop : keepInView(area, column.current);
  }, [rows, kept]);
  useEffect(() => () => letGo.current(), []);

  // A new width wraps every drawn paragraph anew, and the estimates of the others.
  const [width, setWidth] = useState(kUnknownWidth);
  useLayoutEffect(() => {
    const box = column.current;
    if (box === null) return;
    if (box.clientWidth > 0) setWidth(box.clientWidth);
    if (typeof ResizeObserver === 'undefined') return;
    let seenWidth = box.clientWidth;
    const observer = new ResizeObserver(() => {
      if (box.clientWidth === seenWidth) return;
      seenWidth = box.clientWidth;
      fitHeights([...areas.current.values()]);
      if (seenWidth > 0) setWidth(seenWidth);
    });
    observer.observe(box);
    return () => observer.disconnect();
  }, []);

  const change = useCallback((next: ParagraphRow[], focus?: { index: number; caret: number }) => {
    if (focus) {
      const key = (next[focus.index] as ParagraphRow).key;
      focusNext.current = { key, caret: focus.caret };
      setKept(key);
    }
    current.current = { ...current.current, rows: next };
    setRows(next);
    current.current.props.onChange(next.map((row) => row.text));
  }, []);

  const handlers = useMemo<RowHandlers>(() => {
    const mounted: [string, HTMLTextAreaElement][] = [];
    const fitMounted = () => {
      const unsized = mounted.filter(([key, area]) => area.isConnected && sized.current.get(key) !== area.value);
      mounted.length = 0;
      fitHeights(unsized.map(([, area]) => area));
      for (const [key, area] of unsized) sized.current.set(key, area.value);
    };
    const split = (index: number, area: HTMLTextAreaElement, pieces: readonly string[]) => {
      const result = splitParagraph(current.current.rows, index, area.selectionStart, area.selectionEnd, pieces);
      change(result.rows, { index: result.focus, caret: result.caret });
    };
    return {
      change: (index, text) => {
        const next = [...current.current.rows];
        next[index] = { ...(next[index] as ParagraphRow), text };
        change(next);
      },
      keyDown: (index, event) => {
        // An input method composing a word owns its keys.
        if (event.nativeEvent.isComposing || event.keyCode === 229) return;
        const area = event.currentTarget;
        const shown = current.current.rows;
        if (event.key === 'Enter' && !event.shiftKey) {
          event.preventDefault();
          split(index, area, ['', '']);
        } else if (event.key === 'Backspace' && index > 0 && area.value === '') {
          event.preventDefault();
          const above = shown[index - 1] as ParagraphRow;
          change(
            shown.filter((_, k) => k !== index),
            { index: index - 1, caret: above.text.length },
          );
        } else if (event.key === 'Tab' && !event.altKey && !event.ctrlKey && !event.metaKey) {
          // Tab goes to the next paragraph even when it is not drawn (the focused one was
          // scrolled away), where the page would skip past the undrawn ones.
          const next = shown[event.shiftKey ? index - 1 : index + 1];
          if (next === undefined || areas.current.has(next.key)) return;
          event.preventDefault();
          focusNext.current = { key: next.key, caret: event.shiftKey ? next.text.length : 0 };
          setKept(next.key);
        }
      },
      paste: (index, event) => {
        const lines = pastedLines(event.clipboardData.getData('text/plain'));
        if (lines === null) return;
        event.preventDefault();
        split(index, event.currentTarget, lines);
      },
      focus: (key) => setKept(key),
      blur: () => {
        setKept(null);
        current.current.props.onBlur();
      },
      area: (key, area) => {
        if (area) {
          areas.current.set(key, area);
          // A paragraph drawn by a scroll is sized with the others drawn in the same pass.
          if (mounted.length === 0) queueMicrotask(fitMounted);
          mounted.push([key, area]);
        } else {
          areas.current.delete(key);
          sized.current.delete(key);
        }
      },
    };
  }, [change]);

  // The blocks by id and the copies under each original, once per new list of blocks.
  const { byId, copiesOf } = useMemo(() => {
    const blocksById = new Map<string, NoteBlockView>();
    const copies = new Map<string, NoteBlockView[]>();
    for (const block of props.blocks) {
      blocksById.set(block.id, block);
      if (block.conflictOf === null) continue;
      const list = copies.get(block.conflictOf);
      if (list) list.push(block);
      else copies.set(block.conflictOf, [block]);
    }
    return { byId: blocksById, copiesOf: copies };
  }, [props.blocks]);

  const estimate = (index: number) => {
    const row = rows[index] as ParagraphRow;
    const copies = copiesOf.get(row.id ?? '')?.length ?? 0;
    const known = estimateCache.get(row);
    if (known?.width === width && known.copies === copies) return known.height;
    const height = estimateRowHeight(row.text, width, copies);
    estimateCache.set(row, { width, copies, height });
    return height;
  };
  const keepDrawn = kept === null ? -1 : rows.findIndex((row) => row.key === kept);

  const label = t('notes.editor.body');
  const numbered = props.numbered ?? false;
  const renderRow = (row: ParagraphRow, index: number, rowProps: VirtualRowProps) => (
    <li {...rowProps} className="ne-block">
      <RowView
        row={row}
        index={index}
        numbered={numbered}
        label={label}
        placeholder={index === 0 ? props.placeholder : undefined}
        original={row.id === null ? undefined : byId.get(row.id)}
        copies={copiesOf.get(row.id ?? '') ?? noCopies}
        renderPair={copiesOf.has(row.id ?? '') ? props.renderPair : undefined}
        handlers={handlers}
      />
    </li>
  );
  return (
    <div ref={column} className="ne-blocks">
      <VirtualList
        items={rows}
        keyOf={rowKey}
        estimateSize={estimate}
        className="ne-block-list"
        renderRow={renderRow}
        keepDrawn={keepDrawn}
        overscan={kParagraphOverscan}
      />
    </div>
  );
}

const rowKey = (row: ParagraphRow) => row.key;
const noop = () => undefined;
