// The task editor's form, shown in the edit dialog and on the new-task page.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { DatabaseAdapter } from '../../data/adapter';
import { describeSaveFailure, type SaveFailure } from '../../data/databaseFailure';
import { toLocalDate } from '../../data/localDate';
import { firstDayOfWeek } from '../../i18n/locale';
import { useTranslator, type TextKey } from '../../i18n/translator';
import { FollowUpSheet } from './FollowUpSheet';
import { WaitingOnSheet } from './WaitingOnSheet';
import { ProjectPicker } from '../../projects/ProjectPicker';
import { visibleProjects, type NewProject, type Project } from '../../projects/projectModel';
import { useUndo } from '../../ui/undoContext';
import { MAX_TEXT_LENGTH } from '../../changelog/limits';
import { Button, ChoiceGroup, CloseIcon, DateBox, SelectBox, TextAreaBox, TextBox } from '../../ui';
import { ReminderField } from './ReminderField';
import { TaskExtraSections, DraftChecklistCard } from './TaskExtraSections';
import type { DraftStep } from '../model/checklistRepository';
import {
  CREATE_STATUS_CHOICES,
  EDIT_STATUS_CHOICES,
  formColumns,
  STATUS_LABEL_KEYS,
  TASK_PRIORITIES,
  taskFormDefaults,
  type ConfirmedMove,
  type TaskFormValues,
  type TaskPrefill,
  type WhenValue,
} from '../model/taskFormModel';
import { TaskStatus, type TaskForEdit } from '../model/taskModel';
import { restoreTask, softDeleteTask } from '../model/taskRepository';
import { newTaskProgress, saveEditedTask, saveNewTask } from '../model/taskSave';
import { WhenPicker } from './WhenPicker';
import { formatBoxDay } from '../model/taskDates';
import { reportFailure } from '../../data/reportFailure';

// A failed save says why when the user can act on it.
const kSaveErrorKeys: Record<SaveFailure | 'other', TextKey> = {
  readOnly: 'taskForm.saveError.readOnly',
  diskFull: 'taskForm.saveError.diskFull',
  other: 'taskForm.saveError',
};

type Guarded = 'follow_up' | 'blocked';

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

function TextInput(props: {
  label: string;
  showLabel: boolean;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  className: string;
  autoFocus?: boolean;
}) {
  return (
    <TextBox
      label={props.label}
      labelHidden={!props.showLabel}
      placeholder={props.placeholder}
      value={props.value}
      onChange={props.onChange}
      maxLength={MAX_TEXT_LENGTH}
      className={`task-form-field ${props.className}`}
      autoFocus={props.autoFocus}
    />
  );
}

function NotesInput(props: {
  label: string;
  showLabel: boolean;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  rows: number;
}) {
  return (
    <TextAreaBox
      label={props.label}
      labelHidden={!props.showLabel}
      placeholder={props.placeholder}
      value={props.value}
      onChange={props.onChange}
      maxLength={MAX_TEXT_LENGTH}
      rows={props.rows}
      className="task-form-field task-form-notes"
    />
  );
}

function Field({ label, children, className }: { label: string; children: ReactNode; className?: string }) {
  return (
    <div className={['task-form-block', className].filter(Boolean).join(' ')}>
      <span className="task-form-block-label">{label}</span>
      {children}
    </div>
  );
}

export function TaskForm(props: TaskFormProps) {
  const { t, tFormat, locale } = useTranslator();
  const undo = useUndo();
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
  const [guard, setGuard] = useState<Guarded | null>(null);
  const [workspaceId, setWorkspaceId] = useState<string | null>(() => {
    if (isEdit) return task?.workspaceId ?? props.workspaceId;
    const offered = props.workspaces ?? [];
    return offered.some((workspace) => workspace.id === props.workspaceId) ? props.workspaceId : (offered[0]?.id ?? null);
  });
  const [workspaceLocked, setWorkspaceLocked] = useState(false);
  const [alert, setAlert] = useState<TextKey | null>(null);
  const saving = useRef(false);
  const [savingShown, setSavingShown] = useState(false);
  const deleting = useRef(false);
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 30_000);
    return () => clearInterval(timer);
  }, []);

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
    try {
      const columns = formColumns(values);
      if (isEdit && task !== null) {
        await saveEditedTask(adapter, {
          task,
          workspaceId: props.workspaceId,
          columns,
          status: values.status,
          confirmedMove: confirmed,
        });
      } else {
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
      }
      saving.current = false;
      setSavingShown(false);
      props.onSaved();
      return;
    } catch (error) {
      reportFailure('failed to save the task', error);
      setAlert(kSaveErrorKeys[describeSaveFailure(error) ?? 'other']);
    } finally {
      // The workspace is the create's once the task exists.
      if (progress.current.created !== null) setWorkspaceLocked(true);
    }
    saving.current = false;
    setSavingShown(false);
  };

  const remove = async () => {
    if (deleting.current || task === null || !props.onDeleted) return;
    deleting.current = true;
    const ref = { id: task.id, workspaceId: task.workspaceId ?? props.workspaceId };
    try {
      await softDeleteTask(adapter, ref);
    } catch {
      setAlert('taskList.deleteConfirm.error');
      deleting.current = false;
      return;
    }
    deleting.current = false;
    undo(t('undo.taskDeleted'), () => restoreTask(adapter, ref));
    props.onDeleted();
  };

  const formWorkspace = isEdit ? (task?.workspaceId ?? props.workspaceId) : workspaceId;
  const offeredProjects = visibleProjects(
    props.projects.filter((project) => project.workspaceId === formWorkspace || project.id === values.projectId),
    values.projectId,
  );
  const statusLabel = (status: TaskStatus) => t(STATUS_LABEL_KEYS[status]);
  const hasStart = values.startDate !== null;

  const projectField = (
    <ProjectPicker
      adapter={adapter}
      workspaceId={formWorkspace}
      projects={offeredProjects}
      value={values.projectId}
      onChange={(projectId) => patch({ projectId })}
      onProjectCreated={props.onProjectCreated}
      label={t('taskForm.field.project')}
    />
  );
  const when = (
    <Field label={t('taskForm.field.when')} className="task-form-when">
      <WhenPicker
        value={{ plannedDate: values.plannedDate, start: values.startDate, end: values.endDate }}
        onChange={setWhen}
        today={now}
      />
    </Field>
  );
  const deadline = (
    <DateBox
      label={t('taskForm.field.deadline')}
      value={values.deadline}
      onChange={(day) => patch({ deadline: day })}
      weekStart={firstDayOfWeek[locale]}
      format={(day) => formatBoxDay(day, locale)}
      placeholder={t('taskForm.field.notSet')}
      className="task-form-deadline"
    />
  );
  const reminder = (
    <Field label={t('taskForm.field.reminder')} className="task-form-reminder">
      <ReminderField
        value={values.reminder}
        onChange={(choice) => patch({ reminder: choice })}
        hasStartTime={hasStart}
        pickedAt={values.reminderAt}
        onPickedAt={(moment) => patch({ reminderAt: moment })}
        now={now}
        onSnooze={
          isEdit && task && props.onSnoozeReminder && (task.reminderAtInstant || task.reminderOffsetMin)
            ? () => props.onSnoozeReminder?.(task.id)
            : undefined
        }
      />
    </Field>
  );
  const alertLine = (
    <p role="alert" className="task-form-alert">
      {alert === null ? null : t(alert)}
    </p>
  );
  const sheets = (
    <>
      {guard === 'follow_up' ? (
        <FollowUpSheet
          today={toLocalDate(now)}
          onConfirm={async (choice) =>
            confirmGuard({ to: 'follow_up', resurfaceDate: choice.resurface_date, reviewInterval: choice.review_interval })
          }
          onCancel={() => setGuard(null)}
        />
      ) : null}
      {guard === 'blocked' ? (
        <WaitingOnSheet
          initialText={task?.waitingOn ?? props.prefill?.waitingOn ?? null}
          onConfirm={async (waitingOn) => confirmGuard({ to: 'blocked', waitingOn })}
          onCancel={() => setGuard(null)}
        />
      ) : null}
    </>
  );

  if (isEdit) {
    const priorityOptions = [
      { id: 'none', label: t('taskForm.field.priorityPlaceholder') },
      ...TASK_PRIORITIES.map((priority) => ({ id: priority, label: priority })),
    ];
    return (
      <div className="task-form is-edit">
        <header className="task-form-head">
          <button type="button" className="task-form-close" aria-label={t('taskForm.close')} onClick={props.onCancel}>
            <CloseIcon />
          </button>
          <TextInput
            label={t('taskForm.field.title')}
            showLabel={false}
            placeholder={t('taskForm.field.title')}
            value={values.title}
            onChange={(title) => patch({ title })}
            className="task-form-title"
          />
        </header>
        {alertLine}
        <div className="task-form-body">
          <NotesInput
            label={t('taskForm.field.notes')}
            showLabel={false}
            placeholder={t('taskForm.field.notes')}
            value={values.description ?? ''}
            onChange={(description) => patch({ description })}
            rows={3}
          />
          <div className="task-form-fields">
            {projectField}
            <SelectBox
              label={t('taskForm.field.priority')}
              options={priorityOptions}
              value={values.priority ?? 'none'}
              onChange={(id) => patch({ priority: id === 'none' ? null : id })}
            />
            <SelectBox
              label={t('taskForm.field.status')}
              options={EDIT_STATUS_CHOICES.map((status) => ({ id: status, label: statusLabel(status) }))}
              value={guard ?? values.status}
              onChange={chooseStatus}
            />
            {deadline}
          </div>
          {when}
          {reminder}
          {task !== null ? (
            <TaskExtraSections
              adapter={adapter}
              taskId={task.id}
              reloadToken={props.reloadToken}
              onWrote={props.onWrote}
              aside={props.sections}
            />
          ) : (
            props.sections
          )}
        </div>
        <footer className="task-form-foot">
          {props.onDeleted ? (
            <Button variant="secondary" className="task-form-delete" onPress={() => void remove()}>
              {t('taskList.row.deleteAction')}
            </Button>
          ) : null}
          <Button variant="primary" isDisabled={savingShown} onPress={() => void save()}>
            {t('taskForm.primaryCta.saveChanges')}
          </Button>
        </footer>
        {sheets}
      </div>
    );
  }

  const offeredWorkspaces = props.workspaces ?? [];
  const statusChoices = props.prefill ? [...CREATE_STATUS_CHOICES, TaskStatus.blocked] : CREATE_STATUS_CHOICES;
  const createButton = (
    <Button variant="primary" isDisabled={savingShown} onPress={() => void save()} className="task-form-create">
      {t('taskForm.primaryCta.create')}
    </Button>
  );
  return (
    <div className="task-form is-new">
      <header className="task-form-page-head">
        <button type="button" className="task-form-back" aria-label={t('app.cancel')} onClick={props.onCancel}>
          <span className="mirror-rtl" aria-hidden="true">
            ←
          </span>
        </button>
        <div className="task-form-page-title">
          {props.breadcrumb ? <p className="task-form-breadcrumb">{props.breadcrumb}</p> : null}
          <h1>{t('taskForm.newTask.title')}</h1>
        </div>
        <div className="task-form-page-actions">
          <Button variant="ghost" onPress={props.onCancel}>
            {t('app.cancel')}
          </Button>
          {createButton}
        </div>
      </header>
      {alertLine}
      <div className="task-form-grid">
        <section className="task-form-card task-form-basics">
          <TextInput
            label={t('taskForm.field.title')}
            showLabel
            placeholder={t('taskForm.field.titlePlaceholder')}
            value={values.title}
            onChange={(title) => patch({ title })}
            className="task-form-title"
            autoFocus
          />
          <NotesInput
            label={t('taskForm.field.notes')}
            showLabel
            placeholder={t('taskForm.field.descriptionPlaceholder')}
            value={values.description ?? ''}
            onChange={(description) => patch({ description })}
            rows={4}
          />
        </section>
        <div className="task-form-side">
          <section className="task-form-card">
            <Field label={t('taskForm.field.profile')}>
              {offeredWorkspaces.length === 0 ? (
                <p className="task-form-muted">{t('taskForm.field.notSet')}</p>
              ) : (
                <ChoiceGroup
                  label={t('taskForm.field.profile')}
                  value={workspaceId}
                  isDisabled={workspaceLocked}
                  onChange={(id) => {
                    if (id === null || id === workspaceId) return;
                    setWorkspaceId(id);
                    patch({ projectId: null });
                  }}
                  choices={offeredWorkspaces.map((workspace) => ({
                    id: workspace.id,
                    label: <span dir="auto">{workspace.name}</span>,
                    textValue: workspace.name,
                  }))}
                  className="ui-choice-group task-form-segments"
                />
              )}
            </Field>
            {projectField}
            <Field label={t('taskForm.field.priority')}>
              <ChoiceGroup
                label={t('taskForm.field.priority')}
                value={values.priority}
                isClearable
                onChange={(priority) => patch({ priority })}
                choices={TASK_PRIORITIES.map((priority) => ({ id: priority, label: priority }))}
                className="ui-choice-group task-form-segments"
              />
            </Field>
            <Field label={t('taskForm.field.status')}>
              <ChoiceGroup<TaskStatus>
                label={t('taskForm.field.status')}
                value={values.status}
                onChange={(status) => {
                  if (status !== null) chooseStatus(status);
                }}
                choices={statusChoices.map((status) => ({ id: status, label: statusLabel(status) }))}
                className="ui-choice-group task-form-segments"
              />
              {values.status === TaskStatus.blocked && confirmed?.to === 'blocked' && confirmed.waitingOn ? (
                <p className="task-form-muted" dir="auto">
                  {tFormat('board.card.waitingOn', { text: confirmed.waitingOn })}
                </p>
              ) : null}
            </Field>
          </section>
          <section className="task-form-card">
            {when}
            {deadline}
            {reminder}
          </section>
        </div>
        <DraftChecklistCard steps={steps} onChange={setSteps} />
      </div>
      <footer className="task-form-phone-foot">{createButton}</footer>
      {sheets}
    </div>
  );
}
