import { useState } from 'react';
import { localDateToNoon, toLocalDate, type LocalDate } from '../../data/localDate';
import { datePatterns, firstDayOfWeek, formatLocalDate } from '../../i18n/locale';
import { useTranslator, type TextKey } from '../../i18n/translator';
import type { Project } from '../../workspaces/workspaceStore';
import { Button } from '../../ui/Button';
import { DateBox } from '../../ui/DateFields';
import {
  FILTER_PRIORITIES,
  FILTER_STATUSES,
  STATUS_FILTER_LABEL_KEYS,
  TASK_FILTER_KINDS,
  type TaskFilter,
  type TaskFilterKind,
  type TaskGroupBy,
} from '../model/taskFilter';
import { formatBoxDay, weekRangeOf } from '../model/taskDates';

export interface TaskFilterBarProps {
  filter: TaskFilter;
  projects: readonly Project[];
  matchCount: number;
  groupBy: TaskGroupBy;
  onChange: (filter: TaskFilter) => void;
  onGroupByChange: (grouping: TaskGroupBy) => void;
}

const KIND_LABEL_KEYS = {
  project: 'tasks.filter.project',
  priority: 'tasks.filter.priority',
  status: 'tasks.filter.status',
  when: 'tasks.filter.when',
} as const satisfies Record<TaskFilterKind, TextKey>;

const GROUP_LABEL_KEYS = {
  none: 'tasks.groupBy.none',
  project: 'tasks.groupBy.project',
  priority: 'tasks.groupBy.priority',
} as const satisfies Record<TaskGroupBy, TextKey>;

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((value, i) => value === b[i]);
}

function toggled<T extends string>(list: readonly T[], value: T, on: boolean): T[] {
  return on ? [...list, value] : list.filter((item) => item !== value);
}

function resetPart(filter: TaskFilter, kind: TaskFilterKind): TaskFilter {
  switch (kind) {
    case 'project':
      return { ...filter, projectIds: [] };
    case 'priority':
      return { ...filter, priorities: [] };
    case 'status':
      return { ...filter, statuses: [] };
    case 'when':
      return { ...filter, whenFrom: null, whenTo: null };
  }
}

function isPartSet(filter: TaskFilter, kind: TaskFilterKind): boolean {
  switch (kind) {
    case 'project':
      return filter.projectIds.length > 0;
    case 'priority':
      return filter.priorities.length > 0;
    case 'status':
      return filter.statuses.length > 0;
    case 'when':
      return filter.whenFrom !== null || filter.whenTo !== null;
  }
}

interface FilterEditorProps {
  readonly kind: TaskFilterKind;
  readonly filter: TaskFilter;
  readonly projects: TaskFilterBarProps['projects'];
  readonly onChange: (filter: TaskFilter) => void;
}

/** The editor of one part of the filter: the choices of a list, or the days of the when. */
function FilterEditor({ kind, filter, projects, onChange }: FilterEditorProps) {
  const { t, locale } = useTranslator();
  const setList = (field: 'projectIds' | 'priorities' | 'statuses', next: readonly string[]) => {
    if (sameList(filter[field], next)) return;
    onChange({ ...filter, [field]: next });
  };
  const setDay = (field: 'whenFrom' | 'whenTo', day: LocalDate | null) => {
    if (filter[field] === day) return;
    onChange({ ...filter, [field]: day });
  };

  const checkList = (
    field: 'projectIds' | 'priorities' | 'statuses',
    label: string,
    options: readonly { id: string; label: string }[],
  ) => (
    <fieldset className="task-filter-options" aria-label={label}>
      {options.length === 0 ? <p className="task-filter-empty">{t('tasks.filter.pick')}</p> : null}
      {options.map((option) => {
        const current = filter[field] as readonly string[];
        return (
          <label key={option.id} className="task-filter-option">
            <input
              type="checkbox"
              checked={current.includes(option.id)}
              onChange={(event) => setList(field, toggled(current, option.id, event.currentTarget.checked))}
            />
            <span dir="auto">{option.label}</span>
          </label>
        );
      })}
    </fieldset>
  );

  const today = toLocalDate(new Date());
  switch (kind) {
    case 'project':
      return checkList(
        'projectIds',
        t('tasks.filter.project'),
        projects.map((project) => ({
          id: project.id,
          label: project.status === 'archived' ? `${project.name} (${t('projects.status.archived')})` : project.name,
        })),
      );
    case 'priority':
      return checkList(
        'priorities',
        t('tasks.filter.priority'),
        FILTER_PRIORITIES.map((priority) => ({ id: priority, label: priority })),
      );
    case 'status':
      return checkList(
        'statuses',
        t('tasks.filter.status'),
        FILTER_STATUSES.map((status) => ({ id: status, label: t(STATUS_FILTER_LABEL_KEYS[status]) })),
      );
    case 'when': {
      const week = weekRangeOf(locale, today);
      return (
        <div className="task-filter-when">
          <div className="task-filter-when-quick">
            <Button variant="chip" onPress={() => onChange({ ...filter, whenFrom: today, whenTo: today })}>
              {t('taskForm.when.today')}
            </Button>
            <Button variant="chip" onPress={() => onChange({ ...filter, whenFrom: week.whenFrom, whenTo: week.whenTo })}>
              {t('tasks.filter.when.thisWeek')}
            </Button>
          </div>
          <div className="task-filter-when-days">
            <DayBox
              label={t('tasks.filter.when.fromLabel')}
              value={filter.whenFrom}
              onChange={(day) => setDay('whenFrom', day)}
            />
            <DayBox label={t('tasks.filter.when.toLabel')} value={filter.whenTo} onChange={(day) => setDay('whenTo', day)} />
          </div>
        </div>
      );
    }
  }
}

/** The filter chips with their editors, the match count and the grouping choice. */
export function TaskFilterBar({ filter, projects, matchCount, groupBy, onChange, onGroupByChange }: TaskFilterBarProps) {
  const { t, tFormat, formatCount, locale } = useTranslator();
  const [editing, setEditing] = useState<TaskFilterKind | null>(null);
  const separator = t('tasks.filter.listSeparator');
  const chipDay = (day: LocalDate) => formatLocalDate(localDateToNoon(day), datePatterns.chipDay, locale);

  const valueOf = (kind: TaskFilterKind): string => {
    switch (kind) {
      case 'project':
        return filter.projectIds.map((id) => projects.find((project) => project.id === id)?.name ?? id).join(separator);
      case 'priority':
        return filter.priorities.join(separator);
      case 'status':
        return filter.statuses.map((status) => t(STATUS_FILTER_LABEL_KEYS[status])).join(separator);
      case 'when':
        if (filter.whenFrom !== null && filter.whenTo !== null) {
          return tFormat('tasks.filter.when.range', { from: chipDay(filter.whenFrom), to: chipDay(filter.whenTo) });
        }
        if (filter.whenFrom !== null) return tFormat('tasks.filter.when.from', { from: chipDay(filter.whenFrom) });
        return filter.whenTo !== null ? tFormat('tasks.filter.when.to', { to: chipDay(filter.whenTo) }) : '';
    }
  };

  return (
    <div className="task-filter-bar">
      <p className="task-filter-count" aria-live="polite">
        {tFormat(matchCount === 1 ? 'tasks.filter.match.one' : 'tasks.filter.match.other', { N: formatCount(matchCount) })}
      </p>
      <div role="group" aria-label={t('tasks.filter.ariaLabel')} className="task-filter-chips">
        {TASK_FILTER_KINDS.map((kind) => {
          const label = t(KIND_LABEL_KEYS[kind]);
          const set = isPartSet(filter, kind);
          return (
            <span key={kind} className={set ? 'task-filter-chip is-on' : 'task-filter-chip'}>
              <button
                type="button"
                className="task-filter-chip-button"
                aria-expanded={editing === kind}
                onClick={() => setEditing(editing === kind ? null : kind)}
              >
                <span className="task-filter-chip-label">{set ? `${label}: ${valueOf(kind)}` : label}</span>
              </button>
              {set ? (
                <button
                  type="button"
                  className="task-filter-chip-remove"
                  aria-label={tFormat('tasks.filter.remove', { label })}
                  onClick={() => onChange(resetPart(filter, kind))}
                >
                  ×
                </button>
              ) : null}
            </span>
          );
        })}
      </div>
      {editing !== null ? (
        <div className="task-filter-editor">
          <FilterEditor kind={editing} filter={filter} projects={projects} onChange={onChange} />
        </div>
      ) : null}
      <div className="task-filter-group" role="group" aria-label={t('tasks.groupBy.ariaLabel')}>
        <span className="task-filter-group-label">{t('tasks.groupBy.ariaLabel')}</span>
        {(Object.keys(GROUP_LABEL_KEYS) as TaskGroupBy[]).map((grouping) => (
          <button
            key={grouping}
            type="button"
            className={grouping === groupBy ? 'task-filter-chip-button is-on' : 'task-filter-chip-button'}
            aria-pressed={grouping === groupBy}
            onClick={() => {
              if (grouping !== groupBy) onGroupByChange(grouping);
            }}
          >
            {t(GROUP_LABEL_KEYS[grouping])}
          </button>
        ))}
      </div>
    </div>
  );
}

/** A day box with the page's calendar (Persian in Persian), spelt like the task form's, with a clear button. */
function DayBox({
  label,
  value,
  onChange,
}: {
  label: string;
  value: LocalDate | null;
  onChange: (day: LocalDate | null) => void;
}) {
  const { tFormat, locale } = useTranslator();
  return (
    <DateBox
      label={label}
      value={value}
      onChange={onChange}
      clearLabel={tFormat('tasks.filter.remove', { label })}
      weekStart={firstDayOfWeek[locale]}
      format={(day) => formatBoxDay(day, locale)}
      className="task-filter-day"
    />
  );
}
