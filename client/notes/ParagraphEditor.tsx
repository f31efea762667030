// A note's body as one text area per paragraph: Enter splits at the caret, Backspace in
// an empty paragraph removes it, a pasted text of several lines becomes several
// paragraphs. Conflict copies show under the paragraph they compete with.
import { useLayoutEffect, useRef, useState, type ClipboardEvent, type KeyboardEvent, type ReactNode } from 'react';
import { useTranslator } from '../i18n/translator';
import type { NoteBlockView } from './noteRepository';
import { pastedLines, rebuildRows, rowsFromBlocks, splitParagraph, type ParagraphRow } from './paragraphRows';

export interface ParagraphEditorProps {
  readonly blocks: readonly NoteBlockView[];
  readonly numbered?: boolean;
  readonly placeholder: string;
  readonly onChange: (texts: string[]) => void;
  readonly renderPair: (copy: NoteBlockView, original: NoteBlockView) => ReactNode;
  readonly onBlur: () => void;
}

const mainSignature = (blocks: readonly NoteBlockView[]): string =>
  JSON.stringify(blocks.filter((block) => block.conflictOf === null).map((block) => [block.id, block.text]));

// Grows the text area with its content.
function fitHeight(area: HTMLTextAreaElement): void {
  area.style.height = 'auto';
  area.style.height = `${area.scrollHeight}px`;
}

export function ParagraphEditor(props: ParagraphEditorProps) {
  const { t } = useTranslator();
  const [rows, setRows] = useState<ParagraphRow[]>(() => rowsFromBlocks(props.blocks));
  const [seen, setSeen] = useState(() => mainSignature(props.blocks));
  const areas = useRef(new Map<string, HTMLTextAreaElement>());
  const focusNext = useRef<{ key: string; caret: number } | null>(null);

  // A change from outside (a load, a pull) rebuilds the rows without reporting a change.
  const signature = mainSignature(props.blocks);
  if (signature !== seen) {
    setSeen(signature);
    setRows(rebuildRows(rows, props.blocks));
  }

  useLayoutEffect(() => {
    for (const area of areas.current.values()) fitHeight(area);
    const target = focusNext.current;
    if (target === null) return;
    focusNext.current = null;
    const area = areas.current.get(target.key);
    if (!area) return;
    area.focus();
    area.setSelectionRange(target.caret, target.caret);
  }, [rows]);

  const change = (next: ParagraphRow[], focus?: { index: number; caret: number }) => {
    if (focus) focusNext.current = { key: (next[focus.index] as ParagraphRow).key, caret: focus.caret };
    setRows(next);
    props.onChange(next.map((row) => row.text));
  };

  const split = (index: number, area: HTMLTextAreaElement, pieces: readonly string[]) => {
    const result = splitParagraph(rows, index, area.selectionStart, area.selectionEnd, pieces);
    change(result.rows, { index: result.focus, caret: result.caret });
  };

  const onKeyDown = (index: number, event: KeyboardEvent<HTMLTextAreaElement>) => {
    // An input method composing a word owns its keys.
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    const area = event.currentTarget;
    if (event.key === 'Enter' && !event.shiftKey) {
      event.preventDefault();
      split(index, area, ['', '']);
    } else if (event.key === 'Backspace' && index > 0 && area.value === '') {
      event.preventDefault();
      const above = rows[index - 1] as ParagraphRow;
      change(
        rows.filter((_, k) => k !== index),
        { index: index - 1, caret: above.text.length },
      );
    }
  };

  const onPaste = (index: number, event: ClipboardEvent<HTMLTextAreaElement>) => {
    const lines = pastedLines(event.clipboardData.getData('text/plain'));
    if (lines === null) return;
    event.preventDefault();
    split(index, event.currentTarget, lines);
  };

  const label = t('notes.editor.body');
  return (
    <div className="ne-blocks">
      {rows.map((row, index) => {
        const original = row.id === null ? undefined : props.blocks.find((block) => block.id === row.id);
        const copies = row.id === null ? [] : props.blocks.filter((block) => block.conflictOf === row.id);
        return (
          <div key={row.key} className="ne-block">
            <div className="ne-block-line">
              {props.numbered ? (
                <span className="ne-number" dir="ltr">
                  {index + 1}.
                </span>
              ) : null}
              <textarea
                ref={(area) => {
                  if (area) areas.current.set(row.key, area);
                  else areas.current.delete(row.key);
                }}
                className="ne-para"
                dir="auto"
                rows={1}
                aria-label={label}
                placeholder={index === 0 ? props.placeholder : undefined}
                value={row.text}
                onChange={(event) => {
                  const next = [...rows];
                  next[index] = { ...row, text: event.target.value };
                  change(next);
                }}
                onKeyDown={(event) => onKeyDown(index, event)}
                onPaste={(event) => onPaste(index, event)}
                onBlur={props.onBlur}
              />
            </div>
            {original
              ? copies.map((copy) => (
                  <div key={copy.id} className="ne-pair">
                    {props.renderPair(copy, original)}
                  </div>
                ))
              : null}
          </div>
        );
      })}
    </div>
  );
}
