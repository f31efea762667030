// The needs-attention sheet's state: its three lists read while it is open, the row being
// discarded, and the retry, discard and dismiss of each row. `NeedsAttentionSheet` renders it.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type RefObject } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { reportFailure } from '../data/reportFailure';
import { useLatestRun } from '../data/useLatestLoad';
import { useTranslator } from '../i18n/translator';
import { deniedReminderPermissions } from '../reminders/reminderHealth';
import type { ReminderHealth } from '../reminders/reminderRunner';
import {
  deleteAttention,
  discardHeldBackOp,
  discardOutgoingChange,
  dismissIncomingAttention,
  listHeldBackAttention,
  listIncomingAttention,
  listOutgoingAttention,
  updateAttentionReason,
  type HeldBackAttentionEntry,
  type IncomingAttentionEntry,
  type OutgoingAttentionEntry,
} from '../sync/needsAttention';
import type { DiscardResult, RetryResult } from '../sync/wire';

export interface NeedsAttentionSheetProps {
  adapter: DatabaseAdapter;
  open: boolean;
  onClose: () => void;
  retryFn: (opId: string) => Promise<RetryResult>;
  discardFn: (opId: string) => Promise<DiscardResult>;
  onEditTask: (taskId: string) => void;
  reloadToken: number;
  onResolved: (entityType: string | null) => void;
  /** The reminder engine's health on this device; null before its first pass or without reminders. */
  reminderHealth?: ReminderHealth | null;
  onFixExactAlarms?: () => void;
  onFixNotifications?: () => void;
  /** Set while no session is active: retry and discard need one, so the sheet offers the sign-in. */
  onSignIn?: (() => void) | undefined;
}

export interface AttentionLists {
  outgoing: OutgoingAttentionEntry[];
  incoming: IncomingAttentionEntry[];
  heldBack: HeldBackAttentionEntry[];
}

export type Selection =
  { kind: 'outgoing'; entry: OutgoingAttentionEntry } | { kind: 'held-back'; entry: HeldBackAttentionEntry };

/** `sheet` is the dialog, which takes the focus when its lists first show. */
export function useNeedsAttentionSheet(props: NeedsAttentionSheetProps, sheet: RefObject<HTMLElement | null>) {
  const { t } = useTranslator();
  const { adapter, open, reloadToken, onClose } = props;
  const [lists, setLists] = useState<AttentionLists | null>(null);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [selection, setSelection] = useState<Selection | null>(null);
  const [confirmError, setConfirmError] = useState<string | null>(null);
  const kept = useRef(new Map<string, RetryResult | DiscardResult>());
  const wasShowing = useRef(false);
  const focusedBefore = useRef<Element | null>(null);

  const load = useMemo(
    () =>
      open
        ? () => Promise.all([listOutgoingAttention(adapter), listIncomingAttention(adapter), listHeldBackAttention(adapter)])
        : null,
    [adapter, open],
  );
  const { rerun: reload } = useLatestRun(
    load,
    reloadToken,
    ([outgoing, incoming, heldBack]) => setLists({ outgoing, incoming, heldBack }),
    (error) => reportFailure('failed to load needs-attention entries', error),
  );

  // Closing clears the lists: the next opening starts from what is stored then.
  useEffect(() => {
    if (!open) return;
    return () => {
      setLists(null);
      wasShowing.current = false;
    };
  }, [open]);

  const health = props.reminderHealth ?? null;
  const deviceRows = deniedReminderPermissions(health);
  const total = lists === null ? 0 : lists.outgoing.length + lists.incoming.length + lists.heldBack.length + deviceRows;

  useEffect(() => {
    if (lists === null) return;
    if (total > 0) wasShowing.current = true;
    else if (wasShowing.current) onClose();
  }, [lists, total, onClose]);

  // The sheet takes the focus when its lists first show, and gives it back when it goes.
  const shown = open && lists !== null;
  useEffect(() => {
    if (!shown) return;
    focusedBefore.current = document.activeElement;
    sheet.current?.focus();
    return () => {
      const before = focusedBefore.current;
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, [shown, sheet]);

  // Signing in takes the sign-in row away, with the focus on its button: the sheet keeps it.
  const offersSignIn = props.onSignIn !== undefined;
  useEffect(() => {
    if (shown && !offersSignIn && document.activeElement === document.body) sheet.current?.focus();
  }, [shown, offersSignIn, sheet]);

  const setRowError = (key: string, message: string | null): void =>
    setErrors((all) => {
      const next = { ...all };
      if (message === null) delete next[key];
      else next[key] = message;
      return next;
    });

  async function retry(entry: OutgoingAttentionEntry): Promise<void> {
    setRowError(entry.opId, null);
    try {
      const result = (kept.current.get(entry.opId) as RetryResult | undefined) ?? (await props.retryFn(entry.opId));
      kept.current.set(entry.opId, result);
      if (result.status === 'quarantined') await updateAttentionReason(adapter, entry.opId, result.reason ?? null);
      else {
        await deleteAttention(adapter, entry.opId);
        props.onResolved(entry.taskId !== null ? 'task' : null);
      }
      kept.current.delete(entry.opId);
    } catch (error) {
      reportFailure('failed to retry a change', error);
      setRowError(entry.opId, t('needsAttentionList.retryError'));
    }
    reload();
  }

  async function confirm(): Promise<void> {
    if (!selection) return;
    setConfirmError(null);
    try {
      if (selection.kind === 'outgoing') {
        const { opId, opType } = selection.entry;
        const result = (kept.current.get(opId) as DiscardResult | undefined) ?? (await props.discardFn(opId));
        kept.current.set(opId, result);
        await discardOutgoingChange(adapter, opId, result, { opType });
        props.onResolved(result.entityType);
        kept.current.delete(opId);
      } else {
        await discardHeldBackOp(adapter, selection.entry.opId);
        props.onResolved(null);
      }
      setSelection(null);
    } catch (error) {
      reportFailure('failed to discard a change', error);
      setConfirmError(t('needsAttentionList.discardConfirm.error'));
    }
    reload();
  }

  async function dismiss(entry: IncomingAttentionEntry): Promise<void> {
    const key = entry.opId;
    setRowError(key, null);
    try {
      await dismissIncomingAttention(adapter, entry.opId);
      props.onResolved(null);
    } catch (error) {
      reportFailure('failed to dismiss a held-back change', error);
      setRowError(key, t('needsAttentionList.incoming.dismissError'));
    }
    reload();
  }

  function keyDown(event: KeyboardEvent): void {
    if (event.key !== 'Escape' || lists === null) return;
    if (selection) {
      setSelection(null);
      setConfirmError(null);
    } else onClose();
  }

  const cancelDiscard = () => setSelection(null);
  return {
    lists,
    errors,
    selection,
    setSelection,
    cancelDiscard,
    confirmError,
    health,
    total,
    retry,
    confirm,
    dismiss,
    keyDown,
  };
}
