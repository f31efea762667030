// One project's page: its board, backlog and notes; read-only while the project is archived.
// `ProjectPage` on phones, `ProjectBoardPage` on the desktop.
import { useCallback, useState, type ReactNode } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { useTranslator } from '../i18n/translator';
import { Backlog } from './Backlog';
import { Board } from './Board';
import { PhoneBoard } from './PhoneBoard';
import { BackButton, Button, MenuButton, MoreIcon, PlusIcon, SegmentedTabs, TasksIcon } from '../ui';
import { ProjectStatus, type Project } from '../projects/projectModel';
import { formatShortDay, projectCountText } from '../projects/projectOverview';
import { ColourDot, StatusPill } from '../projects/ProjectRowParts';
import { useProjectSummaries } from './useProjectSummaries';

type ProjectTab = 'board' | 'backlog' | 'notes';

export interface ProjectPageProps {
  adapter: DatabaseAdapter;
  project: Project;
  workspaceName?: string;
  reloadToken?: number;
  onCreateTask: (projectId: string, workspaceId: string) => void;
  onEditProject: () => void;
  onOpenTask: (taskId: string) => void;
  onWrote: () => void;
  /** The notes tab's body, handed in by the shell from the notes subsystem. */
  renderNotes?: (projectId: string) => ReactNode;
}

/** The state both pages share: the summary load, the tab, what the body shows. */
function useProjectPage(props: ProjectPageProps, isPhone: boolean) {
  const { t } = useTranslator();
  const { adapter, project, reloadToken } = props;
  const { summaries, state, reload } = useProjectSummaries(adapter, reloadToken);
  const [tab, setTab] = useState<ProjectTab>('board');
  const summary = summaries.find((candidate) => candidate.project.id === project.id) ?? null;
  const archived = project.status === ProjectStatus.archived;
  const hasTasks = (summary?.total ?? 0) > 0;
  const createTask = useCallback(
    () => props.onCreateTask(project.id, project.workspaceId),
    [props, project.id, project.workspaceId],
  );
  const canCreate = state === 'loaded' && !archived && hasTasks;

  const screen = {
    adapter,
    reloadToken: reloadToken ?? 0,
    workspaceFilter: 'all',
    projects: [project],
    workspaces: [],
    onOpenTask: props.onOpenTask,
    onWrote: props.onWrote,
    projectId: project.id,
    readOnly: archived,
  } as const;

  let body: ReactNode;
  if (state === 'loading') {
    body = (
      <div className={isPhone ? 'project-page-skeletons' : 'project-page-skeletons is-columns'} aria-busy="true">
        {Array.from({ length: isPhone ? 4 : 5 }, (_, n) => (
          <span key={n} className="project-skeleton-card" />
        ))}
      </div>
    );
  } else if (tab === 'notes') {
    body = props.renderNotes?.(project.id) ?? null;
  } else if (!hasTasks && !archived) {
    body = (
      <div className="project-empty">
        <TasksIcon className="project-empty-icon" />
        <h2>{t('taskList.empty.heading')}</h2>
        <Button variant="primary" onPress={createTask}>
          {t('taskList.primaryCta.create')}
        </Button>
      </div>
    );
  } else if (tab === 'board') {
    body = isPhone ? <PhoneBoard {...screen} /> : <Board {...screen} />;
  } else {
    body = <Backlog {...screen} onCreateTask={archived ? undefined : createTask} />;
  }
  return { state, reload, summary, archived, tab, setTab, body, canCreate, createTask };
}

function ProjectTabs({
  tab,
  onChange,
  children,
}: {
  tab: ProjectTab;
  onChange: (tab: ProjectTab) => void;
  children: ReactNode;
}) {
  const { t } = useTranslator();
  return (
    <SegmentedTabs
      label={t('shell.tasksView.ariaLabel')}
      tabs={[
        { id: 'board', label: t('shell.tasksView.board') },
        { id: 'backlog', label: t('shell.tasksView.backlog') },
        { id: 'notes', label: t('shell.nav.notes') },
      ]}
      selected={tab}
      onChange={onChange}
      className="project-tabs"
      listClassName="project-tab-list"
      tabClassName="project-tab"
      panelClassName="project-tab-panel"
    >
      {children}
    </SegmentedTabs>
  );
}

function ArchivedBanner({ onEdit }: { onEdit: () => void }) {
  const { t } = useTranslator();
  return (
    <div className="project-archived-banner">
      <strong>{t('projects.status.archived')}</strong>
      <span>{t('projects.page.archivedNote')}</span>
      <Button variant="secondary" onPress={onEdit}>
        {t('projects.edit')}
      </Button>
    </div>
  );
}

function MoreMenu({ onEdit }: { onEdit: () => void }) {
  const { t } = useTranslator();
  return (
    <MenuButton
      label={t('projects.page.more')}
      trigger={<MoreIcon />}
      actions={[{ id: 'edit', label: t('projects.edit') }]}
      onAction={onEdit}
      className="project-more"
    />
  );
}

function Subline({ project, workspaceName, extra }: { project: Project; workspaceName?: string; extra?: string }) {
  const { tFormat, locale } = useTranslator();
  return (
    <p className="project-page-subline">
      <ColourDot color={project.color} />
      {workspaceName ? <span dir="auto">{workspaceName}</span> : null}
      <StatusPill status={project.status ?? ProjectStatus.active} />
      {project.targetDate ? (
        <span>{tFormat('projects.row.target', { date: formatShortDay(project.targetDate, locale) })}</span>
      ) : null}
      {extra ? <span>{extra}</span> : null}
    </p>
  );
}

export function ProjectPage(props: ProjectPageProps & { onBack: () => void }) {
  const { t } = useTranslator();
  const page = useProjectPage(props, true);
  return (
    <section className="project-page is-phone" aria-labelledby="project-page-title">
      <div className="project-page-topbar">
        <BackButton className="project-back" label={t('projects.page.back')} onPress={props.onBack} />
        <MoreMenu onEdit={props.onEditProject} />
      </div>
      <h1 id="project-page-title" className="project-page-title" dir="auto">
        {props.project.name}
      </h1>
      <Subline project={props.project} workspaceName={props.workspaceName} />
      <ProjectTabs tab={page.tab} onChange={page.setTab}>
        {page.archived && page.state !== 'error' ? <ArchivedBanner onEdit={props.onEditProject} /> : null}
        {page.state === 'error' ? (
          <div role="alert" className="project-error">
            <strong>{t('projects.page.error.heading')}</strong>
            <p>{t('projects.page.error.body')}</p>
            <Button variant="primary" onPress={props.onBack}>
              {t('projects.back')}
            </Button>
          </div>
        ) : (
          page.body
        )}
      </ProjectTabs>
      {page.canCreate ? (
        <button type="button" className="project-fab" aria-label={t('taskList.primaryCta.create')} onClick={page.createTask}>
          <PlusIcon />
        </button>
      ) : null}
    </section>
  );
}

export function ProjectBoardPage(props: ProjectPageProps & { onOpenProjects: () => void }) {
  const translator = useTranslator();
  const { t } = translator;
  const page = useProjectPage(props, false);
  const counts = page.summary && page.summary.total > 0 ? projectCountText(page.summary, translator) : undefined;
  return (
    <section className="project-page is-desktop" aria-labelledby="project-page-title">
      <header className="project-page-header">
        <div className="project-page-heading">
          <button type="button" className="project-crumb" onClick={props.onOpenProjects}>
            {t('shell.nav.projects')}
          </button>
          <h1 id="project-page-title" className="project-page-title" dir="auto">
            {props.project.name}
          </h1>
          <Subline project={props.project} workspaceName={props.workspaceName} extra={counts} />
        </div>
        <div className="project-page-actions">
          <MoreMenu onEdit={props.onEditProject} />
          {page.canCreate ? (
            <Button variant="primary" onPress={page.createTask}>
              {t('taskList.primaryCta.create')}
            </Button>
          ) : null}
        </div>
      </header>
      <ProjectTabs tab={page.tab} onChange={page.setTab}>
        {page.archived && page.state !== 'error' ? <ArchivedBanner onEdit={props.onEditProject} /> : null}
        {page.state === 'error' ? (
          <div role="alert" className="project-error">
            <strong>{t('projects.page.error.heading')}</strong>
            <p>{t('projects.error.body')}</p>
            <Button variant="primary" onPress={() => page.reload(true)}>
              {t('projects.error.retry')}
            </Button>
          </div>
        ) : (
          page.body
        )}
      </ProjectTabs>
    </section>
  );
}
