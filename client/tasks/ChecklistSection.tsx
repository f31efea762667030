// A task's checklist in the editor; on the new-task page a draft list that the form's save writes.
import {
  closestCenter,
  DndContext,
  KeyboardSensor,
  PointerSensor,
  TouchSensor,
  useSensor,
  useSensors,
  type DragEndEvent,
} from '@dnd-kit/core';
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { useCallback, useRef, useState, type KeyboardEvent } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { MAX_TEXT_LENGTH } from '../changelog/limits';
import { useTranslator } from '../i18n/translator';
import { Button, CloseIcon, PlusIcon, isCommitEnter } from '../ui';
import { useUndo } from '../ui/undoContext';
import {
  createChecklistItem,
  deleteChecklistItem,
  draftAsItem,
  editChecklistItemText,
  listChecklistItems,
  moveChecklistItem,
  restoreChecklistItem,
  toggleChecklistItem,
  type ChecklistItem,
  type DraftStep,
} from './checklistRepository';
import { LoadErrorView } from './loadState';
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
  item: ChecklistItem;
  onToggle: (done: boolean) => Promise<boolean>;
  onEditText: (text: string) => void;
  onRemove: () => void;
  toggleDisabled: boolean;
}

function moved<T>(list: readonly T[], from: number, to: number): T[] {
  const next = [...list];
  const [item] = next.splice(from, 1);
  if (item !== undefined) next.splice(to, 0, item);
  return next;
}

/** The text of a step: pressing it edits it in place. */
function StepText({ text, done, onCommit }: { text: string; done: boolean; onCommit: (text: string) => void }) {
  const { t } = useTranslator();
  const [editing, setEditing] = useState<string | null>(null);
  const finish = (keep: boolean) => {
    if (editing === null) return;
    const next = editing.trim();
    setEditing(null);
    if (keep && next !== '' && next !== text) onCommit(next);
  };
  if (editing === null) {
    return (
      <button
        type="button"
        className={`checklist-text${done ? ' is-done' : ''}`}
        dir="auto"
        aria-label={`${t('checklist.item.edit')}: ${text}`}
        onClick={() => setEditing(text)}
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
      onChange={(event) => setEditing(event.target.value)}
      onKeyDown={onKeyDown}
      onBlur={() => finish(true)}
    />
  );
}

export function ChecklistRow({ item, onToggle, onEditText, onRemove, toggleDisabled }: ChecklistRowProps) {
  const { t, tFormat } = useTranslator();
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({
    id: item.id,
  });
  const [shownDone, setShownDone] = useState<boolean | null>(null);
  const done = shownDone ?? item.done;
  const toggle = async (next: boolean) => {
    setShownDone(next);
    await onToggle(next);
    // Success or not, the reloaded row says what is stored.
    setShownDone(null);
  };
  return (
    <li
      ref={setNodeRef}
      className={`checklist-row${isDragging ? ' is-dragging' : ''}`}
      style={{ transform: CSS.Translate.toString(transform), transition }}
    >
      <button
        type="button"
        ref={setActivatorNodeRef}
        className="checklist-handle"
        title={t('checklist.item.dragHandle')}
        {...attributes}
        {...listeners}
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
  const undo = useUndo();
  const { adapter, taskId, draft } = props;
  const live = draft === undefined && adapter !== undefined && taskId !== undefined ? { adapter, taskId } : null;
  const load = useCallback(
    () => (adapter && taskId ? listChecklistItems(adapter, taskId) : Promise.resolve([])),
    [adapter, taskId],
  );
  const list = useSectionList<ChecklistItem>(live ? load : null, props.reloadToken, props.onWrote);
  const [text, setText] = useState('');
  const adding = useRef(false);
  const [addingShown, setAddingShown] = useState(false);
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(TouchSensor, { activationConstraint: { delay: 250, tolerance: 8 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );

  const items: readonly ChecklistItem[] = draft ? draft.items.map(draftAsItem) : (list.items ?? []);

  const add = async () => {
    const next = text.trim();
    if (next === '' || adding.current) return;
    if (draft) {
      draft.onChange([...draft.items, { id: newUuidV7(), text: next }]);
      setText('');
      return;
    }
    if (!live) return;
    adding.current = true;
    setAddingShown(true);
    const ok = await list.write(() => createChecklistItem(live.adapter, live.taskId, next));
    if (ok) setText('');
    adding.current = false;
    setAddingShown(false);
  };

  const reorder = (event: DragEndEvent) => {
    const from = items.findIndex((item) => item.id === String(event.active.id));
    const to = event.over ? items.findIndex((item) => item.id === String(event.over?.id)) : -1;
    if (from < 0 || to < 0 || from === to) return;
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
    if (!live) return;
    if (await list.write(() => deleteChecklistItem(live.adapter, item))) {
      undo(t('undo.checklistItemDeleted'), () => restoreChecklistItem(live.adapter, item));
    }
  };

  const doneCount = items.filter((item) => item.done).length;
  const onAddKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (isCommitEnter(event)) {
      event.preventDefault();
      void add();
    }
  };

  return (
    <section className="task-section checklist-section" aria-label={t('checklist.header')}>
      <header className="task-section-head">
        <h3>{t('checklist.header')}</h3>
        {live && items.length > 0 ? (
          <span className="task-section-count">
            {formatCount(doneCount)}/{formatCount(items.length)}
          </span>
        ) : null}
      </header>
      {live && list.items === null && list.loadFailed ? (
        <LoadErrorView onReload={list.retry} messageKey="checklist.error.heading" actionKey="states.error.retry" />
      ) : (
        <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={reorder}>
          <SortableContext items={items.map((item) => item.id)} strategy={verticalListSortingStrategy}>
            <ul className="checklist-list">
              {items.map((item, index) => (
                <ChecklistRow
                  key={item.id}
                  item={item}
                  toggleDisabled={draft !== undefined}
                  onToggle={(done) =>
                    live ? list.write(() => toggleChecklistItem(live.adapter, item, done)) : Promise.resolve(false)
                  }
                  onEditText={(next) => editText(index, next)}
                  onRemove={() => void remove(index)}
                />
              ))}
            </ul>
          </SortableContext>
        </DndContext>
      )}
      <div className="checklist-add">
        <input
          className="ui-input"
          dir="auto"
          value={text}
          maxLength={MAX_TEXT_LENGTH}
          placeholder={t('checklist.add.placeholder')}
          aria-label={t('checklist.add.ariaLabel')}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={onAddKey}
        />
        <Button
          variant="secondary"
          isDisabled={addingShown}
          aria-label={t('checklist.add.ariaLabel')}
          onPress={() => void add()}
        >
          <PlusIcon />
        </Button>
      </div>
      {list.writeFailed ? (
        <p role="alert" className="task-section-error">
          {t('board.saveFailed')}
        </p>
      ) : null}
    </section>
  );
}
