// The sync indicator's slot while only sign-in is built: in the sign-in state (signed out, or
// a session that has expired) it offers sign-in as the indicator does; otherwise it is empty.
// The full sync indicator takes this place when it lands.
import type { AuthState } from '../auth/config';
import { useTranslator } from '../i18n/translator';
import { useIsPhone } from './layout';

export interface SignInEntryProps {
  readonly authState: AuthState;
  readonly onSignIn: () => void;
}

export function SignInEntry({ authState, onSignIn }: SignInEntryProps) {
  const { t } = useTranslator();
  const isPhone = useIsPhone();
  if (authState === 'signed-in') return null;
  // A pill on the desktop; on the phone a dot whose label only assistive technology reads.
  return (
    <div className="sync-indicator-wrap">
      <button
        type="button"
        className={isPhone ? 'sync-indicator' : 'sync-indicator is-pill'}
        data-sync-state="sign-in"
        aria-label={t('syncIndicator.signIn.desktop')}
        onClick={onSignIn}
      >
        <span className="sync-indicator-dot" aria-hidden="true" style={{ backgroundColor: '#242424' }} />
        <span
          className={isPhone ? 'sync-indicator-label is-visually-hidden' : 'sync-indicator-label'}
          style={{ color: '#242424' }}
        >
          {t(isPhone ? 'syncIndicator.signIn.phone' : 'syncIndicator.signIn.desktop')}
        </span>
      </button>
    </div>
  );
}
