// A meeting's action items under its editor: edit, dismiss, make a task, add.
import { useCallback, useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import type { LocalDate } from '../data/localDate';
import { firstDayOfWeek } from '../i18n/locale';
import { useTranslator } from '../i18n/translator';
import { Button, ComboBoxField, DateBox, isCommitEnter } from '../ui';
import { ownerChanged, ownerChoices, ownerFromChoice } from './actionItemOwners';
import {
  addActionItem,
  dismissActionItem,
  editActionItem,
  listActionItems,
  undismissActionItem,
  type ActionItem,
  type ActionItemEdit,
} from './actionItemRepository';
import { reportFailure } from '../data/reportFailure';
import { useLatestRun } from '../data/useLatestLoad';

export interface ActionItemListProps {
  readonly adapter: DatabaseAdapter;
  readonly noteId: string;
  readonly attendees: readonly string[];
  readonly reloadToken: unknown;
  readonly onWrote: () => void;
  readonly onMakeTask: (item: ActionItem) => void;
}

export function ActionItemList(props: ActionItemListProps) {
  const { t, tFormat, formatCount } = useTranslator();
  const [items, setItems] = useState<readonly ActionItem[]>([]);
  const [errors, setErrors] = useState<ReadonlySet<string>>(new Set());
  const { adapter, noteId, onWrote } = props;

  const load = useCallback(() => listActionItems(adapter, noteId), [adapter, noteId]);
  const { rerun: reload } = useLatestRun(load, props.reloadToken, setItems, (error) =>
    reportFailure('failed to load the action items', error),
  );

  const mark = (id: string, failed: boolean) =>
    setErrors((was) => {
      const next = new Set(was);
      if (failed) next.add(id);
      else next.delete(id);
      return next;
    });
  const write = useCallback(
    (id: string, run: () => Promise<void>) => {
      run().then(
        () => {
          mark(id, false);
          onWrote();
          reload();
        },
        (error: unknown) => {
          reportFailure('failed to save the action item', error);
          mark(id, true);
        },
      );
    },
    [onWrote, reload],
  );

  const tasks = items.filter((item) => item.taskId !== null).length;
  return (
    <section className="action-items" aria-label={t('meetings.section.actionItems')}>
      <h3 className="mne-heading">{t('meetings.section.actionItems')}</h3>
      {items.length > 0 && (
        <p className="action-items-count">
          {tFormat('meetings.count.tasks', { tasks: formatCount(tasks), items: formatCount(items.length) })}
        </p>
      )}
      <ul className="action-items-list">
        {items.map((item) => (
          <ActionItemRow
            key={item.id}
            item={item}
            attendees={props.attendees}
            error={errors.has(item.id)}
            onChange={(patch) => write(item.id, () => editActionItem(adapter, item.id, patch))}
            onMakeTask={() => props.onMakeTask(item)}
            onDismiss={() => write(item.id, () => dismissActionItem(adapter, item.id))}
            onUndoDismissal={() => write(item.id, () => undismissActionItem(adapter, item.id))}
          />
        ))}
      </ul>
      <AddActionItem
        attendees={props.attendees}
        onAdd={async (draft) => {
          await addActionItem(adapter, noteId, draft);
          onWrote();
          reload();
        }}
      />
    </section>
  );
}

export interface ActionItemRowProps {
  readonly item: ActionItem;
  readonly attendees: readonly string[];
  readonly error: boolean;
  readonly onChange: (patch: ActionItemEdit) => void;
  readonly onMakeTask: () => void;
  readonly onDismiss: () => void;
  readonly onUndoDismissal: () => void;
}

function OwnerBox(props: {
  readonly attendees: readonly string[];
  readonly owner: string | null;
  readonly onChange: (owner: string | null) => void;
}) {
  const { t } = useTranslator();
  const you = t('meetings.item.you');
  const choices = ownerChoices(you, props.attendees, props.owner).map((name) => ({ id: name, label: name }));
  return (
    <ComboBoxField
      label={t('meetings.item.owner')}
      showLabel={false}
      items={choices}
      value={props.owner ?? you}
      onChange={(value) => props.onChange(ownerFromChoice(value, you))}
      onCreate={(typed) => props.onChange(ownerFromChoice(typed, you))}
      className="action-item-owner"
    />
  );
}

function DueBox(props: { readonly value: LocalDate | null; readonly onChange: (day: LocalDate | null) => void }) {
  const { t, locale } = useTranslator();
  return (
    <DateBox
      label={t('meetings.item.due')}
      showLabel={false}
      value={props.value}
      onChange={props.onChange}
      weekStart={firstDayOfWeek[locale]}
      className="action-item-due"
    />
  );
}

export function ActionItemRow(props: ActionItemRowProps) {
  const { t } = useTranslator();
  const { item } = props;
  const [edit, setEdit] = useState<string | null>(null);
  const errorLine = props.error && (
    <p className="action-item-error" role="alert">
      {t('meetings.item.saveFailed')}
    </p>
  );
  if (item.dismissed) {
    return (
      <li className="action-item action-item-dismissed" data-item-id={item.id}>
        <span dir="auto">{item.text}</span>
        <span className="action-item-state">{t('meetings.item.dismissed')}</span>
        <Button variant="ghost" onPress={props.onUndoDismissal}>
          {t('meetings.item.undoDismissal')}
        </Button>
        {errorLine}
      </li>
    );
  }
  const commit = () => {
    if (edit === null) return;
    const text = edit.trim();
    setEdit(null);
    if (text !== '' && text !== item.text) props.onChange({ text });
  };
  return (
    <li className="action-item" data-item-id={item.id}>
      <input
        className="ui-input action-item-field"
        dir="auto"
        aria-label={t('meetings.add.actionItem')}
        value={edit ?? item.text}
        onChange={(event) => setEdit(event.target.value)}
        onKeyDown={(event) => {
          if (isCommitEnter(event)) commit();
        }}
        onBlur={commit}
      />
      <div className="action-item-controls">
        <OwnerBox
          attendees={props.attendees}
          owner={item.owner}
          onChange={(owner) => {
            if (ownerChanged(owner, item.owner)) props.onChange({ owner });
          }}
        />
        <DueBox
          value={item.dueDate}
          onChange={(dueDate) => {
            if (dueDate !== item.dueDate) props.onChange({ dueDate });
          }}
        />
        {item.taskId === null ? (
          <>
            <Button variant="secondary" onPress={props.onMakeTask}>
              {t('meetings.item.makeTask')}
            </Button>
            <Button variant="ghost" onPress={props.onDismiss}>
              {t('meetings.item.dismiss')}
            </Button>
          </>
        ) : (
          <span className="action-item-state">{t('meetings.item.isTask')}</span>
        )}
      </div>
      {errorLine}
    </li>
  );
}

function AddActionItem(props: {
  readonly attendees: readonly string[];
  readonly onAdd: (draft: { text: string; owner: string | null; dueDate: LocalDate | null }) => Promise<void>;
}) {
  const { t } = useTranslator();
  const [text, setText] = useState('');
  const [owner, setOwner] = useState<string | null>(null);
  const [dueDate, setDueDate] = useState<LocalDate | null>(null);
  const [failed, setFailed] = useState(false);
  const add = () => {
    const trimmed = text.trim();
    if (trimmed === '') return;
    props.onAdd({ text: trimmed, owner, dueDate }).then(
      () => {
        setFailed(false);
        setText('');
        setOwner(null);
        setDueDate(null);
      },
      (error: unknown) => {
        reportFailure('failed to add the action item', error);
        setFailed(true);
      },
    );
  };
  return (
    <div className="action-item-add">
      <input
        className="ui-input action-item-field"
        dir="auto"
        aria-label={t('meetings.add.actionItem')}
        placeholder={t('meetings.add.actionItem')}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (isCommitEnter(event)) add();
        }}
      />
      <div className="action-item-controls">
        <OwnerBox attendees={props.attendees} owner={owner} onChange={setOwner} />
        <DueBox value={dueDate} onChange={setDueDate} />
      </div>
      {failed && (
        <p className="action-item-error" role="alert">
          {t('meetings.item.saveFailed')}
        </p>
      )}
    </div>
  );
}
