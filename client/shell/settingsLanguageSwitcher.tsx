// The page's language is fixed for its life: choosing the other one asks
// first, saves, then reloads the page into it.
import { useState } from 'react';
import { useTranslator } from '../i18n/translator';
import type { Locale } from '../i18n/locale';
import { Button, ModalDialog, SelectBox } from '../ui';
import { reportFailure } from '../data/reportFailure';

export interface LanguageSwitcherProps {
  readonly onSave: (locale: Locale) => Promise<void>;
  readonly onReload?: () => void;
}

function reloadPage(): void {
  window.location.reload();
}

export function LanguageSwitcher({ onSave, onReload = reloadPage }: LanguageSwitcherProps) {
  const { t, locale } = useTranslator();
  const [target, setTarget] = useState<Locale | null>(null);
  const [saving, setSaving] = useState(false);

  const restart = async () => {
    if (target === null || saving) return;
    setSaving(true);
    try {
      await onSave(target);
    } catch (error) {
      reportFailure('failed to save the language', error);
      setSaving(false);
      return;
    }
    setSaving(false);
    setTarget(null);
    onReload();
  };

  const options = [
    { id: 'en' as const, label: t('languageSwitcher.optionEnglish') },
    { id: 'fa' as const, label: t('languageSwitcher.optionFarsi') },
  ];
  return (
    <div className="language-switcher">
      <span className="language-switcher-label" aria-hidden="true">
        {t('languageSwitcher.menuEntry')}
      </span>
      <SelectBox
        label={t('languageSwitcher.menuEntry')}
        showLabel={false}
        options={options}
        value={locale}
        onChange={(chosen) => {
          if (chosen !== locale) setTarget(chosen);
        }}
      />
      {target !== null && (
        <ModalDialog
          label={t('languageSwitcher.confirm.message')}
          onClose={() => {
            if (!saving) setTarget(null);
          }}
          className="ui-modal language-switcher-confirm"
        >
          <p>{t('languageSwitcher.confirm.message')}</p>
          <div className="language-switcher-confirm-actions">
            <Button variant="primary" isDisabled={saving} onPress={() => void restart()}>
              {t('languageSwitcher.confirm.restartNow')}
            </Button>
            <Button variant="ghost" isDisabled={saving} onPress={() => setTarget(null)}>
              {t('languageSwitcher.confirm.notNow')}
            </Button>
          </div>
        </ModalDialog>
      )}
    </div>
  );
}
