// The desktop's texts screen: every built-in text in both languages as a grouped grid, searched
// as one types, with the chosen text's editor in a side panel.
import { useCallback, useId, useLayoutEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';
import { localeDirection, LOCALES } from '../i18n/locale';
import { useTranslator } from '../i18n/translator';
import { VirtualList, type VirtualRowProps } from '../ui';
import { countEditedTexts, filterTextRows, type TextRow } from './textOverrides';
import { TextRowEditor } from './TextRowEditor';
import { groupLabel, NoMatch, RefusedBanner, SearchBox, StatusLines, TextMarks } from './TextsParts';
import { gridItemKey, gridItems, kGridRowEstimate, useTextsGridFocus, type GridItem } from './useTextsGridFocus';
import { useTextsScreen, type TextsPageProps } from './useTextsScreen';

interface TextsGridProps {
  readonly items: readonly GridItem[];
  readonly panelId: string;
  readonly selectedKey: string | null;
  readonly grid: ReturnType<typeof useTextsGridFocus>;
  readonly body: MutableRefObject<HTMLDivElement | null>;
  readonly onChoose: (key: string) => void;
  /** Enter on a row: the row is chosen and its editor takes the focus. */
  readonly onEdit: (key: string) => void;
  readonly onOpenNeedsAttention: () => void;
}

/** The grid of texts under their group headings; only the rows in view are drawn. */
function TextsGrid({ items, panelId, selectedKey, grid, body, onChoose, onEdit, onOpenNeedsAttention }: TextsGridProps) {
  const { t } = useTranslator();
  const textRow = (row: TextRow, index: number, rowProps: VirtualRowProps) => (
    <li
      {...rowProps}
      key={row.key}
      role="row"
      tabIndex={index === grid.activeIndex ? 0 : -1}
      aria-selected={row.key === selectedKey}
      className={row.key === selectedKey ? 'texts-grid-row is-selected' : 'texts-grid-row'}
      onClick={() => onChoose(row.key)}
      onFocus={(event) => {
        if (event.target === event.currentTarget) grid.setActiveKey(row.key);
      }}
      onKeyDown={(event) => {
        if (event.target !== event.currentTarget || grid.onArrowKey(event, index)) return;
        if (event.key === 'Enter') {
          event.preventDefault();
          onEdit(row.key);
        } else if (event.key === ' ') {
          event.preventDefault();
          onChoose(row.key);
        }
      }}
    >
      <span role="gridcell" dir="ltr" className="texts-key">
        {row.key}
      </span>
      {LOCALES.map((locale) => (
        <span role="gridcell" key={locale} className="texts-cell">
          <bdi dir={localeDirection[locale]} lang={locale}>
            {row[locale].text}
          </bdi>
          <TextMarks line={row[locale]} onOpenNeedsAttention={onOpenNeedsAttention} inRow />
        </span>
      ))}
    </li>
  );
  return (
    <div
      className="texts-grid"
      role="grid"
      aria-label={t('texts.title')}
      aria-controls={panelId}
      aria-rowcount={items.length + 1}
    >
      <div role="row" aria-rowindex={1} className="texts-grid-row texts-grid-headrow">
        <span role="columnheader">{t('texts.col.key')}</span>
        <span role="columnheader">{t('languageSwitcher.optionEnglish')}</span>
        <span role="columnheader">{t('languageSwitcher.optionFarsi')}</span>
      </div>
      <div ref={body} className="texts-grid-body">
        <VirtualList
          items={items}
          keyOf={gridItemKey}
          estimateSize={kGridRowEstimate}
          role="rowgroup"
          firstRowIndex={2}
          keepDrawn={grid.activeIndex}
          controls={grid.controls}
          renderRow={(item, index, rowProps) =>
            item.kind === 'group' ? (
              <li {...rowProps} key={gridItemKey(item)} role="row" className="texts-grid-group">
                <span role="gridcell" aria-colspan={3}>
                  {groupLabel(item.group, t)}
                </span>
              </li>
            ) : (
              textRow(item.row, index, rowProps)
            )
          }
        />
      </div>
    </div>
  );
}

/** The desktop's grouped grid and its side panel. */
export function TextsDesk(props: TextsPageProps) {
  const { t, tFormat } = useTranslator();
  const panelId = useId();
  const { rows, selectedKey, setSelectedKey, selected, actions, refused } = useTextsScreen(props);
  const [query, setQuery] = useState('');
  const shown = useMemo(() => filterTextRows(rows, query), [rows, query]);
  const items = useMemo(() => gridItems(shown), [shown]);
  const body = useRef<HTMLDivElement>(null);
  const grid = useTextsGridFocus(items, body);
  // Enter on a row hands the focus to its editor once the panel shows it.
  const editorWanted = useRef(false);
  const editing = selected !== null && shown.length > 0;
  const count =
    query.trim() !== ''
      ? tFormat('texts.matchCount', { shown: String(shown.length), total: String(rows.length) })
      : tFormat('texts.idleCount', { total: String(rows.length), edited: String(countEditedTexts(rows)) });

  const focusEditor = useCallback(() => {
    const editor = editorWanted.current ? document.getElementById(`text-editor-${LOCALES[0]}`) : null;
    if (!editor) return;
    editorWanted.current = false;
    editor.focus();
  }, []);
  useLayoutEffect(focusEditor);

  const choose = (key: string) => {
    setSelectedKey(key);
    grid.setActiveKey(key);
  };

  return (
    <div className="texts-desk shell-block">
      <div>
        <button type="button" className="btn btn-text texts-crumb" data-back-closes="" onClick={props.onBack}>
          {t('shell.settings')}
        </button>
      </div>
      <h2 className="texts-title">{t('texts.title')}</h2>
      <p className="texts-count">{count}</p>
      {!editing && <p className="texts-scope">{t('texts.scope')}</p>}
      <StatusLines offline={props.offline} failed={actions.failed} />
      {refused && <RefusedBanner onOpen={props.onOpenNeedsAttention} />}
      <div className="texts-split">
        <div className="texts-grid-wrap">
          <SearchBox value={query} onChange={setQuery} className="texts-grid-search" />
          {shown.length > 0 && (
            <TextsGrid
              items={items}
              panelId={panelId}
              selectedKey={selectedKey}
              grid={grid}
              body={body}
              onChoose={choose}
              onEdit={(key) => {
                editorWanted.current = true;
                choose(key);
                focusEditor();
              }}
              onOpenNeedsAttention={props.onOpenNeedsAttention}
            />
          )}
          {shown.length === 0 && <NoMatch query={query} onClear={() => setQuery('')} />}
        </div>
        <aside
          id={panelId}
          className="texts-panel"
          aria-label={t('texts.edit.title')}
          onKeyDown={(event) => {
            // Escape leaves the editor for its row in the grid.
            if (event.key !== 'Escape' || !editing) return;
            event.preventDefault();
            event.stopPropagation();
            grid.focusRow(selected.key);
          }}
        >
          {editing ? (
            <>
              <h3 className="texts-panel-title">{t('texts.edit.title')}</h3>
              <p className="texts-key" dir="ltr">
                {selected.key}
              </p>
              <TextRowEditor row={selected} onSave={actions.save} onReset={actions.reset} />
            </>
          ) : (
            <p className="texts-scope">{t('texts.selectPrompt')}</p>
          )}
        </aside>
      </div>
    </div>
  );
}
