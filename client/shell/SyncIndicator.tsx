// The small control in the shell that tells where the user's changes stand and
// leads to the matching action.
import { useCallback, useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { hasTextKey } from '../i18n/textLookup';
import { useTranslator } from '../i18n/translator';
import { readDeviceSyncStatus, type DeviceSyncStatus } from '../sync/apiEnvelope';
import { countNeedsAttention } from '../sync/needsAttention';
import { countOutbox } from '../sync/push';
import { RATE_LIMITED, type SyncStatus } from '../sync/syncScheduler';
import { useIsPhone } from './layout';
import {
  formatPendingCount,
  STATE_LABEL_KEYS,
  STATE_LOOKS,
  syncIndicatorState,
  type IndicatorAuthState,
  type SyncIndicatorState,
} from './syncIndicatorState';
import { useLatestLoad } from '../data/useLatestLoad';

export interface SyncIndicatorProps {
  adapter: DatabaseAdapter;
  authState: IndicatorAuthState;
  syncStatus: SyncStatus;
  /** The root's data reload token: counts are read again when it changes. */
  writeTick: number;
  onSyncNow: () => void;
  onOpenNeedsAttention: () => void;
  onSignIn: () => void;
  /** A sign-in waits for the browser: the button starts it again. */
  signingIn?: boolean;
  /** A sign-in waits for the answer about another account's data: the question is open. */
  awaitingAnswer?: boolean;
  isPhone?: boolean;
  /** Reminder permissions denied on this computer, 0 to 2. */
  deviceAttentionCount?: number;
}

interface Counts {
  pending: number;
  attention: number;
  device: DeviceSyncStatus;
}

const kNoCounts: Counts = { pending: 0, attention: 0, device: { updateRequired: false, clockSkewFlagAt: null } };

/**
 * The counts, read again when the adapter, the sync's status or the reload token changes; a failed
 * read keeps what is shown (and is reported), as every load does.
 */
function useCounts(adapter: DatabaseAdapter, syncStatus: SyncStatus, writeTick: number): Counts {
  const load = useCallback(
    async (): Promise<Counts> => {
      const [pending, attention, device] = await Promise.all([
        countOutbox(adapter),
        countNeedsAttention(adapter),
        readDeviceSyncStatus(adapter),
      ]);
      return { pending, attention, device };
    },
    // A new status asks for a new read.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [adapter, syncStatus],
  );
  return useLatestLoad(load, writeTick, 'failed to read sync indicator counts').value ?? kNoCounts;
}

// States whose button leads somewhere even without a note.
const kActionStates: ReadonlySet<SyncIndicatorState> = new Set([
  'offline',
  'needs-attention',
  'signing-in',
  'sign-in',
  'update-required',
]);

export function SyncIndicator(props: SyncIndicatorProps) {
  const { t, tFormat, formatCount } = useTranslator();
  const layoutIsPhone = useIsPhone();
  const isPhone = props.isPhone ?? layoutIsPhone;
  const counts = useCounts(props.adapter, props.syncStatus, props.writeTick);
  const state = syncIndicatorState({
    updateRequired: counts.device.updateRequired,
    attention: counts.attention + (props.deviceAttentionCount ?? 0),
    authState: props.authState,
    signingIn: props.signingIn ?? false,
    awaitingAnswer: props.awaitingAnswer ?? false,
    offline: props.syncStatus.offline,
    lastErrorCode: props.syncStatus.lastErrorCode,
    pending: counts.pending,
    syncing: props.syncStatus.syncing,
  });
  const [noteFor, setNoteFor] = useState<SyncIndicatorState | null>(null);

  const key = STATE_LABEL_KEYS[state];
  const N = formatPendingCount(counts.pending, formatCount);
  const desktopText = tFormat(`${key}.desktop`, { N });
  const label = isPhone ? tFormat(`${key}.phone`, { N }) : desktopText;

  const notes: string[] = [];
  if (state === 'update-required') notes.push(t('syncIndicator.updateRequired.note'));
  if (state === 'offline' && isPhone) notes.push(t('syncIndicator.offline.desktop'));
  if (state === 'sync-error') {
    const code = props.syncStatus.lastErrorCode ?? '';
    notes.push(hasTextKey(code) ? t(code) : t('INTERNAL_ERROR'));
  }
  if (counts.device.clockSkewFlagAt !== null && (notes.length > 0 || state === 'synced' || state === 'pending')) {
    notes.push(t('syncIndicator.clockSkew.note'));
  }
  const noteOpen = noteFor === state && notes.length > 0;
  const look = STATE_LOOKS[state];
  const pill = isPhone ? look.pillOnPhone : look.pillOnDesktop;

  function click(): void {
    if (state === 'needs-attention') return props.onOpenNeedsAttention();
    // A waiting sign-in is started again: the new one ends it and opens the browser anew.
    if (state === 'sign-in' || state === 'signing-in') return props.onSignIn();
    if (state === 'offline' && !isPhone) return props.onSyncNow();
    if (notes.length > 0) setNoteFor(noteOpen ? null : state);
  }

  const dotClass = [
    'sync-indicator-dot',
    look.dot === 'ring' ? 'is-offline' : '',
    look.dot === 'attention' ? 'is-needs-attention' : '',
  ]
    .filter(Boolean)
    .join(' ');
  const hiddenLabel = isPhone && !pill;
  return (
    <div className="sync-indicator-wrap">
      <button
        type="button"
        className={pill ? 'sync-indicator is-pill' : 'sync-indicator'}
        data-sync-state={state}
        aria-label={desktopText}
        disabled={!kActionStates.has(state) && notes.length === 0}
        onClick={click}
      >
        <span
          aria-hidden="true"
          className={dotClass}
          style={look.dot === 'ring' ? { borderColor: look.color, background: 'none' } : { background: look.color }}
        />
        <span
          className={hiddenLabel ? 'sync-indicator-label is-visually-hidden' : 'sync-indicator-label'}
          style={{ color: !isPhone && !pill ? '#616161' : '#242424' }}
        >
          {label}
        </span>
      </button>
      {noteOpen && (
        <div
          role="note"
          aria-label={notes.join(' ')}
          className={isPhone ? 'sync-offline-note' : 'sync-offline-note is-desktop'}
        >
          <div className="sync-offline-note-text">
            {notes.map((note) => (
              <span key={note}>{note}</span>
            ))}
          </div>
          {(state === 'offline' || (state === 'sync-error' && props.syncStatus.lastErrorCode !== RATE_LIMITED)) && (
            <button type="button" className="sync-offline-note-action" onClick={props.onSyncNow}>
              {t('syncIndicator.syncNow')}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
