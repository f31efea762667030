import type { ReactNode } from 'react';
import { localDateToNoon, type LocalDate } from '../data/localDate';
import { datePatterns, formatLocalDate } from '../i18n/locale';
import { useTranslator } from '../i18n/translator';
import type { Project } from '../workspaces/workspaceStore';
import { PriorityBadge } from '../tasks/screens/PriorityBadge';
import type { BoardLane } from '../tasks/model/boardLanes';
import { isFollowUpDue } from '../tasks/model/taskDates';
import type { BoardTask } from '../tasks/model/taskModel';
import type { ChecklistProgress } from '../tasks/model/taskRepository';
import { TaskTitle } from '../tasks/screens/TaskTitle';

export interface BoardCardProps {
  task: BoardTask;
  lane: BoardLane;
  today: LocalDate;
  /** The task's checklist progress; absent while unread or without steps. */
  progress?: ChecklistProgress;
  project?: Project;
  inProject?: boolean;
  workspaceColor?: string;
  onOpen: () => void;
  actions?: ReactNode;
}

/** A task on the board: its project's bar at the start edge, the title, a meta line and its menu. */
export function BoardCard({
  task,
  lane,
  today,
  progress,
  project,
  inProject = false,
  workspaceColor,
  onOpen,
  actions,
}: BoardCardProps) {
  const { t, tFormat, formatCount, locale } = useTranslator();

  let back: string | null = null;
  if (((lane === 'todo' && isFollowUpDue(task, today)) || lane === 'follow_up') && task.resurface_date !== null) {
    back =
      task.resurface_date === today
        ? t('board.card.backToday')
        : tFormat('board.card.backOn', {
            date: formatLocalDate(localDateToNoon(task.resurface_date), datePatterns.dayMonth, locale),
          });
  }
  const waiting = lane === 'blocked' && task.waiting_on !== null && task.waiting_on.trim() !== '' ? task.waiting_on : null;
  const showProject = project !== undefined && !inProject;
  const hasMeta =
    workspaceColor !== undefined ||
    showProject ||
    task.priority !== null ||
    (progress !== undefined && progress.total > 0) ||
    back !== null;

  return (
    <div className="kb-card-inner" style={project ? { borderInlineStartColor: project.color } : undefined}>
      <button type="button" className="kb-card-body" onClick={onOpen}>
        <TaskTitle title={task.title} className="kb-card-title" />
        {hasMeta ? (
          <span className="kb-card-meta">
            {workspaceColor !== undefined ? (
              <span className="kb-card-ws" style={{ backgroundColor: workspaceColor }} aria-hidden="true" />
            ) : null}
            {showProject ? (
              <span className="kb-card-project" dir="auto">
                {project.name}
              </span>
            ) : null}
            <PriorityBadge priority={task.priority} variant="card" />
            {progress !== undefined && progress.total > 0 ? (
              <span className="kb-card-progress">
                {formatCount(progress.done)}/{formatCount(progress.total)}
              </span>
            ) : null}
            {back !== null ? <span className="kb-card-back">{back}</span> : null}
          </span>
        ) : null}
        {waiting !== null ? (
          <span className="kb-card-waiting" dir="auto">
            {tFormat('board.card.waitingOn', { text: waiting })}
          </span>
        ) : null}
      </button>
      {actions}
    </div>
  );
}
