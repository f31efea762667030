// @vitest-environment jsdom
// The task's day: the chip of the chosen day is pressed, another day carries the times along,
// "No date" clears them, and the time boxes show only while a day is set.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ScreenFrame } from '../../test-support/renderScreen';
import '../../test-support/jsdomGaps';
import type { WhenValue } from '../model/taskFormModel';
import { WhenPicker } from './WhenPicker';

afterEach(cleanup);

// Wednesday 6 May 2026, in the device's zone.
const today = new Date(2026, 4, 6, 8, 0);
const at = (day: number, hour: number, minute: number) => new Date(2026, 4, day, hour, minute);

function renderPicker(initial: WhenValue, now = today) {
  const changes: WhenValue[] = [];
  const onChange = vi.fn((next: WhenValue) => changes.push(next));
  function Harness() {
    const [value, setValue] = useState(initial);
    return (
      <WhenPicker
        value={value}
        today={now}
        onChange={(next) => {
          onChange(next);
          setValue(next);
        }}
      />
    );
  }
  render(
    <ScreenFrame>
      <Harness />
    </ScreenFrame>,
  );
  return changes;
}

const pressed = () =>
  within(screen.getByRole('group', { name: 'When' }))
    .getAllByRole('button')
    .filter((chip) => chip.getAttribute('aria-pressed') === 'true')
    .map((chip) => chip.textContent);

describe('the day picker', () => {
  it.each([
    { chip: 'Today', day: '2026-05-06' },
    { chip: 'Tomorrow', day: '2026-05-07' },
    { chip: 'This weekend', day: '2026-05-09' },
    { chip: 'Next week', day: '2026-05-11' },
  ])('$chip moves the day to $day and the times with it', ({ chip, day }) => {
    // From Friday the 8th, which no chip names.
    const changes = renderPicker({ plannedDate: '2026-05-08', start: at(8, 9, 0), end: at(8, 10, 30) });
    expect(pressed()).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: chip }));
    expect(pressed()).toEqual([chip]);
    const last = changes.at(-1)!;
    const n = Number(day.slice(8));
    expect(last.plannedDate).toBe(day);
    expect([last.start?.getTime(), last.end?.getTime()]).toEqual([at(n, 9, 0).getTime(), at(n, 10, 30).getTime()]);
  });

  it('clears the day and both times with "No date", and hides the time boxes', () => {
    const changes = renderPicker({ plannedDate: '2026-05-06', start: at(6, 9, 0), end: at(6, 10, 30) });
    expect(screen.getByRole('group', { name: 'Start' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'No date' }));
    expect(changes.at(-1)).toEqual({ plannedDate: null, start: null, end: null });
    expect(pressed()).toEqual(['No date']);
    expect(screen.queryByRole('group', { name: 'Start' })).toBeNull();
    expect(screen.queryByRole('group', { name: 'End' })).toBeNull();

    // A day again: the boxes come back empty.
    fireEvent.click(screen.getByRole('button', { name: 'Tomorrow' }));
    expect(changes.at(-1)).toEqual({ plannedDate: '2026-05-07', start: null, end: null });
    expect(screen.getByRole('group', { name: 'Start' })).toBeTruthy();
  });

  it('on a Saturday presses only Today, the first chip of that day', () => {
    renderPicker({ plannedDate: '2026-05-09', start: null, end: null }, new Date(2026, 4, 9, 8, 0));
    expect(pressed()).toEqual(['Today']);
  });

  it('a typed start hour sets that time on the planned day', () => {
    const changes = renderPicker({ plannedDate: '2026-05-07', start: at(7, 9, 0), end: null });
    const hour = within(screen.getByRole('group', { name: 'Start' })).getAllByRole('spinbutton')[0] as HTMLElement;
    for (const data of '11') {
      act(() => hour.focus());
      hour.dispatchEvent(new InputEvent('beforeinput', { inputType: 'insertText', data, bubbles: true, cancelable: true }));
    }
    expect(changes.at(-1)?.start?.getTime()).toBe(at(7, 11, 0).getTime());
    expect(changes.at(-1)?.plannedDate).toBe('2026-05-07');
  });
});
