// The texts screen: every built-in text in both languages, searched, replaced
// and reset per language. The phone shows a list with a separate editor, the
// desktop a grouped grid with a side panel.
import {
  Fragment,
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
  type Ref,
  type RefObject,
} from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { localeDirection, LOCALES, type Locale } from '../i18n/locale';
import { listPlaceholders, useTranslator, type TextKey } from '../i18n/translator';
import { Button, ChevronForwardIcon, useFocusOnOpen, VirtualList, type VirtualListControls } from '../ui';
import {
  buildTextRows,
  checkOverrideText,
  countEditedTexts,
  filterTextRows,
  resetTextOverride,
  saveTextOverride,
  SERVER_TEXTS_GROUP,
  type TextLine,
  type TextOverrideRow,
  type TextRow,
} from './textOverrides';
import { reportFailure } from '../data/reportFailure';

export interface TextsPageProps {
  readonly adapter: DatabaseAdapter;
  readonly overrides: readonly TextOverrideRow[];
  readonly ownerSub: string;
  readonly offline: boolean;
  readonly onBack: () => void;
  /** A save or reset landed: the overrides reload and a push follows. */
  readonly onChanged: () => void;
  readonly onOpenNeedsAttention: () => void;
}

export const TEXTS_SEARCH_TIMEOUT_MS = 150;

const kLanguageName: Readonly<Record<Locale, TextKey>> = {
  en: 'languageSwitcher.optionEnglish',
  fa: 'languageSwitcher.optionFarsi',
};

/** Saves and resets of one key; a failure is kept for the page's alert, not thrown. */
export function useTextOverrideActions({
  adapter,
  ownerSub,
  selectedKey,
  onChanged,
}: {
  adapter: DatabaseAdapter;
  ownerSub: string;
  selectedKey: string | null;
  onChanged: () => void;
}) {
  const [failed, setFailed] = useState(false);
  const run = useCallback(
    async (write: () => Promise<void>): Promise<boolean> => {
      try {
        await write();
        setFailed(false);
        onChanged();
        return true;
      } catch (error) {
        reportFailure('failed to write a text override', error);
        setFailed(true);
        return false;
      }
    },
    [onChanged],
  );
  const save = useCallback(
    (locale: Locale, text: string) =>
      selectedKey === null
        ? Promise.resolve(false)
        : run(() => saveTextOverride(adapter, ownerSub, locale, selectedKey, text)),
    [adapter, ownerSub, selectedKey, run],
  );
  const reset = useCallback(
    (locale: Locale) =>
      selectedKey === null ? Promise.resolve(false) : run(() => resetTextOverride(adapter, ownerSub, locale, selectedKey)),
    [adapter, ownerSub, selectedKey, run],
  );
  return { failed, save, reset };
}

function groupLabel(group: string, t: (key: TextKey) => string): string {
  return group === SERVER_TEXTS_GROUP ? t('texts.group.server') : group;
}

/** The state marks of one line; a refused one opens the needs-attention sheet. */
export function TextMarks({
  line,
  onOpenNeedsAttention,
  inRow = false,
}: {
  line: TextLine;
  onOpenNeedsAttention?: () => void;
  /** Inside a grid row, which is the Tab stop: the mark is for the pointer, the banner for the keys. */
  inRow?: boolean;
}) {
  const { t } = useTranslator();
  if (!line.edited && !line.pending && !line.refused) return null;
  return (
    <span className="texts-marks">
      {line.edited && <span>{t('texts.state.edited')}</span>}
      {line.pending && <span>{t('texts.pending')}</span>}
      {line.refused && (
        <button
          type="button"
          className="texts-failed"
          tabIndex={inRow ? -1 : undefined}
          // Without a handler the phone list's item click recognises the mark.
          data-needs-attention={onOpenNeedsAttention ? undefined : 'true'}
          onClick={
            onOpenNeedsAttention
              ? (event) => {
                  event.stopPropagation();
                  onOpenNeedsAttention();
                }
              : undefined
          }
        >
          {t('texts.failed')}
        </button>
      )}
    </span>
  );
}

/** A placeholder kept in order inside right-to-left text. */
function shownPlaceholder(name: string, rtl: boolean): string {
  return rtl ? `\u2066{${name}}\u2069` : `{${name}}`;
}

type Drafts = Record<Locale, string>;
type Errors = Record<Locale, string | null>;

const kNoErrors: Errors = { en: null, fa: null };

export function TextRowEditor({
  row,
  onSave,
  onReset,
}: {
  row: TextRow;
  onSave: (locale: Locale, text: string) => Promise<boolean>;
  onReset: (locale: Locale) => Promise<boolean> | void;
}) {
  const { t, tFormat, locale: pageLocale } = useTranslator();
  const rtlPage = localeDirection[pageLocale] === 'rtl';
  const [drafts, setDrafts] = useState<Drafts>({ en: row.en.text, fa: row.fa.text });
  const [errors, setErrors] = useState<Errors>(kNoErrors);
  const [saved, setSaved] = useState(false);
  // A new row, or a text changed under the editor, starts the editor again.
  const source = `${row.key}\n${row.en.text}\n${row.fa.text}`;
  const [shownSource, setShownSource] = useState(source);
  if (shownSource !== source) {
    setShownSource(source);
    setDrafts({ en: row.en.text, fa: row.fa.text });
    setErrors(kNoErrors);
    // Our own save coming back keeps its "Saved".
    const ownSave = shownSource.startsWith(`${row.key}\n`) && drafts.en === row.en.text && drafts.fa === row.fa.text;
    if (!ownSave) setSaved(false);
  }

  const save = async () => {
    const next: Errors = { en: null, fa: null };
    for (const locale of LOCALES) {
      const check = checkOverrideText(drafts[locale], row[locale].shipped);
      if (check.kind === 'empty') next[locale] = t('texts.error.empty');
      else if (check.kind === 'missingPlaceholder')
        next[locale] = tFormat('texts.error.placeholder', { token: shownPlaceholder(check.token, rtlPage) });
    }
    setErrors(next);
    setSaved(false);
    if (next.en !== null || next.fa !== null) return;
    let allSaved = true;
    for (const locale of LOCALES) {
      if (drafts[locale] === row[locale].text) continue;
      if (!(await onSave(locale, drafts[locale]))) allSaved = false;
    }
    if (allSaved) setSaved(true);
  };

  return (
    <div className="texts-editor">
      {LOCALES.map((locale) => {
        const line = row[locale];
        const id = `text-editor-${locale}`;
        const error = errors[locale];
        const placeholders = [...new Set(listPlaceholders(line.shipped))];
        return (
          <div key={locale} className="texts-editor-lang">
            <div className="texts-editor-head">
              <label htmlFor={id} className="texts-editor-label">
                {t(kLanguageName[locale])}
              </label>
              <span className="texts-marks">
                <span>{t(line.edited ? 'texts.state.edited' : 'texts.state.default')}</span>
                {line.pending && <span>{t('texts.pending')}</span>}
                {line.refused && <span className="texts-failed">{t('texts.failed')}</span>}
              </span>
            </div>
            <textarea
              id={id}
              className="texts-editor-input"
              dir={localeDirection[locale]}
              lang={locale}
              rows={Math.max(2, drafts[locale].split('\n').length)}
              value={drafts[locale]}
              aria-invalid={error !== null ? true : undefined}
              aria-describedby={error !== null ? `${id}-error` : undefined}
              onChange={(event) => {
                const value = event.target.value;
                setDrafts((current) => ({ ...current, [locale]: value }));
                setSaved(false);
              }}
            />
            {error !== null && (
              <p id={`${id}-error`} role="alert" className="texts-editor-error">
                {error}
              </p>
            )}
            <p className="texts-editor-note">
              {t('texts.default')}
              <bdi dir={localeDirection[locale]} lang={locale}>
                {line.shipped}
              </bdi>
              {placeholders.length > 0 &&
                ` · ${t('texts.mustKeep')}${placeholders.map((name) => shownPlaceholder(name, rtlPage)).join(' ')}`}
            </p>
            {line.edited && (
              <Button
                variant="text"
                onPress={() => {
                  setSaved(false);
                  void onReset(locale);
                }}
              >
                {t('texts.reset')}
              </Button>
            )}
          </div>
        );
      })}
      <div className="texts-editor-actions">
        {saved && (
          <span role="status" className="texts-editor-saved">
            {t('texts.saved')}
          </span>
        )}
        <Button variant="primary" onPress={() => void save()}>
          {t('texts.save')}
        </Button>
      </div>
      <p className="texts-scope">{t('texts.scope')}</p>
    </div>
  );
}

function RefusedBanner({ onOpen }: { onOpen: () => void }) {
  const { t } = useTranslator();
  return (
    <div className="texts-attn" role="status">
      <div>
        <p className="texts-attn-title">{t('texts.failedRow.title')}</p>
        <p>{t('texts.failedRow.body')}</p>
      </div>
      <Button variant="secondary" onPress={onOpen}>
        {t('syncIndicator.needsAttention.phone')}
      </Button>
    </div>
  );
}

function StatusLines({ offline, failed }: { offline: boolean; failed: boolean }) {
  const { t } = useTranslator();
  return (
    <>
      {offline && <p className="texts-offline">{t('syncIndicator.offline.desktop')}</p>}
      {failed && (
        <p role="alert" className="texts-save-failed">
          {t('board.saveFailed')}
        </p>
      )}
    </>
  );
}

function NoMatch({ query, onClear }: { query: string; onClear: () => void }) {
  const { t, tFormat } = useTranslator();
  return (
    <div className="texts-empty">
      <SearchIcon />
      <p>{tFormat('texts.empty', { query: query.trim() })}</p>
      <Button variant="primary" onPress={onClear}>
        {t('texts.clearSearch')}
      </Button>
    </div>
  );
}

function SearchIcon() {
  return (
    <svg className="texts-empty-icon" viewBox="0 0 24 24" width="32" height="32" aria-hidden="true">
      <circle cx="10.5" cy="10.5" r="6" fill="none" stroke="currentColor" strokeWidth="1.5" />
      <path d="M15 15l5 5" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
    </svg>
  );
}

/** The rows grouped by their group, keeping the dictionary's order inside each group. */
function groupRows(rows: readonly TextRow[]): { group: string; rows: TextRow[] }[] {
  const groups = new Map<string, TextRow[]>();
  for (const row of rows) {
    const list = groups.get(row.group);
    if (list) list.push(row);
    else groups.set(row.group, [row]);
  }
  return [...groups.entries()]
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([group, list]) => ({ group, rows: list }));
}

function useSelectedRow(overrides: readonly TextOverrideRow[]) {
  const rows = useMemo(() => buildTextRows(overrides), [overrides]);
  const [selectedKey, setSelectedKey] = useState<string | null>(null);
  const selected = selectedKey === null ? null : (rows.find((row) => row.key === selectedKey) ?? null);
  return { rows, selectedKey, setSelectedKey, selected };
}

/** A key that wraps only after its dots, never inside a word. */
function KeyText({ textKey }: { textKey: string }) {
  const parts = textKey.split('.');
  return parts.map((part, n) => (
    <Fragment key={n}>
      {n < parts.length - 1 ? `${part}.` : part}
      {n < parts.length - 1 ? <wbr /> : null}
    </Fragment>
  ));
}

function SearchBox({
  value,
  onChange,
  className,
  inputRef,
}: {
  value: string;
  onChange: (value: string) => void;
  className: string;
  inputRef?: Ref<HTMLInputElement>;
}) {
  const { t } = useTranslator();
  return (
    <input
      ref={inputRef}
      type="search"
      className={className}
      dir="auto"
      placeholder={t('texts.search')}
      aria-label={t('texts.search')}
      value={value}
      onChange={(event) => onChange(event.target.value)}
    />
  );
}

/** The phone's full-screen list, and the editor of the chosen text. */
export function TextsPage(props: TextsPageProps) {
  const { t } = useTranslator();
  const page = useFocusOnOpen<HTMLDivElement>();
  const { rows, selectedKey, setSelectedKey, selected } = useSelectedRow(props.overrides);
  const actions = useTextOverrideActions({
    adapter: props.adapter,
    ownerSub: props.ownerSub,
    selectedKey,
    onChanged: props.onChanged,
  });
  const [query, setQuery] = useState('');
  const [appliedQuery, setAppliedQuery] = useState('');
  useEffect(() => {
    const timer = setTimeout(() => setAppliedQuery(query), TEXTS_SEARCH_TIMEOUT_MS);
    return () => clearTimeout(timer);
  }, [query]);
  const shown = useMemo(() => filterTextRows(rows, appliedQuery), [rows, appliedQuery]);
  const refused = rows.some((row) => row.en.refused || row.fa.refused);

  const onItemClick = (event: MouseEvent<HTMLElement>, key: string) => {
    if ((event.target as HTMLElement).closest('[data-needs-attention="true"]')) props.onOpenNeedsAttention();
    else setSelectedKey(key);
  };

  return (
    <div ref={page} tabIndex={-1} className="texts-page">
      <div className="texts-head">
        <button
          type="button"
          className="texts-back"
          data-back-closes=""
          aria-label={t(selected ? 'texts.title' : 'shell.settings')}
          onClick={() => (selected ? setSelectedKey(null) : props.onBack())}
        >
          <ChevronForwardIcon className="texts-back-icon" />
        </button>
        <h1 className="texts-title">{t(selected ? 'texts.edit.title' : 'texts.title')}</h1>
      </div>
      <StatusLines offline={props.offline} failed={actions.failed} />
      {selected && (
        <div className="texts-edit">
          <p className="texts-key" dir="ltr">
            {selected.key}
          </p>
          <TextRowEditor row={selected} onSave={actions.save} onReset={actions.reset} />
        </div>
      )}
      <div className="texts-body" hidden={selected !== null}>
        {refused && <RefusedBanner onOpen={props.onOpenNeedsAttention} />}
        <p className="texts-scope">{t('texts.scope')}</p>
        <SearchBox value={query} onChange={setQuery} className="texts-search" />
        {shown.length === 0 ? (
          <NoMatch
            query={appliedQuery}
            onClear={() => {
              setQuery('');
              setAppliedQuery('');
            }}
          />
        ) : (
          groupRows(shown).map(({ group, rows: groupItems }) => (
            <section key={group} className="texts-list-group" aria-label={groupLabel(group, t)}>
              <h2 className="texts-group">{groupLabel(group, t)}</h2>
              <ul className="texts-list">
                {groupItems.map((row) => (
                  <li key={row.key}>
                    <div
                      role="button"
                      tabIndex={0}
                      className="texts-row"
                      onClick={(event) => onItemClick(event, row.key)}
                      onKeyDown={(event) => {
                        if (event.key === 'Enter' || event.key === ' ') setSelectedKey(row.key);
                      }}
                    >
                      <span className="texts-key" dir="ltr">
                        <KeyText textKey={row.key} />
                      </span>
                      {LOCALES.map((locale) => (
                        <span key={locale} className="texts-line">
                          <span className="texts-lang">{locale}</span>
                          <bdi dir={localeDirection[locale]} lang={locale}>
                            {row[locale].text}
                          </bdi>
                          <TextMarks line={row[locale]} />
                        </span>
                      ))}
                    </div>
                  </li>
                ))}
              </ul>
            </section>
          ))
        )}
      </div>
    </div>
  );
}

/** A line of the desktop grid: a group's heading or one text. */
type GridItem = { readonly kind: 'group'; readonly group: string } | { readonly kind: 'text'; readonly row: TextRow };

function gridItems(rows: readonly TextRow[]): GridItem[] {
  return groupRows(rows).flatMap(({ group, rows: groupItems }) => [
    { kind: 'group', group } as const,
    ...groupItems.map((row) => ({ kind: 'text', row }) as const),
  ]);
}

const gridItemKey = (item: GridItem) => (item.kind === 'group' ? `group:${item.group}` : item.row.key);

// A grid row before it is measured: one line of text with its padding.
const kGridRowEstimate = 44;

type FocusRequest = { readonly key: string; readonly align: 'auto' | 'start' | 'end' };

/**
 * The grid's one Tab stop and its arrows: the active row takes Tab, Up and Down step through the
 * texts (past the group headings), Home and End go to the first and last text.
 */
function useGridFocus(items: readonly GridItem[], body: RefObject<HTMLDivElement | null>) {
  const controls = useRef<VirtualListControls>(null);
  const [activeKey, setActiveKey] = useState<string | null>(null);
  // A row to take the focus once it is drawn.
  const request = useRef<FocusRequest | null>(null);
  const textIndexes = useMemo(() => items.flatMap((item, index) => (item.kind === 'text' ? [index] : [])), [items]);
  // A text filtered away hands the stop to the first one shown.
  const found = activeKey === null ? -1 : items.findIndex((item) => item.kind === 'text' && item.row.key === activeKey);
  const activeIndex = found >= 0 ? found : (textIndexes[0] ?? -1);

  const focusDrawn = useCallback((): void => {
    const wanted = request.current;
    if (wanted === null) return;
    const index = items.findIndex((item) => gridItemKey(item) === wanted.key);
    if (index < 0) {
      request.current = null;
      return;
    }
    const row = body.current?.querySelector<HTMLElement>(`[data-index="${index}"]`);
    if (!row) return;
    request.current = null;
    // The list scrolls (its rows may still be measured on the way); the browser must not jump first.
    row.focus({ preventScroll: true });
    controls.current?.scrollToIndex(wanted.align === 'start' ? 0 : index, wanted.align);
    // The rows' box is as tall as most of the window: the page scrolls it whole into view.
    body.current?.scrollIntoView?.({ block: 'nearest' });
  }, [items, body]);
  // The row asked for is drawn by the render its new active key brings.
  useLayoutEffect(focusDrawn);

  const focusRow = useCallback(
    (key: string, align: FocusRequest['align'] = 'auto') => {
      request.current = { key, align };
      setActiveKey(key);
      focusDrawn();
    },
    [focusDrawn],
  );

  const step = (from: number, key: string): number | null => {
    const place = textIndexes.indexOf(from);
    switch (key) {
      case 'ArrowDown':
        return textIndexes[Math.min(place + 1, textIndexes.length - 1)] ?? null;
      case 'ArrowUp':
        return textIndexes[Math.max(place - 1, 0)] ?? null;
      case 'Home':
        return textIndexes[0] ?? null;
      case 'End':
        return textIndexes[textIndexes.length - 1] ?? null;
      default:
        return null;
    }
  };
  const onArrowKey = (event: KeyboardEvent, index: number): boolean => {
    const next = step(index, event.key);
    if (next === null) return false;
    event.preventDefault();
    const item = items[next];
    if (item?.kind === 'text') focusRow(item.row.key, event.key === 'Home' ? 'start' : event.key === 'End' ? 'end' : 'auto');
    return true;
  };
  return { controls, activeIndex, setActiveKey, focusRow, onArrowKey };
}

/** The desktop's grouped grid and its side panel. */
export function TextsDesk(props: TextsPageProps) {
  const { t, tFormat } = useTranslator();
  // Opened, the screen is ready for a search.
  const search = useFocusOnOpen<HTMLInputElement>();
  const panelId = useId();
  const { rows, selectedKey, setSelectedKey, selected } = useSelectedRow(props.overrides);
  const actions = useTextOverrideActions({
    adapter: props.adapter,
    ownerSub: props.ownerSub,
    selectedKey,
    onChanged: props.onChanged,
  });
  const [query, setQuery] = useState('');
  const shown = useMemo(() => filterTextRows(rows, query), [rows, query]);
  const items = useMemo(() => gridItems(shown), [shown]);
  const body = useRef<HTMLDivElement>(null);
  const grid = useGridFocus(items, body);
  // Enter on a row hands the focus to its editor once the panel shows it.
  const editorWanted = useRef(false);
  const refused = rows.some((row) => row.en.refused || row.fa.refused);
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
      <h1 className="texts-title">{t('texts.title')}</h1>
      <p className="texts-count">{count}</p>
      {!editing && <p className="texts-scope">{t('texts.scope')}</p>}
      <StatusLines offline={props.offline} failed={actions.failed} />
      {refused && <RefusedBanner onOpen={props.onOpenNeedsAttention} />}
      <div className="texts-split">
        <div className="texts-grid-wrap">
          <SearchBox value={query} onChange={setQuery} className="texts-grid-search" inputRef={search} />
          {shown.length > 0 && (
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
                      <div {...rowProps} key={gridItemKey(item)} role="row" className="texts-grid-group">
                        <span role="gridcell" aria-colspan={3}>
                          {groupLabel(item.group, t)}
                        </span>
                      </div>
                    ) : (
                      <div
                        {...rowProps}
                        key={item.row.key}
                        role="row"
                        tabIndex={index === grid.activeIndex ? 0 : -1}
                        aria-selected={item.row.key === selectedKey}
                        className={item.row.key === selectedKey ? 'texts-grid-row is-selected' : 'texts-grid-row'}
                        onClick={() => choose(item.row.key)}
                        onFocus={(event) => {
                          if (event.target === event.currentTarget) grid.setActiveKey(item.row.key);
                        }}
                        onKeyDown={(event) => {
                          if (event.target !== event.currentTarget || grid.onArrowKey(event, index)) return;
                          if (event.key === 'Enter') {
                            event.preventDefault();
                            editorWanted.current = true;
                            choose(item.row.key);
                            focusEditor();
                          } else if (event.key === ' ') {
                            event.preventDefault();
                            choose(item.row.key);
                          }
                        }}
                      >
                        <span role="gridcell" dir="ltr" className="texts-key">
                          <KeyText textKey={item.row.key} />
                        </span>
                        {LOCALES.map((locale) => (
                          <span role="gridcell" key={locale} className="texts-cell">
                            <bdi dir={localeDirection[locale]} lang={locale}>
                              {item.row[locale].text}
                            </bdi>
                            <TextMarks line={item.row[locale]} onOpenNeedsAttention={props.onOpenNeedsAttention} inRow />
                          </span>
                        ))}
                      </div>
                    )
                  }
                />
              </div>
            </div>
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
              <h2 className="texts-panel-title">{t('texts.edit.title')}</h2>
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
