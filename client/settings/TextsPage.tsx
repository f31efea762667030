// The phone's texts screen: every built-in text in both languages, searched, and a separate
// editor for the one chosen. The desktop's is `TextsDesk`.
import { useEffect, useMemo, useState, type MouseEvent } from 'react';
import { localeDirection, LOCALES } from '../i18n/locale';
import { useTranslator } from '../i18n/translator';
import { ChevronForwardIcon } from '../ui';
import { filterTextRows, groupRows } from './textOverrides';
import { TextRowEditor } from './TextRowEditor';
import { groupLabel, NoMatch, RefusedBanner, SearchBox, StatusLines, TextMarks } from './TextsParts';
import { useTextsScreen, type TextsPageProps } from './useTextsScreen';

export type { TextsPageProps } from './useTextsScreen';

export const TEXTS_SEARCH_TIMEOUT_MS = 150;

/** The phone's full-screen list, and the editor of the chosen text. */
export function TextsPage(props: TextsPageProps) {
  const { t } = useTranslator();
  const { rows, setSelectedKey, selected, actions, refused } = useTextsScreen(props);
  const [query, setQuery] = useState('');
  const [appliedQuery, setAppliedQuery] = useState('');
  useEffect(() => {
    const timer = setTimeout(() => setAppliedQuery(query), TEXTS_SEARCH_TIMEOUT_MS);
    return () => clearTimeout(timer);
  }, [query]);
  const shown = useMemo(() => filterTextRows(rows, appliedQuery), [rows, appliedQuery]);

  const onItemClick = (event: MouseEvent<HTMLElement>, key: string) => {
    if ((event.target as HTMLElement).closest('[data-needs-attention="true"]')) props.onOpenNeedsAttention();
    else setSelectedKey(key);
  };

  return (
    <div className="texts-page">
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
        <h2 className="texts-title">{t(selected ? 'texts.edit.title' : 'texts.title')}</h2>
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
              <h3 className="texts-group">{groupLabel(group, t)}</h3>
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
                        {row.key}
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
