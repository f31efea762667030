// The new-task page: the task form as a full page of the main column.
import type { DatabaseAdapter } from '../../data/adapter';
import { useTranslator } from '../../i18n/translator';
import type { NewProject, Project } from '../../projects/projectModel';
import { TASKS_VIEW_NAV_KEYS, type TasksView } from '../model/tasksViews';
import { ErrorBoundary } from '../../ui/ErrorBoundary';
import { TaskForm } from './TaskForm';
import type { TaskPrefill } from '../model/taskFormModel';
import type { TaskStatus } from '../model/taskModel';
import { useScreenProps, type ScreenOwnProps } from '../../screens/screenEnvironment';

export interface NewTaskPageProps {
  adapter: DatabaseAdapter;
  workspaceId: string | null;
  workspaces: readonly { readonly id: string; readonly name: string }[];
  projects: readonly Project[];
  from: TasksView;
  initialStatus?: TaskStatus;
  initialProjectId?: string | null;
  prefill?: TaskPrefill;
  onCreated?: (taskId: string) => void;
  onProjectCreated?: (project: NewProject) => void;
  onSaved: () => void;
  onCancel: () => void;
}

export function NewTaskPage(own: ScreenOwnProps<NewTaskPageProps>) {
  const props = useScreenProps(own);
  const { t } = useTranslator();
  return (
    <section aria-label={t('app.region.createTask')} className="new-task-page">
      <ErrorBoundary
        message={t('shell.screenError.message')}
        actionLabel={t('shell.screenError.reload')}
        secondary={{ label: t('app.cancel'), onPress: props.onCancel }}
      >
        <TaskForm
          adapter={props.adapter}
          workspaceId={props.workspaceId}
          workspaces={props.workspaces}
          projects={props.projects}
          task={null}
          isEdit={false}
          breadcrumb={`${t(TASKS_VIEW_NAV_KEYS[props.from])} / ${t('taskForm.newTask.title')}`}
          initialStatus={props.initialStatus}
          initialProjectId={props.initialProjectId}
          prefill={props.prefill}
          onCreated={props.onCreated}
          onProjectCreated={props.onProjectCreated}
          onSaved={props.onSaved}
          onCancel={props.onCancel}
        />
      </ErrorBoundary>
    </section>
  );
}
