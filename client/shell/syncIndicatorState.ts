// Where the user's changes stand, in one word: the first state that applies wins.

export type SyncIndicatorState =
  | 'update-required'
  | 'needs-attention'
  | 'awaiting-answer'
  | 'signing-in'
  | 'sign-in'
  | 'offline'
  | 'sync-error'
  | 'pending'
  | 'synced';

/** The sign-in states the indicator tells apart. */
export type IndicatorAuthState = 'signed-out' | 'signed-in' | 'sign-in-to-sync';

export interface SyncIndicatorInputs {
  readonly updateRequired: boolean;
  /** Needs-attention entries plus this computer's reminder problems. */
  readonly attention: number;
  readonly authState: IndicatorAuthState;
  /** A sign-in waits for the browser. */
  readonly signingIn?: boolean;
  /** A sign-in waits for the user's answer about another account's data on this computer. */
  readonly awaitingAnswer?: boolean;
  readonly offline: boolean;
  /** The server's code of the last cycle's failure, or null. */
  readonly lastErrorCode: string | null;
  readonly pending: number;
  readonly syncing: boolean;
}

export function syncIndicatorState(inputs: SyncIndicatorInputs): SyncIndicatorState {
  if (inputs.updateRequired) return 'update-required';
  if (inputs.attention > 0) return 'needs-attention';
  if (inputs.awaitingAnswer === true) return 'awaiting-answer';
  if (inputs.authState !== 'signed-in') return inputs.signingIn === true ? 'signing-in' : 'sign-in';
  if (inputs.offline) return 'offline';
  // A failed cycle shows as such while it is not running again, not as "Syncing…" for ever.
  if (inputs.lastErrorCode !== null && !inputs.syncing) return 'sync-error';
  if (inputs.pending > 0 || inputs.syncing) return 'pending';
  return 'synced';
}

export interface StateLook {
  readonly dot: 'filled' | 'ring' | 'attention';
  readonly color: string;
  readonly pillOnPhone: boolean;
  readonly pillOnDesktop: boolean;
}

export const STATE_LOOKS: Readonly<Record<SyncIndicatorState, StateLook>> = {
  'update-required': { dot: 'filled', color: '#242424', pillOnPhone: true, pillOnDesktop: true },
  'needs-attention': { dot: 'attention', color: '#C97D00', pillOnPhone: true, pillOnDesktop: true },
  // Shown on the phone too: the user is in the browser and comes back to see it.
  'signing-in': { dot: 'ring', color: '#242424', pillOnPhone: true, pillOnDesktop: true },
  'awaiting-answer': { dot: 'ring', color: '#242424', pillOnPhone: true, pillOnDesktop: true },
  // Labelled on the phone too: it is the phone's one way to sign in, and a bare dot says nothing.
  'sign-in': { dot: 'filled', color: '#242424', pillOnPhone: true, pillOnDesktop: true },
  offline: { dot: 'ring', color: '#242424', pillOnPhone: true, pillOnDesktop: true },
  'sync-error': { dot: 'attention', color: '#C97D00', pillOnPhone: true, pillOnDesktop: true },
  pending: { dot: 'filled', color: '#242424', pillOnPhone: false, pillOnDesktop: false },
  synced: { dot: 'filled', color: '#242424', pillOnPhone: false, pillOnDesktop: false },
};

export const STATE_LABEL_KEYS = {
  'update-required': 'syncIndicator.updateRequired',
  'needs-attention': 'syncIndicator.needsAttention',
  'awaiting-answer': 'syncIndicator.awaitingAnswer',
  'signing-in': 'syncIndicator.signingIn',
  'sign-in': 'syncIndicator.signIn',
  offline: 'syncIndicator.offline',
  'sync-error': 'syncIndicator.error',
  pending: 'syncIndicator.pending',
  synced: 'syncIndicator.synced',
} as const;

/** The count in the pending label: the locale's number, above 99 its 99 and "+". */
export function formatPendingCount(pending: number, formatCount: (n: number) => string): string {
  const n = pending > 0 ? pending : 1;
  return n > 99 ? `${formatCount(99)}+` : formatCount(n);
}
