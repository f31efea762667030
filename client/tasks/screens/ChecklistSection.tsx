// A task's checklist in the editor; on the new-task page a draft list that the form's save writes.
import { useCallback, useRef, useState, type KeyboardEvent, type RefCallback } from 'react';
import type { DatabaseAdapter } from '../../data/adapter';
import { newUuidV7 } from '../../data/uuid';
import { MAX_TEXT_LENGTH } from '../../changelog/limits';
import { useTranslator } from '../../i18n/translator';
import { CloseIcon, PlusIcon, SortableList, useSortableRow, VirtualList, type VirtualRowProps } from '../../ui';
import {
  createChecklistItem,
  deleteChecklistItem,
  draftAsItem,
  editChecklistItemText,
  listChecklistSteps,
  moveChecklistItem,
  restoreChecklistItem,
  toggleChecklistItem,
  type ChecklistStep,
  type DraftStep,
} from '../model/checklistRepository';
import { checklistReadAhead, releaseChecklistReadAhead } from '../model/checklistReadAhead';
import { SectionAddBox } from './SectionAddBox';
import { TaskSection } from './TaskSection';
import { useInPlaceEdit } from './useInPlaceEdit';
import { useSectionList } from './useSectionList';

export interface ChecklistSectionProps {
  adapter?: DatabaseAdapter;
  taskId?: string;
  reloadToken?: number;
  onWrote?: () => void;
  /** The new-task page: steps kept by the form, never read from or written to the database here. */
  draft?: { readonly items: readonly DraftStep[]; readonly onChange: (items: DraftStep[]) => void };
}

export interface ChecklistRowProps {
  item: ChecklistStep;
  onToggle: (done: boolean) => Promise<boolean>;
  onEditText: (text: string) => void;
  onRemove: () => void;
  toggleDisabled: boolean;
  /** Where a long list places the row, and how it measures it. */
  virtualRow?: VirtualRowProps;
}

// Up to this many steps every row is drawn; a longer checklist draws the rows in view.
const kDrawAllUpTo = 60;
const kRowEstimate = 48;

function moved<T>(list: readonly T[], from: number, to: number): T[] {
  const next = [...list];
  const [item] = next.splice(from, 1);
  if (item !== undefined) next.splice(to, 0, item);
  return next;
}

/** The text of a step: pressing it edits it in place. */
function StepText({ text, done, onCommit }: { text: string; done: boolean; onCommit: (text: string) => void }) {
  const { t } = useTranslator();
  const { editing, start, change, finish } = useInPlaceEdit(text, onCommit);
  if (editing === null) {
    return (
      <button
        type="button"
        className={`checklist-text${done ? ' is-done' : ''}`}
        dir="auto"
        aria-label={`${t('checklist.item.edit')}: ${text}`}
        onClick={start}
      >
        {text}
      </button>
    );
  }
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.nativeEvent.isComposing) return;
    if (event.key === 'Enter') finish(true);
    else if (event.key === 'Escape') {
      // The edit closes; the dialog around it stays open.
      event.stopPropagation();
      finish(false);
    }
  };
  return (
    <input
      className="checklist-edit"
      dir="auto"
      aria-label={t('checklist.item.edit')}
      maxLength={MAX_TEXT_LENGTH}
      value={editing}
      // The box replaces the text the user just pressed.
      autoFocus
      onChange={(event) => change(event.target.value)}
      onKeyDown={onKeyDown}
      onBlur={() => finish(true)}
    />
  );
}

export function ChecklistRow({ item, onToggle, onEditText, onRemove, toggleDisabled, virtualRow }: ChecklistRowProps) {
  const { t, tFormat } = useTranslator();
  const { setRow, style, setHandle, handleProps, isDragging } = useSortableRow(item.id);
  const [shownDone, setShownDone] = useState<boolean | null>(null);
  const done = shownDone ?? item.done;
  const toggle = async (next: boolean) => {
    setShownDone(next);
    await onToggle(next);
    // Success or not, the reloaded row says what is stored.
    setShownDone(null);
  };
  const measure = virtualRow?.ref;
  const ref = useCallback<RefCallback<HTMLLIElement>>(
    (element) => {
      setRow(element);
      measure?.(element);
    },
    [setRow, measure],
  );
  return (
    <li
      {...virtualRow}
      ref={ref}
      className={`checklist-row${isDragging ? ' is-dragging' : ''}`}
      style={{ ...virtualRow?.style, ...style }}
    >
      <button
        type="button"
        ref={setHandle}
        className="checklist-handle"
        title={t('checklist.item.dragHandle')}
        {...handleProps}
        aria-label={`${t('checklist.item.dragHandle')}: ${item.text}`}
      >
        <span aria-hidden="true">⠿</span>
      </button>
      <label className="checklist-check">
        <input
          type="checkbox"
          checked={done}
          disabled={toggleDisabled}
          aria-label={tFormat('checklist.item.doneAriaLabel', { text: item.text })}
          onChange={(event) => void toggle(event.target.checked)}
        />
      </label>
      <StepText text={item.text} done={done} onCommit={onEditText} />
      <button type="button" className="checklist-remove" aria-label={t('checklist.item.remove')} onClick={onRemove}>
        <CloseIcon />
      </button>
    </li>
  );
}

export function ChecklistSection(props: ChecklistSectionProps) {
  const { t, formatCount } = useTranslator();
  const { adapter, taskId, draft } = props;
  const live = draft === undefined && adapter !== undefined && taskId !== undefined ? { adapter, taskId } : null;
  // The read the editor's opening started, taken by the first load (and drawn at once when it arrived).
  const [ahead] = useState(() => (live ? checklistReadAhead(live.adapter, live.taskId, props.reloadToken) : null));
  const aheadTaken = useRef(false);
  const load = useCallback(() => {
    if (ahead !== null && !aheadTaken.current) {
      aheadTaken.current = true;
      releaseChecklistReadAhead(ahead);
      return ahead.answer;
    }
    return adapter && taskId ? listChecklistSteps(adapter, taskId) : Promise.resolve([]);
  }, [adapter, taskId, ahead]);
  const list = useSectionList<ChecklistStep>(live ? load : null, props.reloadToken, props.onWrote, ahead?.arrived() ?? null);

  const items: readonly ChecklistStep[] = draft ? draft.items.map(draftAsItem) : (list.items ?? []);

  const add = (next: string) => {
    if (draft) {
      draft.onChange([...draft.items, { id: newUuidV7(), text: next }]);
      return true;
    }
    return live ? list.write(() => createChecklistItem(live.adapter, live.taskId, next)) : false;
  };

  const reorder = (from: number, to: number) => {
    if (draft) {
      draft.onChange(moved(draft.items, from, to));
      return;
    }
    const item = items[from];
    if (!live || !item) return;
    list.setItems(moved(items, from, to));
    void list.write(() => moveChecklistItem(live.adapter, item, to));
  };

  const editText = (index: number, next: string) => {
    const item = items[index];
    if (!item) return;
    if (draft) {
      draft.onChange(draft.items.map((step) => (step.id === item.id ? { ...step, text: next } : step)));
      return;
    }
    if (live) void list.write(() => editChecklistItemText(live.adapter, item, next));
  };

  const remove = async (index: number) => {
    const item = items[index];
    if (!item) return;
    if (draft) {
      draft.onChange(draft.items.filter((step) => step.id !== item.id));
      return;
    }
    if (live) {
      await list.remove(
        () => deleteChecklistItem(live.adapter, item),
        t('undo.checklistItemDeleted'),
        () => restoreChecklistItem(live.adapter, item),
      );
    }
  };

  const doneCount = items.filter((item) => item.done).length;
  const long = items.length > kDrawAllUpTo;
  const row = (item: ChecklistStep, index: number, virtualRow?: VirtualRowProps) => (
    <ChecklistRow
      key={item.id}
      item={item}
      virtualRow={virtualRow}
      toggleDisabled={draft !== undefined}
      onToggle={(done) => (live ? list.write(() => toggleChecklistItem(live.adapter, item, done)) : Promise.resolve(false))}
      onEditText={(next) => editText(index, next)}
      onRemove={() => void remove(index)}
    />
  );

  return (
    <TaskSection
      className="checklist-section"
      heading={t('checklist.header')}
      count={live && items.length > 0 ? `${formatCount(doneCount)}/${formatCount(items.length)}` : undefined}
      loadError={
        live && list.items === null && list.loadFailed
          ? { messageKey: 'checklist.error.heading', onReload: list.retry }
          : null
      }
      saveFailed={list.writeFailed}
      addBox={
        <SectionAddBox
          className="checklist-add"
          placeholder={t('checklist.add.placeholder')}
          ariaLabel={t('checklist.add.ariaLabel')}
          buttonAriaLabel={t('checklist.add.ariaLabel')}
          buttonContent={<PlusIcon />}
          onSend={add}
        />
      }
    >
      <SortableList ids={items.map((item) => item.id)} onMove={reorder}>
        {long ? (
          <VirtualList
            className="checklist-list"
            items={items}
            keyOf={(item) => item.id}
            estimateSize={kRowEstimate}
            renderRow={(item, index, rowProps) => row(item, index, rowProps)}
          />
        ) : (
          <ul className="checklist-list">{items.map((item, index) => row(item, index))}</ul>
        )}
      </SortableList>
    </TaskSection>
  );
}
