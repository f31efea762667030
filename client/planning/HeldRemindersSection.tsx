// The reminders held back or missed, wherever Today shows them (the briefing, the night review, the
// phone's plan of the day): one row per held task that the Today pane lists, under a count; opening
// one acknowledges it and opens its task.
import { datePatterns, formatLocalDate, isolateNumbers, localeIntlId, type Locale } from '../i18n/locale';
import { useTranslator } from '../i18n/translator';
import type { HeldReminder } from '../reminders/reminderEngine';
import type { BoardTask } from '../tasks/model/taskModel';
import type { Project } from '../workspaces/workspaceStore';

export interface HeldRemindersSectionProps {
  readonly held: readonly HeldReminder[];
  readonly tasks: readonly BoardTask[];
  readonly projects: readonly Project[];
  readonly onOpen: (held: HeldReminder) => void;
}

/**
 * The device zone's short name at the instant (EDT, EST; in Persian its offset from Greenwich, kept
 * left to right so the sign stays before its number).
 */
function zoneName(at: number, locale: Locale): string {
  const parts = new Intl.DateTimeFormat(localeIntlId[locale], { timeZoneName: 'short' }).formatToParts(at);
  return isolateNumbers(parts.find((part) => part.type === 'timeZoneName')?.value ?? '', locale);
}

/**
 * Each row's due time; where two different instants read alike (01:30 before and after the clocks
 * go back), the zone's short name follows, so the rows can be told apart.
 */
export function heldDueTimes(held: readonly HeldReminder[], locale: Locale): string[] {
  const times = held.map((entry) => formatLocalDate(entry.dueAt, datePatterns.dayMonthTime, locale));
  const instants = new Map<string, Set<number>>();
  times.forEach((time, index) => instants.set(time, (instants.get(time) ?? new Set()).add(held[index]!.dueAt)));
  return times.map((time, index) =>
    (instants.get(time)?.size ?? 0) > 1 ? `${time} ${zoneName(held[index]!.dueAt, locale)}` : time,
  );
}

export function HeldRemindersSection(props: HeldRemindersSectionProps) {
  const { t, locale } = useTranslator();
  const byId = new Map(props.tasks.map((task) => [task.id, task]));
  const rows = props.held.filter((entry) => byId.has(entry.taskId));
  if (rows.length === 0) return null;
  const dueTimes = heldDueTimes(rows, locale);
  return (
    <section className="briefing-section" data-section="held">
      <h3 className="briefing-section-title held-title">
        {t('reminder.held.title')}
        <span className="held-count">{rows.length}</span>
      </h3>
      <ul className="briefing-card">
        {rows.map((entry, index) => {
          const task = byId.get(entry.taskId) as BoardTask;
          const project = props.projects.find((candidate) => candidate.id === task.project_id);
          const due = dueTimes[index]!;
          return (
            <li key={`${entry.taskId}:${entry.key}`}>
              <button type="button" className="briefing-row" onClick={() => props.onOpen(entry)}>
                <span className="briefing-row-title" dir="auto">
                  {task.title}
                </span>
                <span className="briefing-row-detail">{project !== undefined ? `${project.name} · ${due}` : due}</span>
              </button>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
