// The edit dialog: the task form over the page, modal, focus kept inside and given back on close.
import type { ReactNode } from 'react';
import type { DatabaseAdapter } from '../../data/adapter';
import { useTranslator } from '../../i18n/translator';
import type { NewProject, Project } from '../../projects/projectModel';
import { ModalDialog } from '../../ui';
import { ErrorBoundary } from '../../ui/ErrorBoundary';
import { TaskForm } from './TaskForm';
import type { TaskForEdit } from '../model/taskModel';
import { useScreenProps, type ScreenOwnProps } from '../../screens/screenEnvironment';

export interface TaskEditDialogProps {
  state: { readonly mode: 'edit'; readonly task: TaskForEdit };
  adapter: DatabaseAdapter;
  workspaceId: string | null;
  projects: readonly Project[];
  onProjectCreated?: (project: NewProject) => void;
  onSaved: () => void;
  onCancel: () => void;
  reloadToken?: number;
  onWrote?: () => void;
  onDeleted?: () => void;
  onSnoozeReminder?: (taskId: string) => void;
  /** Sections that other screens add under the form's fields. */
  sections?: ReactNode;
}

export function TaskEditDialog(own: ScreenOwnProps<TaskEditDialogProps>) {
  const props = useScreenProps(own);
  const { t } = useTranslator();
  const { task } = props.state;
  return (
    <ModalDialog
      label={t('app.region.editTask')}
      onClose={props.onCancel}
      overlayClassName="ui-modal-overlay task-edit-overlay"
      className="ui-modal task-edit-dialog"
      dialogClassName="ui-dialog task-edit-dialog-body"
    >
      <section aria-label={t('app.region.editTask')} className="task-edit-region">
        {/* A failure inside the editor or its sheets stays in the dialog; the window behind is untouched. */}
        <ErrorBoundary
          message={t('shell.dialogError.message')}
          actionLabel={t('shell.screenError.reload')}
          onReload={props.onReload}
          reloadToken={props.reloadToken}
          secondary={{ label: t('taskForm.close'), onPress: props.onCancel }}
          className="task-form-error"
        >
          <TaskForm
            // Another task gets a fresh form.
            key={task.id}
            adapter={props.adapter}
            workspaceId={props.workspaceId}
            projects={props.projects}
            task={task}
            isEdit
            onSaved={props.onSaved}
            onProjectCreated={props.onProjectCreated}
            onCancel={props.onCancel}
            onWrote={props.onWrote}
            reloadToken={props.reloadToken}
            onDeleted={props.onDeleted}
            onSnoozeReminder={props.onSnoozeReminder}
            sections={props.sections}
          />
        </ErrorBoundary>
      </section>
    </ModalDialog>
  );
}
