import type { TextKey } from '../i18n/translator';
import { useTranslator } from '../i18n/translator';
import { Button } from '../ui/Button';

/** The three states of a screen that loads its rows; a screen starts in `loading`. */
export type LoadState = 'loading' | 'loaded' | 'error';

export interface LoadErrorViewProps {
  onReload: () => void;
  messageKey?: TextKey;
  actionKey?: TextKey;
}

/** A failed load: the message and a reload action. */
export function LoadErrorView({
  onReload,
  messageKey = 'taskList.error.heading',
  actionKey = 'taskList.error.reload',
}: LoadErrorViewProps) {
  const { t } = useTranslator();
  return (
    <div role="alert" className="load-error">
      <p>{t(messageKey)}</p>
      <Button variant="secondary" onPress={onReload}>
        {t(actionKey)}
      </Button>
    </div>
  );
}

/** A load in progress: a spinner and its text. */
export function LoadingView() {
  const { t } = useTranslator();
  const text = t('taskList.loading');
  return (
    <div role="status" aria-label={text} className="loading-view">
      <span className="loading-spinner" aria-hidden="true" />
      <span>{text}</span>
    </div>
  );
}
