// The task editor's controller: the form's values, its guard sheets, and the save and delete
// flows. The form's view renders what this gives and calls its verbs.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { DatabaseAdapter } from '../../data/adapter';
import { describeSaveFailure, type SaveFailure } from '../../data/databaseFailure';
import { reportFailure } from '../../data/reportFailure';
import { useTranslator, type TextKey } from '../../i18n/translator';
import { visibleProjects, type NewProject, type Project } from '../../projects/projectModel';
import { useUndo } from '../../ui/undoContext';
import type { DraftStep } from '../model/checklistRepository';
import {
  formColumns,
  taskFormDefaults,
  type ConfirmedMove,
  type TaskFormValues,
  type TaskPrefill,
  type WhenValue,
} from '../model/taskFormModel';
import { TaskStatus, type TaskForEdit } from '../model/taskModel';
import { restoreTask, softDeleteTask } from '../model/taskRepository';
import { newTaskProgress, saveEditedTask, saveNewTask } from '../model/taskSave';

// A failed save says why when the user can act on it.
const kSaveErrorKeys: Record<SaveFailure | 'other', TextKey> = {
  readOnly: 'taskForm.saveError.readOnly',
  diskFull: 'taskForm.saveError.diskFull',
  other: 'taskForm.saveError',
};

export interface TaskFormProps {
  adapter: DatabaseAdapter;
  /** The workspace of the writes when the task has none; for a new task, the first choice. */
  workspaceId: string | null;
  projects: readonly Project[];
  task: TaskForEdit | null;
  isEdit?: boolean;
  onSaved: () => void;
  onProjectCreated?: (project: NewProject) => void;
  onCancel: () => void;
  /** The workspaces a new task may go to (the active ones). */
  workspaces?: readonly { readonly id: string; readonly name: string }[];
  breadcrumb?: string;
  initialStatus?: TaskStatus;
  initialProjectId?: string | null;
  onWrote?: () => void;
  /** Reloads the editor's checklist and comments. */
  reloadToken?: number;
  onDeleted?: () => void;
  onSnoozeReminder?: (taskId: string) => void;
  prefill?: TaskPrefill;
  onCreated?: (taskId: string) => void;
  /** Sections that other screens add under the edited task's fields. */
  sections?: ReactNode;
}

export type GuardedStatus = 'follow_up' | 'blocked';

export interface TaskFormController {
  readonly isEdit: boolean;
  readonly values: TaskFormValues;
  readonly patch: (next: Partial<TaskFormValues>) => void;
  readonly setWhen: (when: WhenValue) => void;
  readonly steps: readonly DraftStep[];
  readonly setSteps: (steps: DraftStep[]) => void;
  /** The guard sheet open for a chosen status, or null. */
  readonly guard: GuardedStatus | null;
  readonly confirmed: ConfirmedMove | null;
  readonly chooseStatus: (status: TaskStatus) => void;
  readonly confirmGuard: (move: ConfirmedMove) => void;
  readonly cancelGuard: () => void;
  /** The new task's workspace choice, and whether the create has fixed it. */
  readonly workspaceId: string | null;
  readonly workspaceLocked: boolean;
  readonly chooseWorkspace: (id: string | null) => void;
  /** The workspace the project picker lists and creates in. */
  readonly formWorkspace: string | null;
  readonly offeredProjects: readonly Project[];
  readonly alert: TextKey | null;
  readonly saving: boolean;
  readonly save: () => void;
  readonly remove: () => void;
  /** Ticks every 30 s, for the day chips and the reminder's past-time check. */
  readonly now: Date;
  /** Opens the snooze sheet: only for an edited task that has a reminder, when the root offers it. */
  readonly snooze: (() => void) | undefined;
}

function validationError(
  values: TaskFormValues,
  isEdit: boolean,
  workspaceId: string | null,
  task: TaskForEdit | null,
  now: Date,
): TextKey | null {
  if (!isEdit && workspaceId === null) return 'taskForm.validation.noActiveWorkspace';
  if (values.title.trim() === '') return 'taskForm.validation.titleRequired';
  if (values.startDate && values.endDate && values.endDate.getTime() < values.startDate.getTime()) {
    return 'taskForm.validation.endAfterStart';
  }
  if (values.reminder === 'pick_time' && values.reminderAt && values.reminderAt.getTime() <= now.getTime()) {
    const stored = task?.reminderAtInstant ? Date.parse(task.reminderAtInstant) : NaN;
    if (!(isEdit && stored === values.reminderAt.getTime())) return 'reminder.snooze.pickFuture';
  }
  return null;
}

function useNow(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 30_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

// The edit dialog's delete: one at a time, an undo notice after it, the form's alert on failure.
function useTaskDelete(props: TaskFormProps, setAlert: (alert: TextKey) => void): () => void {
  const { t } = useTranslator();
  const undo = useUndo();
  const deleting = useRef(false);
  const { adapter, task, onDeleted } = props;
  return () => {
    if (deleting.current || task === null || !onDeleted) return;
    deleting.current = true;
    const ref = { id: task.id, workspaceId: task.workspaceId ?? props.workspaceId };
    softDeleteTask(adapter, ref).then(
      () => {
        deleting.current = false;
        undo(t('undo.taskDeleted'), () => restoreTask(adapter, ref));
        onDeleted();
      },
      (error: unknown) => {
        reportFailure('failed to delete the task', error);
        setAlert('taskList.deleteConfirm.error');
        deleting.current = false;
      },
    );
  };
}

export function useTaskForm(props: TaskFormProps): TaskFormController {
  const { adapter, task } = props;
  const isEdit = props.isEdit ?? task !== null;
  const [values, setValues] = useState<TaskFormValues>(() =>
    taskFormDefaults(task, props.initialStatus, props.initialProjectId ?? null, props.prefill),
  );
  // The new task's ids are fixed for the life of the form, and what its saves stored carries over.
  const progress = useRef(newTaskProgress());
  const [steps, setSteps] = useState<DraftStep[]>([]);
  const [confirmed, setConfirmed] = useState<ConfirmedMove | null>(() =>
    !isEdit && props.prefill?.waitingOn ? { to: 'blocked', waitingOn: props.prefill.waitingOn } : null,
  );
  const [guard, setGuard] = useState<GuardedStatus | null>(null);
  const [workspaceId, setWorkspaceId] = useState<string | null>(() => {
    if (isEdit) return task?.workspaceId ?? props.workspaceId;
    const offered = props.workspaces ?? [];
    return offered.some((workspace) => workspace.id === props.workspaceId) ? props.workspaceId : (offered[0]?.id ?? null);
  });
  const [workspaceLocked, setWorkspaceLocked] = useState(false);
  const [alert, setAlert] = useState<TextKey | null>(null);
  const saving = useRef(false);
  const [savingShown, setSavingShown] = useState(false);
  const now = useNow();

  const patch = (next: Partial<TaskFormValues>) => setValues((current) => ({ ...current, ...next }));
  const storedStatus = task?.status ?? TaskStatus.backlog;

  const chooseStatus = (status: TaskStatus) => {
    if (status === values.status) return;
    if ((status === TaskStatus.followUp || status === TaskStatus.blocked) && (!isEdit || status !== storedStatus)) {
      setGuard(status);
      return;
    }
    setConfirmed(null);
    patch({ status });
  };
  const confirmGuard = (move: ConfirmedMove) => {
    setConfirmed(move);
    patch({ status: move.to });
    setGuard(null);
  };

  const setWhen = (when: WhenValue) => {
    setValues((current) => ({
      ...current,
      plannedDate: when.plannedDate,
      startDate: when.start,
      endDate: when.end,
      // A reminder tied to the start goes with it.
      reminder: when.start === null && current.reminder !== 'pick_time' ? 'none' : current.reminder,
    }));
  };

  const chooseWorkspace = (id: string | null) => {
    if (id === null || id === workspaceId) return;
    setWorkspaceId(id);
    patch({ projectId: null });
  };

  const writeSave = async () => {
    const columns = formColumns(values);
    if (isEdit && task !== null) {
      await saveEditedTask(adapter, {
        task,
        workspaceId: props.workspaceId,
        columns,
        status: values.status,
        confirmedMove: confirmed,
      });
      return;
    }
    await saveNewTask(adapter, progress.current, {
      workspaceId: workspaceId!,
      columns,
      status: values.status,
      confirmedMove: confirmed,
      steps,
    });
    if (!progress.current.reported) {
      progress.current.reported = true;
      props.onCreated?.(progress.current.taskId);
    }
  };

  const save = async () => {
    if (saving.current) return;
    const problem = validationError(values, isEdit, workspaceId, task, new Date());
    if (problem !== null) {
      setAlert(problem);
      return;
    }
    saving.current = true;
    setSavingShown(true);
    setAlert(null);
    let saved = false;
    try {
      await writeSave();
      saved = true;
    } catch (error) {
      reportFailure('failed to save the task', error);
      setAlert(kSaveErrorKeys[describeSaveFailure(error) ?? 'other']);
    } finally {
      // The workspace is the create's once the task exists.
      if (progress.current.created !== null) setWorkspaceLocked(true);
      saving.current = false;
      setSavingShown(false);
    }
    if (saved) props.onSaved();
  };

  const formWorkspace = isEdit ? (task?.workspaceId ?? props.workspaceId) : workspaceId;
  const offeredProjects = visibleProjects(
    props.projects.filter((project) => project.workspaceId === formWorkspace || project.id === values.projectId),
    values.projectId,
  );
  const onSnoozeReminder = props.onSnoozeReminder;
  const snooze =
    isEdit && task && onSnoozeReminder && (task.reminderAtInstant || task.reminderOffsetMin)
      ? () => onSnoozeReminder(task.id)
      : undefined;

  return {
    isEdit,
    values,
    patch,
    setWhen,
    steps,
    setSteps,
    guard,
    confirmed,
    chooseStatus,
    confirmGuard,
    cancelGuard: () => setGuard(null),
    workspaceId,
    workspaceLocked,
    chooseWorkspace,
    formWorkspace,
    offeredProjects,
    alert,
    saving: savingShown,
    save: () => void save(),
    remove: useTaskDelete(props, setAlert),
    now,
    snooze,
  };
}
