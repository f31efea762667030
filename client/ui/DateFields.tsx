// Date, time and date-and-time boxes. They read and show the day in the kit's calendar (the
// Persian calendar in Persian) and hand back plain values: a day as "YYYY-MM-DD" of the Gregorian
// calendar, a time of day as hours and minutes, a moment as a Date on the device's clock.
import type { MouseEvent, PointerEvent, ReactNode } from 'react';
import {
  CalendarDate,
  CalendarDateTime,
  GregorianCalendar,
  parseDate,
  Time,
  toCalendar,
  type DateValue,
} from '@internationalized/date';
import {
  Button,
  Calendar,
  CalendarCell,
  CalendarGrid,
  DateInput,
  DatePicker,
  DateSegment,
  Dialog,
  Group,
  Heading,
  Label,
  Popover,
  TimeField,
} from 'react-aria-components';
import '../i18n/calendarSpan';
import { ChevronDownIcon, CloseIcon } from './icons';
import { useKitTexts } from './kitTexts';
import type { TimeOfDay } from './rollers';
import { RollersPopover } from './TimeRollers';

const gregorian = new GregorianCalendar();

/** 0 = Sunday … 6 = Saturday. */
export type WeekStart = 0 | 1 | 2 | 3 | 4 | 5 | 6;
const weekStartKeys = ['sun', 'mon', 'tue', 'wed', 'thu', 'fri', 'sat'] as const;

export type { TimeOfDay };

/** How a box picks its time: `rollers` adds the wheels of hours and minutes (Persian). */
export type PickerType = 'calendar' | 'rollers';

// Where the rollers start when the box holds no time yet: this hour, on the hour.
function rollersStart(): TimeOfDay {
  return { hour: new Date().getHours(), minute: 0 };
}

interface FieldFrameProps {
  label: string;
  /** False keeps the label for assistive technology only. */
  showLabel?: boolean;
  /** The clear button's name; the kit's own by default. */
  clearLabel?: string;
  isDisabled?: boolean;
  className?: string;
}

function dayOf(value: DateValue): string {
  return toCalendar(value, gregorian).toString().slice(0, 10);
}

function FieldLabel({ label, showLabel }: { label: string; showLabel?: boolean }) {
  return <Label className={showLabel === false ? 'ui-field-label visually-hidden' : 'ui-field-label'}>{label}</Label>;
}

function ClearButton({ label, onClear, hidden }: { label?: string; onClear: () => void; hidden: boolean }) {
  const texts = useKitTexts();
  // A plain button: the picker's own buttons open its calendar.
  return hidden ? null : (
    <button type="button" className="ui-date-clear" aria-label={label ?? texts.clear} onClick={onClear}>
      <CloseIcon />
    </button>
  );
}

function CalendarPopover({ openLabel, weekStart }: { openLabel?: string; weekStart?: WeekStart }) {
  const texts = useKitTexts();
  return (
    <>
      <Button className="ui-date-open" aria-label={openLabel ?? texts.openCalendar}>
        <ChevronDownIcon />
      </Button>
      <Popover className="ui-popover ui-calendar-popover" placement="bottom start">
        <Dialog className="ui-calendar-dialog">
          <Calendar className="ui-calendar" firstDayOfWeek={weekStart === undefined ? undefined : weekStartKeys[weekStart]}>
            <header className="ui-calendar-head">
              <Button slot="previous" className="ui-calendar-step">
                <span className="mirror-rtl" aria-hidden="true">
                  ‹
                </span>
              </Button>
              <Heading className="ui-calendar-heading" />
              <Button slot="next" className="ui-calendar-step">
                <span className="mirror-rtl" aria-hidden="true">
                  ›
                </span>
              </Button>
            </header>
            <CalendarGrid className="ui-calendar-grid">
              {(date) => <CalendarCell date={date} className="ui-calendar-cell" />}
            </CalendarGrid>
          </Calendar>
        </Dialog>
      </Popover>
    </>
  );
}

function Segments() {
  return (
    <DateInput className="ui-date-input">
      {(segment) => <DateSegment segment={segment} className="ui-date-segment" />}
    </DateInput>
  );
}

// The segments, and over them the value as the screen spells it (or the placeholder) while the
// box is not being typed in. A press reaches the segment underneath, which then shows.
function ShownSegments({ shown, isEmpty }: { shown?: string; isEmpty: boolean }) {
  if (shown === undefined) return <Segments />;
  return (
    <div className="ui-date-field has-shown">
      <Segments />
      <span className={isEmpty ? 'ui-date-shown is-empty' : 'ui-date-shown'} aria-hidden="true">
        {shown}
      </span>
    </div>
  );
}

// The label, segments, clear button and calendar of a date picker.
function PickerFrame(
  props: FieldFrameProps & {
    hasValue: boolean;
    onClear: () => void;
    openLabel?: string;
    weekStart?: WeekStart;
    timePicker?: ReactNode;
    /** The value in the screen's own pattern, or the placeholder; the segments when not given. */
    shown?: string;
  },
) {
  return (
    <>
      <FieldLabel label={props.label} showLabel={props.showLabel} />
      <Group className="ui-date-group">
        <ShownSegments shown={props.shown} isEmpty={!props.hasValue} />
        <ClearButton
          label={props.clearLabel}
          hidden={!props.hasValue || props.isDisabled === true}
          onClear={props.onClear}
        />
        {props.timePicker}
        <CalendarPopover openLabel={props.openLabel} weekStart={props.weekStart} />
      </Group>
    </>
  );
}

export interface DateBoxProps extends FieldFrameProps {
  /** A day, "YYYY-MM-DD", or null. */
  value: string | null;
  onChange: (day: string | null) => void;
  /** The accessible name of the button that opens the calendar. */
  openLabel?: string;
  /** The earliest day that can be chosen. */
  minDay?: string;
  weekStart?: WeekStart;
  /** Spells a day in the screen's pattern; without it the box shows the locale's segments. */
  format?: (day: string) => string;
  /** Shown while the box is empty (with `format`). */
  placeholder?: string;
  children?: ReactNode;
}

function shownText<T>(value: T | null, format: ((value: T) => string) | undefined, placeholder: string | undefined) {
  if (format === undefined) return undefined;
  return value === null ? (placeholder ?? '') : format(value);
}

/** A day typed in segments or picked from a calendar, with a clear button. */
export function DateBox(props: DateBoxProps) {
  const value = props.value === null ? null : parseDate(props.value);
  return (
    <DatePicker
      value={value}
      onChange={(next) => {
        const day = next === null ? null : dayOf(next);
        if (day !== props.value) props.onChange(day);
      }}
      minValue={props.minDay === undefined ? undefined : parseDate(props.minDay)}
      isDisabled={props.isDisabled}
      granularity="day"
      className={['ui-date-box', props.className].filter(Boolean).join(' ')}
    >
      <PickerFrame
        {...props}
        hasValue={props.value !== null}
        onClear={() => props.onChange(null)}
        shown={shownText(props.value, props.format, props.placeholder)}
      />
    </DatePicker>
  );
}

export interface TimeBoxProps extends FieldFrameProps {
  value: TimeOfDay | null;
  onChange: (time: TimeOfDay | null) => void;
  pickerType?: PickerType;
  /** Shown over the empty segments while the box is not being typed in. */
  placeholder?: string;
}

// Puts the caret in the hour of an empty box wherever the press lands on it: a press beside the
// segments would pick the last one (the minutes), and typed digits would fill them from there.
function focusHourOfEmpty(event: PointerEvent<HTMLElement> | MouseEvent<HTMLElement>) {
  if (event.button !== 0) return;
  const hour = event.currentTarget.querySelector<HTMLElement>('[data-type="hour"]');
  if (hour === null) return;
  event.preventDefault();
  event.stopPropagation();
  hour.focus();
}

/**
 * A 24-hour time of day, HH:mm, with a clear button. A box with only some of its segments typed
 * has no time yet: it stays as typed, marked, rather than showing its placeholder as if empty.
 */
export function TimeBox(props: TimeBoxProps) {
  const value = props.value === null ? null : new Time(props.value.hour, props.value.minute);
  return (
    <TimeField
      value={value}
      onChange={(next) => {
        const time = next === null ? null : { hour: next.hour, minute: next.minute };
        if (time?.hour !== props.value?.hour || time?.minute !== props.value?.minute) props.onChange(time);
      }}
      hourCycle={24}
      shouldForceLeadingZeros
      isDisabled={props.isDisabled}
      className={['ui-time-box', props.className].filter(Boolean).join(' ')}
    >
      {({ state }) => {
        const typed = state.segments.some((segment) => segment.isEditable && !segment.isPlaceholder);
        const empty = props.value === null && !typed;
        const incomplete = props.value === null && typed;
        const placeholder = empty && props.placeholder !== undefined;
        const onEmptyPress = empty && props.isDisabled !== true ? focusHourOfEmpty : undefined;
        return (
          <>
            <FieldLabel label={props.label} showLabel={props.showLabel} />
            <div className={incomplete ? 'ui-date-group is-incomplete' : 'ui-date-group'}>
              {/* The segments stay mounted as the value fills, so typing keeps its place. */}
              <div
                className={placeholder ? 'ui-date-field has-shown' : 'ui-date-field'}
                onPointerDownCapture={onEmptyPress}
                onMouseDownCapture={onEmptyPress}
              >
                <Segments />
                {placeholder ? (
                  <span className="ui-date-shown is-empty" aria-hidden="true">
                    {props.placeholder}
                  </span>
                ) : null}
              </div>
              <ClearButton
                label={props.clearLabel}
                hidden={(props.value === null && !incomplete) || props.isDisabled === true}
                onClear={() => {
                  if (props.value !== null) props.onChange(null);
                  // A half-typed time is only in the segments.
                  else state.setValue(null);
                }}
              />
              {props.pickerType === 'rollers' && props.isDisabled !== true ? (
                <RollersPopover
                  value={props.value ?? rollersStart()}
                  onSet={(time) => {
                    if (time.hour !== props.value?.hour || time.minute !== props.value.minute) props.onChange(time);
                  }}
                />
              ) : null}
            </div>
          </>
        );
      }}
    </TimeField>
  );
}

export interface DateTimeBoxProps extends FieldFrameProps {
  /** A moment on the device's clock, to the minute, or null. */
  value: Date | null;
  onChange: (moment: Date | null) => void;
  openLabel?: string;
  weekStart?: WeekStart;
  pickerType?: PickerType;
  /** Spells a moment in the screen's pattern; without it the box shows the locale's segments. */
  format?: (moment: Date) => string;
  placeholder?: string;
}

function toCalendarDateTime(moment: Date): CalendarDateTime {
  return new CalendarDateTime(
    moment.getFullYear(),
    moment.getMonth() + 1,
    moment.getDate(),
    moment.getHours(),
    moment.getMinutes(),
  );
}

/** A day and a 24-hour time together, typed in segments or with the day picked from a calendar. */
export function DateTimeBox(props: DateTimeBoxProps) {
  const value = props.value === null ? null : toCalendarDateTime(props.value);
  return (
    <DatePicker
      value={value}
      placeholderValue={value ?? toCalendarDateTime(new Date())}
      onChange={(next) => {
        if (next === null) {
          if (props.value !== null) props.onChange(null);
          return;
        }
        const g = toCalendar(next, gregorian) as CalendarDateTime | CalendarDate;
        const hour = 'hour' in g ? g.hour : 0;
        const minute = 'minute' in g ? g.minute : 0;
        const moment = new Date(g.year, g.month - 1, g.day, hour, minute, 0, 0);
        if (props.value === null || moment.getTime() !== props.value.getTime()) props.onChange(moment);
      }}
      granularity="minute"
      hourCycle={24}
      shouldForceLeadingZeros
      isDisabled={props.isDisabled}
      className={['ui-date-box', props.className].filter(Boolean).join(' ')}
    >
      <PickerFrame
        {...props}
        hasValue={props.value !== null}
        onClear={() => props.onChange(null)}
        shown={shownText(props.value, props.format, props.placeholder)}
        timePicker={
          props.pickerType === 'rollers' && props.isDisabled !== true ? (
            <RollersPopover
              value={
                props.value === null ? rollersStart() : { hour: props.value.getHours(), minute: props.value.getMinutes() }
              }
              onSet={(time) => {
                // The day stays; without one the time is taken for today.
                const day = props.value ?? new Date();
                const moment = new Date(day.getFullYear(), day.getMonth(), day.getDate(), time.hour, time.minute, 0, 0);
                if (props.value === null || moment.getTime() !== props.value.getTime()) props.onChange(moment);
              }}
            />
          ) : null
        }
      />
    </DatePicker>
  );
}
