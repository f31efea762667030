// The task editor's form, shown in the edit dialog and on the new-task page. `useTaskForm` holds
// its state and flows; this file draws them.
import type { ReactNode } from 'react';
import { toLocalDate } from '../../data/localDate';
import { firstDayOfWeek } from '../../i18n/locale';
import { useTranslator } from '../../i18n/translator';
import { FollowUpSheet } from './FollowUpSheet';
import { WaitingOnSheet } from './WaitingOnSheet';
import { ProjectPicker } from '../../projects/ProjectPicker';
import { MAX_TEXT_LENGTH } from '../../changelog/limits';
import { Button, ChoiceGroup, CloseIcon, DateBox, SelectBox, TextAreaBox, TextBox } from '../../ui';
import { ReminderField } from './ReminderField';
import { TaskExtraSections, DraftChecklistCard } from './TaskExtraSections';
import { CREATE_STATUS_CHOICES, EDIT_STATUS_CHOICES, STATUS_LABEL_KEYS, TASK_PRIORITIES } from '../model/taskFormModel';
import { TaskStatus } from '../model/taskModel';
import { WhenPicker } from './WhenPicker';
import { formatBoxDay } from '../model/taskDates';
import { useTaskForm, type TaskFormController, type TaskFormProps } from './useTaskForm';

export type { TaskFormProps } from './useTaskForm';

interface PartProps {
  readonly form: TaskFormController;
  readonly props: TaskFormProps;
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

function ProjectField({ form, props }: PartProps) {
  const { t } = useTranslator();
  return (
    <ProjectPicker
      adapter={props.adapter}
      workspaceId={form.formWorkspace}
      projects={form.offeredProjects}
      value={form.values.projectId}
      onChange={(projectId) => form.patch({ projectId })}
      onProjectCreated={props.onProjectCreated}
      label={t('taskForm.field.project')}
    />
  );
}

function WhenField({ form }: { form: TaskFormController }) {
  const { t } = useTranslator();
  const { values } = form;
  return (
    <Field label={t('taskForm.field.when')} className="task-form-when">
      <WhenPicker
        value={{ plannedDate: values.plannedDate, start: values.startDate, end: values.endDate }}
        onChange={form.setWhen}
        today={form.now}
      />
    </Field>
  );
}

function DeadlineField({ form }: { form: TaskFormController }) {
  const { t, locale } = useTranslator();
  return (
    <DateBox
      label={t('taskForm.field.deadline')}
      value={form.values.deadline}
      onChange={(day) => form.patch({ deadline: day })}
      weekStart={firstDayOfWeek[locale]}
      format={(day) => formatBoxDay(day, locale)}
      placeholder={t('taskForm.field.notSet')}
      className="task-form-deadline"
    />
  );
}

function ReminderBlock({ form }: { form: TaskFormController }) {
  const { t } = useTranslator();
  const { values } = form;
  return (
    <Field label={t('taskForm.field.reminder')} className="task-form-reminder">
      <ReminderField
        value={values.reminder}
        onChange={(choice) => form.patch({ reminder: choice })}
        hasStartTime={values.startDate !== null}
        pickedAt={values.reminderAt}
        onPickedAt={(moment) => form.patch({ reminderAt: moment })}
        now={form.now}
        onSnooze={form.snooze}
      />
    </Field>
  );
}

function AlertLine({ form }: { form: TaskFormController }) {
  const { t } = useTranslator();
  return (
    <p role="alert" className="task-form-alert">
      {form.alert === null ? null : t(form.alert)}
    </p>
  );
}

function GuardSheets({ form, props }: PartProps) {
  if (form.guard === 'follow_up') {
    return (
      <FollowUpSheet
        today={toLocalDate(form.now)}
        onConfirm={async (choice) =>
          form.confirmGuard({
            to: 'follow_up',
            resurfaceDate: choice.resurface_date,
            reviewInterval: choice.review_interval,
          })
        }
        onCancel={form.cancelGuard}
      />
    );
  }
  if (form.guard === 'blocked') {
    return (
      <WaitingOnSheet
        initialText={props.task?.waitingOn ?? props.prefill?.waitingOn ?? null}
        onConfirm={async (waitingOn) => form.confirmGuard({ to: 'blocked', waitingOn })}
        onCancel={form.cancelGuard}
      />
    );
  }
  return null;
}

// A stored value this build does not offer (another version's, a hand-edited file's) stays the
// current choice, named as stored, so that an untouched save writes nothing.
function storedChoice<K extends string>(offered: readonly string[], value: K | null, label: (value: string) => string) {
  return value !== null && !offered.includes(value) ? [{ id: value, label: label(value) }] : [];
}

function EditTaskForm({ form, props }: PartProps) {
  const { t, tFormat } = useTranslator();
  const { values } = form;
  const asStored = (value: string) => tFormat('taskForm.storedValue', { value });
  const priorityOptions = [
    { id: 'none', label: t('taskForm.field.priorityPlaceholder') },
    ...TASK_PRIORITIES.map((priority) => ({ id: priority, label: priority })),
    ...storedChoice(TASK_PRIORITIES, values.priority, asStored),
  ];
  const statusOptions = [
    ...EDIT_STATUS_CHOICES.map((status) => ({ id: status, label: t(STATUS_LABEL_KEYS[status]) })),
    ...storedChoice(EDIT_STATUS_CHOICES, values.status, asStored),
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
          onChange={(title) => form.patch({ title })}
          className="task-form-title"
        />
      </header>
      <AlertLine form={form} />
      <div className="task-form-body">
        <NotesInput
          label={t('taskForm.field.notes')}
          showLabel={false}
          placeholder={t('taskForm.field.notes')}
          value={values.description ?? ''}
          onChange={(description) => form.patch({ description })}
          rows={3}
        />
        <div className="task-form-fields">
          <ProjectField form={form} props={props} />
          <SelectBox
            label={t('taskForm.field.priority')}
            options={priorityOptions}
            value={values.priority ?? 'none'}
            onChange={(id) => form.patch({ priority: id === 'none' ? null : id })}
          />
          <SelectBox
            label={t('taskForm.field.status')}
            options={statusOptions}
            value={form.guard ?? values.status}
            onChange={form.chooseStatus}
          />
          <DeadlineField form={form} />
        </div>
        <WhenField form={form} />
        <ReminderBlock form={form} />
        {props.task !== null ? (
          <TaskExtraSections
            adapter={props.adapter}
            taskId={props.task.id}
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
          <Button variant="secondary" className="task-form-delete" onPress={form.remove}>
            {t('taskList.row.deleteAction')}
          </Button>
        ) : null}
        <Button variant="primary" isDisabled={form.saving} onPress={form.save}>
          {t('taskForm.primaryCta.saveChanges')}
        </Button>
      </footer>
      <GuardSheets form={form} props={props} />
    </div>
  );
}

function NewTaskChoices({ form, props }: PartProps) {
  const { t, tFormat } = useTranslator();
  const { values, confirmed } = form;
  const offeredWorkspaces = props.workspaces ?? [];
  const statusChoices = props.prefill ? [...CREATE_STATUS_CHOICES, TaskStatus.blocked] : CREATE_STATUS_CHOICES;
  return (
    <section className="task-form-card">
      <Field label={t('taskForm.field.profile')}>
        {offeredWorkspaces.length === 0 ? (
          <p className="task-form-muted">{t('taskForm.field.notSet')}</p>
        ) : (
          <ChoiceGroup
            label={t('taskForm.field.profile')}
            value={form.workspaceId}
            isDisabled={form.workspaceLocked}
            onChange={form.chooseWorkspace}
            choices={offeredWorkspaces.map((workspace) => ({
              id: workspace.id,
              label: <span dir="auto">{workspace.name}</span>,
              textValue: workspace.name,
            }))}
            className="ui-choice-group task-form-segments"
          />
        )}
      </Field>
      <ProjectField form={form} props={props} />
      <Field label={t('taskForm.field.priority')}>
        <ChoiceGroup
          label={t('taskForm.field.priority')}
          value={values.priority}
          isClearable
          onChange={(priority) => form.patch({ priority })}
          choices={TASK_PRIORITIES.map((priority) => ({ id: priority, label: priority }))}
          className="ui-choice-group task-form-segments"
        />
      </Field>
      <Field label={t('taskForm.field.status')}>
        <ChoiceGroup<TaskStatus>
          label={t('taskForm.field.status')}
          value={values.status}
          onChange={(status) => {
            if (status !== null) form.chooseStatus(status);
          }}
          choices={statusChoices.map((status) => ({ id: status, label: t(STATUS_LABEL_KEYS[status]) }))}
          className="ui-choice-group task-form-segments"
        />
        {values.status === TaskStatus.blocked && confirmed?.to === 'blocked' && confirmed.waitingOn ? (
          <p className="task-form-muted" dir="auto">
            {tFormat('board.card.waitingOn', { text: confirmed.waitingOn })}
          </p>
        ) : null}
      </Field>
    </section>
  );
}

function NewTaskForm({ form, props }: PartProps) {
  const { t } = useTranslator();
  const { values } = form;
  const createButton = (
    <Button variant="primary" isDisabled={form.saving} onPress={form.save} className="task-form-create">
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
      <AlertLine form={form} />
      <div className="task-form-grid">
        <section className="task-form-card task-form-basics">
          <TextInput
            label={t('taskForm.field.title')}
            showLabel
            placeholder={t('taskForm.field.titlePlaceholder')}
            value={values.title}
            onChange={(title) => form.patch({ title })}
            className="task-form-title"
            autoFocus
          />
          <NotesInput
            label={t('taskForm.field.notes')}
            showLabel
            placeholder={t('taskForm.field.descriptionPlaceholder')}
            value={values.description ?? ''}
            onChange={(description) => form.patch({ description })}
            rows={4}
          />
        </section>
        <div className="task-form-side">
          <NewTaskChoices form={form} props={props} />
          <section className="task-form-card">
            <WhenField form={form} />
            <DeadlineField form={form} />
            <ReminderBlock form={form} />
          </section>
        </div>
        <DraftChecklistCard steps={form.steps} onChange={form.setSteps} />
      </div>
      <footer className="task-form-phone-foot">{createButton}</footer>
      <GuardSheets form={form} props={props} />
    </div>
  );
}

export function TaskForm(props: TaskFormProps) {
  const form = useTaskForm(props);
  return form.isEdit ? <EditTaskForm form={form} props={props} /> : <NewTaskForm form={form} props={props} />;
}
