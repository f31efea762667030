// A list whose rows the user reorders by a handle: with the mouse, a long press on touch, or the
// keyboard (Space lifts, arrows move, Space drops).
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
import type { CSSProperties, HTMLAttributes, ReactNode } from 'react';
import { useDragTexts } from './kitTexts';

export interface SortableListProps {
  /** The rows' ids in their order. */
  readonly ids: readonly string[];
  /** A row dropped at another row's place, as indexes into `ids`. */
  readonly onMove: (from: number, to: number) => void;
  readonly children: ReactNode;
}

export function SortableList({ ids, onMove, children }: SortableListProps) {
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    useSensor(TouchSensor, { activationConstraint: { delay: 250, tolerance: 8 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const dragTexts = useDragTexts();
  const onDragEnd = (event: DragEndEvent) => {
    const from = ids.indexOf(String(event.active.id));
    const to = event.over ? ids.indexOf(String(event.over.id)) : -1;
    if (from < 0 || to < 0 || from === to) return;
    onMove(from, to);
  };
  return (
    <DndContext
      sensors={sensors}
      collisionDetection={closestCenter}
      // Targets are measured while a drag runs, rows that a virtualised list draws meanwhile as
      // they come; measured at every change outside a drag, each row drawn laid the page out again.
      onDragEnd={onDragEnd}
      accessibility={dragTexts}
    >
      <SortableContext items={[...ids]} strategy={verticalListSortingStrategy}>
        {children}
      </SortableContext>
    </DndContext>
  );
}

/** What a row of a `SortableList` gives its elements: its root `setRow` and `style`, its handle the rest. */
export interface SortableRow {
  readonly setRow: (element: HTMLElement | null) => void;
  readonly style: CSSProperties;
  readonly setHandle: (element: HTMLElement | null) => void;
  readonly handleProps: HTMLAttributes<HTMLElement>;
  readonly isDragging: boolean;
}

export function useSortableRow(id: string): SortableRow {
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({ id });
  return {
    setRow: setNodeRef,
    style: { transform: CSS.Translate.toString(transform), transition },
    setHandle: setActivatorNodeRef,
    handleProps: { ...attributes, ...listeners },
    isDragging,
  };
}
