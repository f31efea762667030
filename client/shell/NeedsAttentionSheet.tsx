// The sheet of changes sync could not complete, where the user settles each:
// retry or discard what the server refused, discard what this device will not
// send, dismiss what it could not apply from other devices.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { hasTextKey } from '../i18n/textLookup';
import { useTranslator, type TextKey } from '../i18n/translator';
import { deniedReminderPermissions } from '../reminders/reminderHealth';
import type { ReminderHealth } from '../reminders/reminderRunner';
import { fieldLabelKey, formatAttentionReason } from '../sync/attentionReason';
import {
  deleteAttention,
  discardHeldBackOp,
  discardOutgoingChange,
  dismissIncomingAttention,
  isTaskCreateOp,
  listHeldBackAttention,
  listIncomingAttention,
  listOutgoingAttention,
  updateAttentionReason,
  type HeldBackAttentionEntry,
  type IncomingAttentionEntry,
  type OutgoingAttentionEntry,
} from '../sync/needsAttention';
import type { DiscardResult, RetryResult } from '../sync/wire';
import { reportFailure } from '../data/reportFailure';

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

interface Lists {
  outgoing: OutgoingAttentionEntry[];
  incoming: IncomingAttentionEntry[];
  heldBack: HeldBackAttentionEntry[];
}

/** A reminder problem of this device; the sheet shows the first two, the reminder screens the third. */
export type DeviceAttentionKind = 'exactAlarms' | 'notifications' | 'desktopNotifications';

const DEVICE_ROW_TEXTS: Readonly<Record<DeviceAttentionKind, { title: TextKey; line?: TextKey }>> = {
  exactAlarms: { title: 'reminder.attention.late' },
  notifications: { title: 'reminder.attention.off' },
  desktopNotifications: { title: 'reminder.desktop.attention', line: 'reminder.desktop.attentionLine' },
};

type Selection = { kind: 'outgoing'; entry: OutgoingAttentionEntry } | { kind: 'held-back'; entry: HeldBackAttentionEntry };

function Row(props: {
  title: string;
  lines: readonly string[];
  error: string | null;
  className?: string;
  children: ReactNode;
}) {
  return (
    <div className={props.className ? `attention-row ${props.className}` : 'attention-row'}>
      <p className="attention-row-title" dir="auto">
        {props.title}
      </p>
      {props.lines.map((line) => (
        <p key={line} className="attention-row-line">
          {line}
        </p>
      ))}
      {props.error !== null && (
        <p role="alert" className="attention-row-error">
          {props.error}
        </p>
      )}
      <div className="attention-row-actions">{props.children}</div>
    </div>
  );
}

export function DeviceAttentionRow({ kind, onFix }: { kind: DeviceAttentionKind; onFix?: (() => void) | undefined }) {
  const { t } = useTranslator();
  const texts = DEVICE_ROW_TEXTS[kind];
  return (
    <Row title={t(texts.title)} lines={texts.line === undefined ? [] : [t(texts.line)]} error={null}>
      <button type="button" className="btn btn-secondary" onClick={onFix}>
        {t('reminder.attention.fix')}
      </button>
    </Row>
  );
}

export function NeedsAttentionSheet(props: NeedsAttentionSheetProps) {
  const { t, tFormat } = useTranslator();
  const { adapter, open, reloadToken, onClose } = props;
  const [lists, setLists] = useState<Lists | null>(null);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [selection, setSelection] = useState<Selection | null>(null);
  const [confirmError, setConfirmError] = useState<string | null>(null);
  const [reloads, setReloads] = useState(0);
  const request = useRef(0);
  const kept = useRef(new Map<string, RetryResult | DiscardResult>());
  const wasShowing = useRef(false);
  const sheet = useRef<HTMLElement>(null);
  const focusedBefore = useRef<Element | null>(null);

  useEffect(() => {
    if (!open) return;
    const mine = ++request.current;
    Promise.all([listOutgoingAttention(adapter), listIncomingAttention(adapter), listHeldBackAttention(adapter)]).then(
      ([outgoing, incoming, heldBack]) => {
        if (mine === request.current) setLists({ outgoing, incoming, heldBack });
      },
      (error: unknown) => reportFailure('failed to load needs-attention entries', error),
    );
  }, [adapter, open, reloadToken, reloads]);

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
  }, [shown]);

  // Signing in takes the sign-in row away, with the focus on its button: the sheet keeps it.
  const offersSignIn = props.onSignIn !== undefined;
  useEffect(() => {
    if (shown && !offersSignIn && document.activeElement === document.body) sheet.current?.focus();
  }, [shown, offersSignIn]);

  const reload = useCallback(() => setReloads((n) => n + 1), []);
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
    } catch {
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
    } catch {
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
    } catch {
      setRowError(key, t('needsAttentionList.incoming.dismissError'));
    }
    reload();
  }

  function keyDown(event: React.KeyboardEvent): void {
    if (event.key !== 'Escape' || lists === null) return;
    if (selection) {
      setSelection(null);
      setConfirmError(null);
    } else onClose();
  }

  if (!open) return null;
  const reasonTexts = {
    isKey: hasTextKey,
    t: (key: string) => t(key as never),
    tFormat: (key: string, params: Readonly<Record<string, string>>) => tFormat(key as never, params),
  };
  const fieldLine = (entityType: string | null, field: string | null): string[] =>
    field === null
      ? []
      : [tFormat('needsAttentionList.incoming.field', { FIELD: t(fieldLabelKey(entityType, field) as never) })];
  const confirmTexts =
    selection?.kind === 'outgoing' && isTaskCreateOp(selection.entry)
      ? {
          message: t('needsAttentionList.discardNewTask.message'),
          confirm: t('needsAttentionList.discardNewTask.confirm'),
          keep: t('needsAttentionList.discardNewTask.keep'),
        }
      : {
          message: t(
            selection?.kind === 'held-back'
              ? 'needsAttentionList.discardHeldBack.message'
              : 'needsAttentionList.discardConfirm.message',
          ),
          confirm: t('needsAttentionList.discardConfirm.confirm'),
          keep: t('needsAttentionList.discardConfirm.keep'),
        };

  return (
    <div className="attention-layer" onKeyDown={keyDown}>
      <button type="button" className="attention-backdrop" aria-label={t('app.cancel')} onClick={onClose} />
      <section
        ref={sheet}
        role="dialog"
        aria-label={t('needsAttentionList.heading')}
        tabIndex={-1}
        className="attention-sheet"
      >
        <div className="attention-grab" aria-hidden="true" />
        <h2 className="attention-heading">{t('needsAttentionList.heading')}</h2>
        {lists !== null && props.onSignIn && (
          <Row className="attention-signin" title={t('syncIndicator.signIn.desktop')} lines={[]} error={null}>
            <button type="button" className="btn btn-primary" onClick={props.onSignIn}>
              {t('syncIndicator.signIn.phone')}
            </button>
          </Row>
        )}
        {lists !== null && (
          <div className="attention-rows">
            {total === 0 && <p className="attention-empty">{t('needsAttentionList.empty')}</p>}
            {health?.exactAlarms === 'denied' && <DeviceAttentionRow kind="exactAlarms" onFix={props.onFixExactAlarms} />}
            {health?.notifications === 'denied' && (
              <DeviceAttentionRow kind="notifications" onFix={props.onFixNotifications} />
            )}
            {lists.outgoing.map((entry) => (
              <Row
                key={entry.opId}
                title={entry.taskTitle ?? t('needsAttentionList.deletedItemFallback')}
                lines={[
                  entry.reason === null
                    ? t('needsAttentionList.missingReason')
                    : formatAttentionReason(entry.reason, entry.entityType, reasonTexts),
                ]}
                error={errors[entry.opId] ?? null}
              >
                <button type="button" className="btn btn-secondary" onClick={() => void retry(entry)}>
                  {t('needsAttentionList.action.retry')}
                </button>
                <button
                  type="button"
                  className="btn btn-secondary"
                  onClick={() => setSelection({ kind: 'outgoing', entry })}
                >
                  {t('needsAttentionList.action.discard')}
                </button>
                {entry.taskId !== null && (
                  <button type="button" className="btn btn-secondary" onClick={() => props.onEditTask(entry.taskId ?? '')}>
                    {t('needsAttentionList.action.edit')}
                  </button>
                )}
              </Row>
            ))}
            {lists.incoming.map((entry) => (
              <Row
                key={entry.opId}
                title={entry.entityName ?? t('needsAttentionList.incoming.unknownEntity')}
                lines={[t('needsAttentionList.incoming.reason'), ...fieldLine(entry.entityType, entry.field)]}
                error={errors[entry.opId] ?? null}
              >
                <button type="button" className="btn btn-secondary" onClick={() => void dismiss(entry)}>
                  {t('needsAttentionList.action.dismiss')}
                </button>
              </Row>
            ))}
            {lists.heldBack.map((entry) => (
              <Row
                key={entry.opId}
                title={entry.entityName ?? t('needsAttentionList.deletedItemFallback')}
                lines={[
                  t(
                    entry.reason === 'HELD_BACK_NO_WORKSPACE'
                      ? 'needsAttentionList.heldBack.noWorkspace'
                      : 'needsAttentionList.heldBack.malformed',
                  ),
                  ...fieldLine(entry.entityType, entry.field),
                ]}
                error={null}
              >
                <button
                  type="button"
                  className="btn btn-secondary"
                  onClick={() => setSelection({ kind: 'held-back', entry })}
                >
                  {t('needsAttentionList.action.discard')}
                </button>
              </Row>
            ))}
          </div>
        )}
        {selection && (
          <div role="dialog" aria-label={confirmTexts.message} className="attention-confirm">
            <p>{confirmTexts.message}</p>
            {confirmError !== null && <p role="alert">{confirmError}</p>}
            <button type="button" className="btn btn-danger" onClick={() => void confirm()}>
              {confirmTexts.confirm}
            </button>
            <button type="button" className="btn btn-secondary" onClick={() => setSelection(null)}>
              {confirmTexts.keep}
            </button>
          </div>
        )}
      </section>
    </div>
  );
}
