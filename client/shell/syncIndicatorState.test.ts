import { describe, expect, it } from 'vitest';
import { formatPendingCount, syncIndicatorState, type SyncIndicatorInputs } from './syncIndicatorState';

const calm: SyncIndicatorInputs = {
  updateRequired: false,
  attention: 0,
  authState: 'signed-in',
  offline: false,
  lastErrorCode: null,
  pending: 0,
  syncing: false,
};

describe('the indicator state', () => {
  it.each<[string, Partial<SyncIndicatorInputs>, string]>([
    ['nothing to do', {}, 'synced'],
    ['queued changes', { pending: 3 }, 'pending'],
    ['a running cycle with an empty outbox', { syncing: true }, 'pending'],
    ['a failed cycle', { lastErrorCode: 'SYNC_VALIDATION', pending: 4 }, 'sync-error'],
    ['a failed cycle running again', { lastErrorCode: 'SYNC_VALIDATION', syncing: true }, 'pending'],
    ['offline with queued changes', { offline: true, pending: 2 }, 'offline'],
    ['signed out with queued changes', { authState: 'signed-out', pending: 2 }, 'sign-in'],
    ['a sign-in waiting for the browser', { authState: 'signed-out', signingIn: true, offline: true }, 'signing-in'],
    ['a sign-in of a signed-in user', { signingIn: true }, 'synced'],
    [
      'a sign-in asking about another account\u2019s data',
      { authState: 'signed-out', signingIn: true, awaitingAnswer: true },
      'awaiting-answer',
    ],
    ['the question open over a live session', { awaitingAnswer: true, pending: 2 }, 'awaiting-answer'],
    ['an expired session while offline', { authState: 'sign-in-to-sync', offline: true }, 'sign-in'],
    ['signed out with an entry', { authState: 'signed-out', attention: 1, pending: 2 }, 'needs-attention'],
    ['an update required over everything', { updateRequired: true, attention: 2, offline: true }, 'update-required'],
  ])('%s', (_, inputs, state) => {
    expect(syncIndicatorState({ ...calm, ...inputs })).toBe(state);
  });

  it.each([
    [0, '1'],
    [7, '7'],
    [99, '99'],
    [150, '99+'],
  ])('counts %i pending as %s', (pending, text) => {
    expect(formatPendingCount(pending, String)).toBe(text);
  });
});
