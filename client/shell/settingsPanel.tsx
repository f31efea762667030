// The settings panel at the top of the main column: workspaces, language,
// AI usage and the entries to the settings pages. An entry shows once the
// root hands its callback, that is once its page exists.
import { useId, type ReactNode } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import type { Workspace } from '../workspaces/workspaceStore';
import { localeIntlId, type Locale } from '../i18n/locale';
import { useTranslator, type TextKey } from '../i18n/translator';
import { ChevronForwardIcon, CloseIcon, useFocusOnOpen } from '../ui';
import { LanguageSwitcher } from './settingsLanguageSwitcher';
import { WorkspaceManager } from './settingsWorkspaceManager';

/** What the root knows of this month's AI spending. */
export type AiUsageView = { readonly spentUsd: number; readonly budgetUsd: number } | 'offline' | 'signedOut';

export interface SettingsPanelProps {
  readonly adapter: DatabaseAdapter;
  readonly workspaces: readonly Workspace[];
  readonly isPhone: boolean;
  readonly onWorkspacesChanged: () => void;
  readonly onClose: () => void;
  readonly onSaveLocale: (locale: Locale) => Promise<void>;
  readonly onReload?: () => void;
  readonly onOpenTrash?: () => void;
  readonly onOpenNeedsAttention?: () => void;
  /** Given only while signed in. */
  readonly onOpenTexts?: () => void;
  readonly onOpenBriefingSettings?: () => void;
  /** The desktop shows the briefing settings form inline. */
  readonly briefingSettings?: ReactNode;
  readonly onOpenReminderSettings?: () => void;
  readonly aiUsage?: AiUsageView;
}

function Entry({ label, onOpen }: { readonly label: string; readonly onOpen: () => void }) {
  return (
    <button type="button" className="settings-panel-entry" onClick={onOpen}>
      <span>{label}</span>
      <ChevronForwardIcon className="settings-panel-entry-chevron" />
    </button>
  );
}

function AiUsageLine({ usage }: { readonly usage: AiUsageView }) {
  const { t, tFormat, locale } = useTranslator();
  let value: string;
  if (usage === 'offline') value = `— ${t('briefing.aiUsageOffline')}`;
  else if (usage === 'signedOut') value = `— ${t('AUTH_SIGNED_OUT')}`;
  else {
    const money = new Intl.NumberFormat(localeIntlId[locale], { minimumFractionDigits: 2, maximumFractionDigits: 2 });
    value = tFormat('briefing.aiUsageValue', { spent: money.format(usage.spentUsd), budget: money.format(usage.budgetUsd) });
  }
  return (
    <div className="settings-panel-entry settings-panel-usage">
      <span>{t('briefing.aiUsageLabel')}</span>
      <span>{value}</span>
    </div>
  );
}

// Focus goes back to the button that opened the panel: the sidebar's on the desktop, the profile pill on the phone.
function returnFocus() {
  const opener = ['.shell-settings', '.profile-pill']
    .map((selector) => document.querySelector<HTMLElement>(selector))
    .find((button) => button !== null && button.getClientRects().length > 0);
  opener?.focus();
}

export function SettingsPanel(props: SettingsPanelProps) {
  const { t } = useTranslator();
  const headingId = useId();
  const panel = useFocusOnOpen<HTMLElement>();
  const entries: { key: TextKey; onOpen: (() => void) | undefined }[] = [
    { key: 'reminder.settings.title', onOpen: props.onOpenReminderSettings },
    { key: 'trash.title', onOpen: props.onOpenTrash },
    // The desktop reaches the needs-attention list from the sync indicator.
    { key: 'needsAttentionList.heading', onOpen: props.isPhone ? props.onOpenNeedsAttention : undefined },
    { key: 'texts.title', onOpen: props.onOpenTexts },
  ];
  return (
    <section ref={panel} tabIndex={-1} className="settings-panel shell-block" aria-labelledby={headingId}>
      <div className="settings-panel-head">
        <h2 id={headingId} className="settings-panel-title">
          {t('shell.settings')}
        </h2>
        <button
          type="button"
          className="settings-panel-close"
          aria-label={t('shell.settings.close')}
          data-back-closes=""
          onClick={() => {
            props.onClose();
            returnFocus();
          }}
        >
          <CloseIcon />
        </button>
      </div>
      <WorkspaceManager adapter={props.adapter} workspaces={props.workspaces} onChanged={props.onWorkspacesChanged} />
      <LanguageSwitcher onSave={props.onSaveLocale} onReload={props.onReload} />
      {props.aiUsage !== undefined && <AiUsageLine usage={props.aiUsage} />}
      {!props.isPhone && props.briefingSettings !== undefined && (
        <section className="settings-briefing" aria-label={t('briefing.settings.title')}>
          <h3 className="settings-section-title">{t('briefing.settings.title')}</h3>
          {props.briefingSettings}
        </section>
      )}
      {props.isPhone && props.onOpenBriefingSettings && (
        <Entry label={t('briefing.settings.title')} onOpen={props.onOpenBriefingSettings} />
      )}
      {entries.map(({ key, onOpen }) => onOpen && <Entry key={key} label={t(key)} onOpen={onOpen} />)}
    </section>
  );
}
