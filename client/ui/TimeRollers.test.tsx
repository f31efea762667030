// @vitest-environment jsdom
// The rollers picker inside the time boxes: keys turn the wheels, Enter or the check
// button sets the time, Escape leaves it; English keeps the box without rollers.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../test-support/jsdomGaps';
import { DateTimeBox, TimeBox, type TimeOfDay } from './DateFields';
import { TranslatorProvider } from '../i18n/translator';
import { UiProvider, type UiLocale } from './UiProvider';

afterEach(cleanup);

function renderBox(locale: UiLocale, value: TimeOfDay | null) {
  const onChange = vi.fn();
  render(
    <UiProvider locale={locale}>
      <TranslatorProvider locale={locale}>
        <div dir={locale === 'fa' ? 'rtl' : 'ltr'}>
          <TimeBox label="Start" value={value} onChange={onChange} pickerType={locale === 'fa' ? 'rollers' : undefined} />
        </div>
      </TranslatorProvider>
    </UiProvider>,
  );
  return onChange;
}

async function openRollers() {
  fireEvent.click(screen.getByRole('button', { name: 'انتخاب ساعت' }));
  return screen.findByRole('dialog');
}

function press(key: string) {
  fireEvent.keyDown(document.activeElement as HTMLElement, { key });
}

describe('the time rollers', () => {
  it('turn by keys, hours left of minutes also right to left, and set the time with Enter', async () => {
    const onChange = renderBox('fa', { hour: 7, minute: 30 });
    await openRollers();
    const hour = screen.getByRole('spinbutton', { name: 'ساعت' });
    await waitFor(() => expect(document.activeElement).toBe(hour));
    press('ArrowUp');
    press('ArrowUp');
    expect(hour.getAttribute('aria-valuetext')).toBe('09');
    press('ArrowLeft');
    expect(document.activeElement).toBe(hour);
    press('ArrowRight');
    const minute = screen.getByRole('spinbutton', { name: 'دقیقه' });
    expect(document.activeElement).toBe(minute);
    press('PageDown');
    press('ArrowDown');
    expect(minute.getAttribute('aria-valuetext')).toBe('19');
    expect(onChange).not.toHaveBeenCalled();
    press('Enter');
    expect(onChange).toHaveBeenCalledWith({ hour: 9, minute: 19 });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('take a press on a shown value and set it with the check button', async () => {
    const onChange = renderBox('fa', null);
    await openRollers();
    const minute = screen.getByRole('spinbutton', { name: 'دقیقه' });
    const above = minute.querySelector('[data-offset="1"]') as HTMLElement;
    fireEvent.pointerDown(above, { clientY: 10 });
    fireEvent.pointerUp(above, { clientY: 10 });
    expect(minute.getAttribute('aria-valuetext')).toBe('01');
    fireEvent.click(screen.getByRole('button', { name: 'ثبت ساعت' }));
    expect(onChange).toHaveBeenCalledWith({ hour: new Date().getHours(), minute: 1 });
  });

  it('leave the time as it was on Escape', async () => {
    const onChange = renderBox('fa', { hour: 21, minute: 0 });
    await openRollers();
    press('ArrowDown');
    press('Escape');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(onChange).not.toHaveBeenCalled();
  });

  it('are not offered in English', () => {
    renderBox('en', { hour: 7, minute: 30 });
    expect(screen.queryByRole('button', { name: 'Choose the time' })).toBeNull();
  });

  it('set the time of a date-and-time box on the day it holds', async () => {
    const onChange = vi.fn();
    render(
      <UiProvider locale="fa">
        <TranslatorProvider locale="fa">
          <DateTimeBox label="Snooze" value={new Date(2026, 2, 21, 10, 0)} onChange={onChange} pickerType="rollers" />
        </TranslatorProvider>
      </UiProvider>,
    );
    await openRollers();
    press('ArrowUp');
    press('Enter');
    expect(onChange).toHaveBeenCalledWith(new Date(2026, 2, 21, 11, 0));
  });
});
