// The phone's page for the briefing settings; the desktop shows the same form
// inline in the settings panel.
import { useId } from 'react';
import { useTranslator } from '../i18n/translator';
import type { BriefingSettings } from '../settings/settingsStore';
import { BackButton } from '../ui';
import { BriefingSettingsForm } from './BriefingSettingsForm';

export interface BriefingSettingsPageProps {
  readonly settings: BriefingSettings;
  readonly onSave: (next: BriefingSettings) => Promise<unknown>;
  readonly onBack: () => void;
}

export function BriefingSettingsPage({ settings, onSave, onBack }: BriefingSettingsPageProps) {
  const { t } = useTranslator();
  const headingId = useId();
  return (
    <section className="briefing-settings-page shell-block" aria-labelledby={headingId}>
      <div className="briefing-settings-head">
        <BackButton className="briefing-settings-back" label={t('shell.settings')} onPress={onBack} />
        <h1 id={headingId} className="briefing-settings-title">
          {t('briefing.settings.title')}
        </h1>
      </div>
      <p className="briefing-settings-intro">{t('briefing.settings.intro')}</p>
      <BriefingSettingsForm settings={settings} onSave={onSave} />
    </section>
  );
}
