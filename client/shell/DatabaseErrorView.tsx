import { useMemo } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { describeDatabaseFailure } from '../data/databaseFailure';
import type { TextKey } from '../i18n/translator';
import { useTranslator } from '../i18n/translator';
import { Button } from '../ui/Button';
import { useLatestLoad } from '../data/useLatestLoad';

export interface DatabaseErrorViewProps {
  adapter: DatabaseAdapter;
  /** What the database chain failed with. */
  error: unknown;
  onReload: () => void;
}

const kReasonKeys: Record<'notADatabase' | 'damaged' | 'newerVersion' | 'cannotOpen', TextKey> = {
  notADatabase: 'database.error.reason.notADatabase',
  damaged: 'database.error.reason.damaged',
  newerVersion: 'database.error.reason.newerVersion',
  cannotOpen: 'database.error.reason.cannotOpen',
};

/** The database chain failed at start: which file, what is wrong with it, and a retry. */
export function DatabaseErrorView({ adapter, error, onReload }: DatabaseErrorViewProps) {
  const { t, tFormat } = useTranslator();
  // Without the path the reason still stands on its own.
  const loadPath = useMemo(
    () => (adapter.filePath === undefined ? null : async () => (await adapter.filePath?.()) ?? null),
    [adapter],
  );
  const path = useLatestLoad(loadPath, 0, 'failed to read the database path').value;

  const failure = describeDatabaseFailure(error);
  const reason =
    failure.kind === 'other'
      ? tFormat('database.error.reason.unknown', { text: failure.text })
      : t(kReasonKeys[failure.kind]);
  return (
    <div role="alert" className="database-error">
      <p className="database-error-heading">{t('database.error.heading')}</p>
      <p className="database-error-reason">{reason}</p>
      {path !== null && (
        <div className="database-error-file">
          <span>{t('database.error.file')}</span>
          <code className="database-error-path" dir="ltr">
            {path}
          </code>
        </div>
      )}
      <p className="database-error-untouched">{t('database.error.untouched')}</p>
      <Button variant="primary" onPress={onReload}>
        {t('database.error.retry')}
      </Button>
    </div>
  );
}
