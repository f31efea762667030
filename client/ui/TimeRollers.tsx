// The rollers picker of a time box: a wheel of hours and a wheel of minutes, turned by
// keys, the mouse wheel, a drag or a press on a shown value, then set with Enter or
// the check button. Escape or a press outside leaves the time as it was.
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type WheelEvent } from 'react';
import { Button, Dialog, DialogTrigger, Popover } from 'react-aria-components';
import { CheckIcon, ClockIcon } from './icons';
import { useKitTexts } from './kitTexts';
import {
  dragSteps,
  rollerColumnForKey,
  rollerSpans,
  rollerText,
  rollerValueForKey,
  turnRoller,
  type RollerColumn,
  type TimeOfDay,
} from './rollers';

// The height of one shown value; the stylesheet's `.ui-roller-item` matches it.
const kRowPx = 32;
// The values shown around the chosen one, top to bottom: larger ones above.
const kShownOffsets = [2, 1, 0, -1, -2] as const;

interface RollerProps {
  readonly column: RollerColumn;
  readonly value: number;
  readonly label: string;
  /** Keys and the wheel may come faster than renders: each turn is an update of the latest value. */
  readonly onChange: (update: (value: number) => number) => void;
  readonly onMove: (column: RollerColumn) => void;
  readonly rollerRef: (element: HTMLDivElement | null) => void;
}

function Roller({ column, value, label, onChange, onMove, rollerRef }: RollerProps) {
  // A drag keeps the value it started from; one that moved is not a press on a value.
  const drag = useRef<{ y: number; from: number; moved: boolean } | null>(null);

  const onKeyDown = (event: KeyboardEvent) => {
    if (rollerValueForKey(column, value, event.key) !== null) {
      event.preventDefault();
      onChange((latest) => rollerValueForKey(column, latest, event.key) ?? latest);
      return;
    }
    const to = rollerColumnForKey(column, event.key);
    if (to !== null) {
      event.preventDefault();
      onMove(to);
    }
  };
  const onWheel = (event: WheelEvent) => {
    if (event.deltaY !== 0) onChange((latest) => turnRoller(column, latest, event.deltaY < 0 ? 1 : -1));
  };
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    drag.current = { y: event.clientY, from: value, moved: false };
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const onPointerMove = (event: PointerEvent) => {
    const start = drag.current;
    if (start === null) return;
    const steps = dragSteps(event.clientY - start.y, kRowPx);
    if (steps === 0) return;
    start.moved = true;
    onChange(() => turnRoller(column, start.from, steps));
  };
  const onPointerUp = (event: PointerEvent) => {
    const start = drag.current;
    drag.current = null;
    if (start === null || start.moved) return;
    // A press: the shown value under the pointer becomes the chosen one.
    const offset = (event.target as HTMLElement).closest<HTMLElement>('[data-offset]')?.dataset.offset;
    if (offset !== undefined && offset !== '0') onChange(() => turnRoller(column, value, Number(offset)));
  };

  return (
    <div
      ref={rollerRef}
      role="spinbutton"
      tabIndex={0}
      aria-label={label}
      aria-valuenow={value}
      aria-valuemin={0}
      aria-valuemax={rollerSpans[column].count - 1}
      aria-valuetext={rollerText(value)}
      className="ui-roller"
      data-column={column}
      onKeyDown={onKeyDown}
      onWheel={onWheel}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={() => (drag.current = null)}
    >
      {kShownOffsets.map((offset) => (
        <div
          key={offset}
          aria-hidden="true"
          data-offset={offset}
          className={offset === 0 ? 'ui-roller-item ui-roller-item--chosen' : 'ui-roller-item'}
        >
          {rollerText(turnRoller(column, value, offset))}
        </div>
      ))}
    </div>
  );
}

export interface TimeRollersProps {
  readonly value: TimeOfDay;
  readonly onSet: (time: TimeOfDay) => void;
}

/** The two wheels and their set button; Enter sets the time too. */
export function TimeRollers({ value, onSet }: TimeRollersProps) {
  const texts = useKitTexts();
  const [draft, setDraft] = useState(value);
  const rollers = useRef<Partial<Record<RollerColumn, HTMLDivElement | null>>>({});
  // The hours take the focus before the dialog around them would take it itself.
  useEffect(() => rollers.current.hour?.focus(), []);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    onSet(draft);
  };
  const wheel = (column: RollerColumn, label: string) => (
    <Roller
      column={column}
      value={draft[column]}
      label={label}
      onChange={(update) => setDraft((time) => ({ ...time, [column]: update(time[column]) }))}
      onMove={(to) => rollers.current[to]?.focus()}
      rollerRef={(element) => {
        rollers.current[column] = element;
      }}
    />
  );
  return (
    <div className="ui-rollers" onKeyDown={onKeyDown}>
      <div className="ui-rollers-wheels">
        {wheel('hour', texts.hour)}
        <span className="ui-rollers-colon" aria-hidden="true">
          :
        </span>
        {wheel('minute', texts.minute)}
      </div>
      <button type="button" className="ui-rollers-set" aria-label={texts.setTime} onClick={() => onSet(draft)}>
        <CheckIcon />
      </button>
    </div>
  );
}

/** The button that opens the rollers, and their popover; a set time goes to `onSet`. */
export function RollersPopover({ value, onSet }: { readonly value: TimeOfDay; readonly onSet: (time: TimeOfDay) => void }) {
  const texts = useKitTexts();
  const [open, setOpen] = useState(false);
  return (
    <DialogTrigger isOpen={open} onOpenChange={setOpen}>
      {/* Its own trigger, never the date picker's calendar button around it. */}
      <Button slot={null} className="ui-date-open" aria-label={texts.pickTime}>
        <ClockIcon />
      </Button>
      <Popover className="ui-popover ui-rollers-popover" placement="bottom end">
        <Dialog className="ui-rollers-dialog" aria-label={texts.pickTime}>
          <TimeRollers
            value={value}
            onSet={(time) => {
              setOpen(false);
              onSet(time);
            }}
          />
        </Dialog>
      </Popover>
    </DialogTrigger>
  );
}
