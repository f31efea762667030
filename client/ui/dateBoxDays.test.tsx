// @vitest-environment jsdom
// A date box and the label over it read the same day, in the Gregorian and the Persian calendar,
// out to the first and last days a stored date can hold.
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Locale } from '../i18n/locale';
import { formatBoxDay } from '../tasks/model/taskDates';
import '../test-support/jsdomGaps';
import { DateBox } from './DateFields';
import { UiProvider } from './UiProvider';

afterEach(cleanup);

function shownDay(day: string, locale: Locale) {
  const { container } = render(
    <UiProvider locale={locale}>
      <DateBox label="Day" value={day} onChange={() => {}} format={(next) => formatBoxDay(next, locale)} />
    </UiProvider>,
  );
  const segment = (type: string) => Number(container.querySelector(`[data-type="${type}"]`)?.textContent);
  return {
    box: [segment('year'), segment('month'), segment('day')],
    label: container.querySelector('.ui-date-shown')?.textContent,
  };
}

describe('a date box and its label', () => {
  it.each([
    { locale: 'en', day: '0001-01-01', box: [1, 1, 1], label: 'Jan 1, 0001' },
    // Intl's Gregorian turns Julian before October 1582; the box does not.
    { locale: 'en', day: '1000-03-01', box: [1000, 3, 1], label: 'Mar 1, 1000' },
    { locale: 'en', day: '1582-10-04', box: [1582, 10, 4], label: 'Oct 4, 1582' },
    { locale: 'en', day: '9999-12-31', box: [9999, 12, 31], label: 'Dec 31, 9999' },
    { locale: 'fa', day: '0622-03-21', box: [1, 1, 1], label: '1 فروردین 0001' },
    { locale: 'fa', day: '2026-03-21', box: [1405, 1, 1], label: '1 فروردین 1405' },
    { locale: 'fa', day: '9999-03-20', box: [9377, 12, 30], label: '30 اسفند 9377' },
    // The rest of 9999 is 9378 AP, past the end of the kit's Persian calendar as it comes.
    { locale: 'fa', day: '9999-03-21', box: [9378, 1, 1], label: '1 فروردین 9378' },
    { locale: 'fa', day: '9999-12-31', box: [9378, 10, 10], label: '10 دی 9378' },
  ] as const)('read $day alike in $locale', ({ locale, day, box, label }) => {
    expect(shownDay(day, locale)).toEqual({ box, label });
  });
});
