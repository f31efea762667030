// @vitest-environment jsdom
// The filter bar as a user drives it: chips that open one editor at a time, set chips with their
// values and remove buttons, the check lists, the day boxes spelt in the locale's calendar with
// their calendar, and the grouping.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { englishTexts } from '../../i18n/en';
import { persianTexts } from '../../i18n/fa';
import type { Locale } from '../../i18n/locale';
import { TranslatorProvider } from '../../i18n/translator';
import '../../test-support/jsdomGaps';
import { UiProvider } from '../../ui/UiProvider';
import type { Project } from '../../workspaces/workspaceStore';
import { EMPTY_TASK_FILTER, type TaskFilter, type TaskGroupBy } from '../model/taskFilter';
import { TaskFilterBar } from './TaskFilterBar';

afterEach(cleanup);

const projects = [
  { id: 'p-garden', name: 'Garden', status: 'active' },
  { id: 'p-taxes', name: 'Taxes', status: 'archived' },
] as unknown as Project[];

function Bar({
  locale,
  initial,
  onChange,
  onGroupByChange,
}: {
  locale: Locale;
  initial: TaskFilter;
  onChange: (filter: TaskFilter) => void;
  onGroupByChange?: (grouping: TaskGroupBy) => void;
}) {
  const [filter, setFilter] = useState(initial);
  const [groupBy, setGroupBy] = useState<TaskGroupBy>('none');
  return (
    <TranslatorProvider locale={locale}>
      <UiProvider locale={locale}>
        <TaskFilterBar
          filter={filter}
          projects={projects}
          matchCount={1}
          groupBy={groupBy}
          onChange={(next) => {
            onChange(next);
            setFilter(next);
          }}
          onGroupByChange={(next) => {
            onGroupByChange?.(next);
            setGroupBy(next);
          }}
        />
      </UiProvider>
    </TranslatorProvider>
  );
}

// A filter chip, not the grouping choice of the same name.
const chip = (name: string) =>
  within(screen.getByRole('group', { name: /^(Filters|فیلترها)$/ })).getByRole('button', { name: new RegExp(`^${name}`) });

describe('the filter bar', () => {
  it('opens one editor at a time, applies check list changes and removes only the part asked', () => {
    const onChange = vi.fn();
    render(<Bar locale="en" initial={{ ...EMPTY_TASK_FILTER, priorities: ['P1'] }} onChange={onChange} />);
    expect(screen.getByText('1 task matches')).toBeTruthy();

    fireEvent.click(chip('Project'));
    expect(chip('Project').getAttribute('aria-expanded')).toBe('true');
    // An archived project says so.
    fireEvent.click(screen.getByRole('checkbox', { name: 'Taxes (Archived)' }));
    expect(onChange).toHaveBeenLastCalledWith({ ...EMPTY_TASK_FILTER, priorities: ['P1'], projectIds: ['p-taxes'] });
    expect(chip('Project').textContent).toBe('Project: Taxes');

    // Another chip closes the first editor; pressing it again closes its own.
    fireEvent.click(chip('Status'));
    expect(chip('Project').getAttribute('aria-expanded')).toBe('false');
    expect(screen.queryByRole('checkbox', { name: 'Garden' })).toBeNull();
    fireEvent.click(screen.getByRole('checkbox', { name: 'In progress' }));
    fireEvent.click(chip('Status'));
    expect(screen.queryByRole('checkbox', { name: 'In progress' })).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Remove Project filter' }));
    expect(onChange).toHaveBeenLastCalledWith({ ...EMPTY_TASK_FILTER, priorities: ['P1'], statuses: ['in_progress'] });
    expect(chip('Priority').textContent).toBe('Priority: P1');
  });

  it('changes the grouping only for another choice', () => {
    const onGroupByChange = vi.fn();
    render(<Bar locale="en" initial={EMPTY_TASK_FILTER} onChange={vi.fn()} onGroupByChange={onGroupByChange} />);
    const group = screen.getByRole('group', { name: 'Group by' });
    fireEvent.click(within(group).getByRole('button', { name: 'None' }));
    expect(onGroupByChange).not.toHaveBeenCalled();
    fireEvent.click(within(group).getByRole('button', { name: 'Priority' }));
    expect(onGroupByChange).toHaveBeenCalledWith('priority');
    expect(within(group).getByRole('button', { name: 'Priority' }).getAttribute('aria-pressed')).toBe('true');
  });

  it.each([
    // 21 March 2026 is 1 Farvardin 1405; the 15th of the month shown is a different day in each calendar.
    { locale: 'en', texts: englishTexts, shown: 'Mar 21, 2026', chipText: 'When: from 21 Mar', picked: '2026-03-15' },
    { locale: 'fa', texts: persianTexts, shown: '1 فروردین 1405', chipText: 'زمان: از 1 فروردین', picked: '2026-04-04' },
  ] as const)(
    'spells the when days in the $locale calendar and picks one from its calendar',
    ({ locale, texts, shown, chipText, picked }) => {
      const onChange = vi.fn();
      const { container } = render(<Bar locale={locale} initial={{ ...EMPTY_TASK_FILTER, whenFrom: '2026-03-21' }} onChange={onChange} />);
      fireEvent.click(chip(texts['tasks.filter.when']));
      expect(chip(texts['tasks.filter.when']).textContent).toBe(chipText);

      const boxes = [...container.querySelectorAll('.task-filter-day')];
      expect(boxes.map((box) => box.querySelector('.ui-date-shown')?.textContent)).toEqual([shown, '']);
      expect(boxes.map((box) => box.querySelector('.ui-field-label')?.textContent)).toEqual([
        texts['tasks.filter.when.fromLabel'],
        texts['tasks.filter.when.toLabel'],
      ]);

      // The From box's calendar opens on its month; a day pressed there becomes the bound.
      fireEvent.click(within(boxes[0] as HTMLElement).getByRole('button', { name: /^(Open the calendar|باز کردن تقویم)/ }));
      const grid = screen.getByRole('grid');
      const fifteenth = within(grid)
        .getAllByText('15')
        .find((cell) => !cell.hasAttribute('data-outside-month'))!;
      fireEvent.click(fifteenth);
      expect(onChange).toHaveBeenLastCalledWith({ ...EMPTY_TASK_FILTER, whenFrom: picked });

      // The clear button takes the bound away.
      const clearName = texts['tasks.filter.remove'].replace('{label}', texts['tasks.filter.when.fromLabel']);
      fireEvent.click(screen.getByRole('button', { name: clearName }));
      expect(onChange).toHaveBeenLastCalledWith(EMPTY_TASK_FILTER);
    },
  );

  it('sets today from the quick button', () => {
    const onChange = vi.fn();
    render(<Bar locale="en" initial={EMPTY_TASK_FILTER} onChange={onChange} />);
    fireEvent.click(chip('When'));
    fireEvent.click(screen.getByRole('button', { name: 'Today' }));
    const today = onChange.mock.lastCall?.[0] as TaskFilter;
    expect(today.whenFrom).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    expect(today.whenTo).toBe(today.whenFrom);
  });
});
