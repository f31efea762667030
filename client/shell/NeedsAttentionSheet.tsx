// The sheet of changes sync could not complete, where the user settles each:
// retry or discard what the server refused, discard what this device will not
// send, dismiss what it could not apply from other devices.
import { useRef, type ReactNode } from 'react';
import { hasTextKey } from '../i18n/textLookup';
import { useTranslator, type TextKey } from '../i18n/translator';
import { fieldLabelKey, formatAttentionReason } from '../sync/attentionReason';
import { isTaskCreateOp } from '../sync/needsAttention';
import { useNeedsAttentionSheet, type NeedsAttentionSheetProps, type Selection } from './useNeedsAttentionSheet';

export type { NeedsAttentionSheetProps } from './useNeedsAttentionSheet';

/** A reminder problem of this device; the sheet shows the first two, the reminder screens the third. */
export type DeviceAttentionKind = 'exactAlarms' | 'notifications' | 'desktopNotifications';

const DEVICE_ROW_TEXTS: Readonly<Record<DeviceAttentionKind, { title: TextKey; line?: TextKey }>> = {
  exactAlarms: { title: 'reminder.attention.late' },
  notifications: { title: 'reminder.attention.off' },
  desktopNotifications: { title: 'reminder.desktop.attention', line: 'reminder.desktop.attentionLine' },
};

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

type Sheet = ReturnType<typeof useNeedsAttentionSheet>;

function useReasonLines() {
  const { t, tFormat } = useTranslator();
  const reasonTexts = {
    isKey: hasTextKey,
    t: (key: string) => t(key as never),
    tFormat: (key: string, params: Readonly<Record<string, string>>) => tFormat(key as never, params),
  };
  const fieldLine = (entityType: string | null, field: string | null): string[] =>
    field === null
      ? []
      : [tFormat('needsAttentionList.incoming.field', { FIELD: t(fieldLabelKey(entityType, field) as never) })];
  return { reasonTexts, fieldLine };
}

/** Every row of the sheet: this device's reminder problems, then what went out, came in and was held back. */
function AttentionRows({ sheet, props }: { sheet: Sheet; props: NeedsAttentionSheetProps }) {
  const { t } = useTranslator();
  const { reasonTexts, fieldLine } = useReasonLines();
  const { lists, health, errors } = sheet;
  if (lists === null) return null;
  return (
    <div className="attention-rows">
      {sheet.total === 0 && <p className="attention-empty">{t('needsAttentionList.empty')}</p>}
      {health?.exactAlarms === 'denied' && <DeviceAttentionRow kind="exactAlarms" onFix={props.onFixExactAlarms} />}
      {health?.notifications === 'denied' && <DeviceAttentionRow kind="notifications" onFix={props.onFixNotifications} />}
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
          <button type="button" className="btn btn-secondary" onClick={() => void sheet.retry(entry)}>
            {t('needsAttentionList.action.retry')}
          </button>
          <button
            type="button"
            className="btn btn-secondary"
            onClick={() => sheet.setSelection({ kind: 'outgoing', entry })}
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
          <button type="button" className="btn btn-secondary" onClick={() => void sheet.dismiss(entry)}>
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
            onClick={() => sheet.setSelection({ kind: 'held-back', entry })}
          >
            {t('needsAttentionList.action.discard')}
          </button>
        </Row>
      ))}
    </div>
  );
}

/** The question before a discard: a task made here and never sent says it is gone for good. */
function ConfirmDiscard({ sheet, selection }: { sheet: Sheet; selection: Selection }) {
  const { t } = useTranslator();
  const texts =
    selection.kind === 'outgoing' && isTaskCreateOp(selection.entry)
      ? {
          message: t('needsAttentionList.discardNewTask.message'),
          confirm: t('needsAttentionList.discardNewTask.confirm'),
          keep: t('needsAttentionList.discardNewTask.keep'),
        }
      : {
          message: t(
            selection.kind === 'held-back'
              ? 'needsAttentionList.discardHeldBack.message'
              : 'needsAttentionList.discardConfirm.message',
          ),
          confirm: t('needsAttentionList.discardConfirm.confirm'),
          keep: t('needsAttentionList.discardConfirm.keep'),
        };
  return (
    <div role="dialog" aria-label={texts.message} className="attention-confirm">
      <p>{texts.message}</p>
      {sheet.confirmError !== null && <p role="alert">{sheet.confirmError}</p>}
      <button type="button" className="btn btn-danger" onClick={() => void sheet.confirm()}>
        {texts.confirm}
      </button>
      <button type="button" className="btn btn-secondary" onClick={sheet.cancelDiscard}>
        {texts.keep}
      </button>
    </div>
  );
}

export function NeedsAttentionSheet(props: NeedsAttentionSheetProps) {
  const { t } = useTranslator();
  const dialog = useRef<HTMLElement>(null);
  const sheet = useNeedsAttentionSheet(props, dialog);
  if (!props.open) return null;
  return (
    <div className="attention-layer" onKeyDown={sheet.keyDown}>
      <button type="button" className="attention-backdrop" aria-label={t('app.cancel')} onClick={props.onClose} />
      <section
        ref={dialog}
        role="dialog"
        aria-label={t('needsAttentionList.heading')}
        tabIndex={-1}
        className="attention-sheet"
      >
        <div className="attention-grab" aria-hidden="true" />
        <h2 className="attention-heading">{t('needsAttentionList.heading')}</h2>
        {sheet.lists !== null && props.onSignIn && (
          <Row className="attention-signin" title={t('syncIndicator.signIn.desktop')} lines={[]} error={null}>
            <button type="button" className="btn btn-primary" onClick={props.onSignIn}>
              {t('syncIndicator.signIn.phone')}
            </button>
          </Row>
        )}
        <AttentionRows sheet={sheet} props={props} />
        {sheet.selection && <ConfirmDiscard sheet={sheet} selection={sheet.selection} />}
      </section>
    </div>
  );
}
