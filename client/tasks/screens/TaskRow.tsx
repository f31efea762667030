import { useState } from 'react';
import { useTranslator } from '../../i18n/translator';
import type { VirtualRowProps } from '../../ui/VirtualList';
import type { Project } from '../../workspaces/workspaceStore';
import { PriorityBadge } from './PriorityBadge';
import type { Task } from '../model/taskModel';
import { taskRowDateLabel } from '../model/taskRowDateLabel';
import { TaskRowActions } from './TaskRowActions';
import { TaskTitle } from './TaskTitle';

export interface TaskRowProps {
  task: Task;
  project?: Project;
  onEdit: () => void;
  onDelete: () => void;
  /** Rejects when the write failed; the check box then shows its former value again. */
  onToggleDone: (done: boolean) => Promise<unknown>;
  /** Its place in a list that draws only the rows in view. */
  virtualRow?: VirtualRowProps;
}

export function TaskRow({ task, project, onEdit, onDelete, onToggleDone, virtualRow }: TaskRowProps) {
  const { tFormat, locale } = useTranslator();
  const stored = task.status === 'done';
  const [shownDone, setShownDone] = useState<boolean | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const done = shownDone ?? stored;

  const toggle = (next: boolean) => {
    setShownDone(next);
    onToggleDone(next).then(
      () => setShownDone(null),
      () => setShownDone(null),
    );
  };

  const label = taskRowDateLabel(task.start_instant, task.end_instant, locale, new Date());
  const dateText =
    label === null
      ? null
      : label.kind === 'tomorrow'
        ? tFormat('taskList.row.date.tomorrow', { time: label.time })
        : label.text;
  const hasMeta = task.priority !== null || project !== undefined || dateText !== null;

  return (
    <li
      {...virtualRow}
      className="task-row"
      data-task-id={task.id}
      onContextMenu={(event) => {
        event.preventDefault();
        setMenuOpen(true);
      }}
    >
      <input
        type="checkbox"
        className="task-row-check"
        checked={done}
        aria-label={tFormat('taskList.row.doneAriaLabel', { title: task.title })}
        onChange={(event) => toggle(event.currentTarget.checked)}
      />
      <button type="button" className="task-row-main" onClick={onEdit}>
        <TaskTitle title={task.title} className="task-row-title" />
        {hasMeta ? (
          <span className="task-row-meta">
            <PriorityBadge priority={task.priority} />
            {project ? (
              <span className="task-row-project" title={project.name} dir="auto">
                {project.name}
              </span>
            ) : null}
            {dateText !== null ? <span className="task-row-date">{dateText}</span> : null}
          </span>
        ) : null}
      </button>
      <TaskRowActions
        taskTitle={task.title}
        onEdit={onEdit}
        onDelete={onDelete}
        open={menuOpen}
        onOpenChange={setMenuOpen}
      />
    </li>
  );
}
