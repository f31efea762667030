// @vitest-environment jsdom
// The task's reminder: the timed choices need a start time, the arrow keys walk the choices in
// the reading direction and stop at a disabled one, and a picked time must lie ahead.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ScreenFrame } from '../../test-support/renderScreen';
import '../../test-support/jsdomGaps';
import { ReminderField } from './ReminderField';
import type { ReminderChoice } from '../model/taskFormModel';

afterEach(cleanup);

const now = new Date(2026, 4, 6, 12, 0);

function renderField(options: {
  value: ReminderChoice;
  hasStartTime: boolean;
  pickedAt?: Date | null;
  locale?: 'en' | 'fa';
  onSnooze?: () => void;
}) {
  const onChange = vi.fn();
  function Harness() {
    const [value, setValue] = useState(options.value);
    return (
      <ReminderField
        value={value}
        onChange={(next) => {
          onChange(next);
          setValue(next);
        }}
        hasStartTime={options.hasStartTime}
        pickedAt={options.pickedAt ?? null}
        onPickedAt={vi.fn()}
        now={now}
        onSnooze={options.onSnooze}
      />
    );
  }
  render(
    <ScreenFrame locale={options.locale ?? 'en'}>
      <Harness />
    </ScreenFrame>,
  );
  return onChange;
}

const radios = () => within(screen.getByRole('radiogroup')).getAllByRole<HTMLButtonElement>('radio');
const checked = () => radios().find((radio) => radio.getAttribute('aria-checked') === 'true');

describe('the reminder field', () => {
  it('without a start time offers only None and Pick a time, and says why', () => {
    renderField({ value: 'none', hasStartTime: false });
    expect(radios().map((radio) => [radio.textContent, radio.disabled])).toEqual([
      ['None', false],
      ['At start', true],
      ['15 min before', true],
      ['Pick a time', false],
    ]);
    expect(screen.getByText('Set a time to add a reminder')).toBeTruthy();
    // Only the checked choice is in the tab order.
    expect(radios().map((radio) => radio.tabIndex)).toEqual([0, -1, -1, -1]);
  });

  it.each([
    { locale: 'en', hasStartTime: true, from: 'none', key: 'ArrowRight', to: 'at_start' },
    { locale: 'en', hasStartTime: true, from: 'none', key: 'ArrowLeft', to: 'pick_time' },
    { locale: 'en', hasStartTime: true, from: 'pick_time', key: 'ArrowRight', to: 'none' },
    { locale: 'en', hasStartTime: false, from: 'none', key: 'ArrowRight', to: null },
    { locale: 'en', hasStartTime: false, from: 'none', key: 'ArrowLeft', to: 'pick_time' },
    { locale: 'fa', hasStartTime: true, from: 'none', key: 'ArrowLeft', to: 'at_start' },
    { locale: 'fa', hasStartTime: true, from: 'none', key: 'ArrowRight', to: 'pick_time' },
  ] as const)('$locale, start time $hasStartTime: $key from $from chooses $to', ({ locale, hasStartTime, from, key, to }) => {
    const onChange = renderField({ value: from, hasStartTime, locale });
    const before = checked()!;
    before.focus();
    fireEvent.keyDown(before, { key });
    if (to === null) {
      expect(onChange).not.toHaveBeenCalled();
      expect(checked()).toBe(before);
      return;
    }
    expect(onChange).toHaveBeenCalledWith(to);
    expect(document.activeElement).toBe(checked());
    expect(checked()).not.toBe(before);
  });

  it.each([
    { pickedAt: new Date(2026, 4, 6, 11, 59), warns: true },
    { pickedAt: now, warns: true },
    { pickedAt: new Date(2026, 4, 6, 12, 1), warns: false },
    { pickedAt: null, warns: false },
  ])('a picked time of $pickedAt warns: $warns', ({ pickedAt, warns }) => {
    renderField({ value: 'pick_time', hasStartTime: false, pickedAt });
    expect(screen.getByRole('group', { name: 'Pick a time' })).toBeTruthy();
    expect(screen.queryByRole('alert')?.textContent ?? null).toBe(warns ? 'Pick a future time' : null);
  });

  it('picks the time with the rollers in Persian', () => {
    renderField({ value: 'pick_time', hasStartTime: true, pickedAt: new Date(2026, 4, 7, 9, 0), locale: 'fa' });
    expect(screen.getByRole('button', { name: 'انتخاب ساعت' })).toBeTruthy();
  });

  it('offers Snooze only when it is given', () => {
    const onSnooze = vi.fn();
    renderField({ value: 'at_start', hasStartTime: true, onSnooze });
    fireEvent.click(screen.getByRole('button', { name: 'Snooze' }));
    expect(onSnooze).toHaveBeenCalledOnce();
    cleanup();
    renderField({ value: 'at_start', hasStartTime: true });
    expect(screen.queryByRole('button', { name: 'Snooze' })).toBeNull();
  });
});
