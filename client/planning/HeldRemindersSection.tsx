// The reminders quiet hours held back, in the morning briefing: one row per held task that the
// briefing lists; opening one acknowledges it and opens its task.
import { datePatterns, formatLocalDate } from '../i18n/locale';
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

export function HeldRemindersSection(props: HeldRemindersSectionProps) {
  const { t, locale } = useTranslator();
  const byId = new Map(props.tasks.map((task) => [task.id, task]));
  const rows = props.held.filter((entry) => byId.has(entry.taskId));
  if (rows.length === 0) return null;
  return (
    <section className="briefing-section" data-section="held">
      <h4 className="briefing-section-title">{t('reminder.held.title')}</h4>
      <ul className="briefing-card">
        {rows.map((entry) => {
          const task = byId.get(entry.taskId) as BoardTask;
          const project = props.projects.find((candidate) => candidate.id === task.project_id);
          const due = formatLocalDate(entry.dueAt, datePatterns.dayMonthTime, locale);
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
