// Under an editor whose save failed: why, when the user can mend it, and a button that saves again at once.
import type { AutosaveFailure } from '../data/useAutosave';
import type { TextKey } from '../i18n/en';
import { useTranslator } from '../i18n/translator';
import { Button } from '../ui';

const kFailureKeys: Record<AutosaveFailure, TextKey> = {
  diskFull: 'notes.saveError.diskFull',
  readOnly: 'notes.saveError.readOnly',
  other: 'board.saveFailed',
};

export function SaveFailureNotice(props: { readonly failure: AutosaveFailure | null; readonly onRetry: () => void }) {
  const { t } = useTranslator();
  if (props.failure === null) return null;
  return (
    <div className="ne-error-row">
      <p role="alert" className="ne-error">
        {t(kFailureKeys[props.failure])}
      </p>
      <Button variant="ghost" onPress={props.onRetry}>
        {t('states.error.retry')}
      </Button>
    </div>
  );
}
