// The editor of one text: a field per language with its default and the placeholders it must
// keep, checked before anything is saved.
import { useState } from 'react';
import { localeDirection, LOCALES, type Locale } from '../i18n/locale';
import { listPlaceholders, useTranslator, type TextKey } from '../i18n/translator';
import { Button } from '../ui';
import { checkOverrideText, type TextRow } from './textOverrides';

const kLanguageName: Readonly<Record<Locale, TextKey>> = {
  en: 'languageSwitcher.optionEnglish',
  fa: 'languageSwitcher.optionFarsi',
};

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
