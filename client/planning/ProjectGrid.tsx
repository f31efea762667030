// The projects overview on the desktop: a table grouped by workspace.
import type { ReactNode } from 'react';
import { pluralKey, useTranslator } from '../i18n/translator';
import { Button, PlusIcon, ProjectsIcon } from '../ui';
import type { ProjectSummary } from '../projects/projectModel';
import type { ProjectOverviewProps } from './ProjectList';
import { formatShortDay, groupProjects, statusOf } from '../projects/projectOverview';
import { useProjectSummaries } from './useProjectSummaries';
import { ArchivedSection, ColourDot, ProgressBar, StatusPill } from '../projects/ProjectRowParts';

const kColumns = [
  'projects.form.name',
  'projects.form.workspace',
  'projects.grid.open',
  'projects.grid.overdue',
  'projects.row.progress',
  'projects.grid.target',
] as const;

function GridRow({
  summary,
  workspaceName,
  onOpen,
}: {
  summary: ProjectSummary;
  workspaceName: string;
  onOpen: () => void;
}) {
  const { t, tFormat, formatCount, locale } = useTranslator();
  const { project } = summary;
  const status = statusOf(summary);
  return (
    <div
      role="row"
      className="project-grid-row"
      tabIndex={0}
      onClick={onOpen}
      onKeyDown={(event) => event.key === 'Enter' && onOpen()}
    >
      <span role="cell" className="project-grid-name">
        <ColourDot color={project.color} />
        <span dir="auto">{project.name}</span>
        {status !== 'active' ? <StatusPill status={status} /> : null}
      </span>
      <span role="cell" dir="auto">
        {workspaceName}
      </span>
      <span role="cell">{formatCount(summary.open)}</span>
      <span role="cell">{formatCount(summary.overdue)}</span>
      <span role="cell" className="project-grid-progress">
        {summary.progress === null ? (
          t('taskList.empty.heading')
        ) : (
          <>
            <ProgressBar value={summary.progress} />
            {tFormat('projects.grid.percent', { pct: formatCount(summary.progress) })}
          </>
        )}
      </span>
      <span role="cell">{project.targetDate ? formatShortDay(project.targetDate, locale) : ''}</span>
    </div>
  );
}

export function ProjectGrid(props: ProjectOverviewProps) {
  const { t, tFormat, formatCount } = useTranslator();
  const { summaries, state, reload } = useProjectSummaries(props.adapter, props.reloadToken);
  const overview = groupProjects(summaries, props.workspaces, props.workspaceFilter);
  const empty = state === 'loaded' && overview.shownCount === 0 && overview.archived.length === 0;
  const nameOf = (workspaceId: string) => props.workspaces.find((w) => w.id === workspaceId)?.name ?? '';
  let subline = '\u00a0';
  if (empty) subline = t('projects.grid.emptySubline');
  else if (state === 'loaded') {
    const projects = tFormat(pluralKey('projects.grid.count', overview.shownCount), { N: formatCount(overview.shownCount) });
    const groups = overview.groups.length;
    const workspaces = tFormat(pluralKey('projects.grid.workspaces', groups), { N: formatCount(groups) });
    subline = tFormat('projects.grid.subline', { projects, workspaces });
  }
  const newButton = (
    <Button variant="primary" onPress={props.onNewProject}>
      <PlusIcon />
      {t('projects.new')}
    </Button>
  );
  const rowOf = (summary: ProjectSummary) => (
    <GridRow
      key={summary.project.id}
      summary={summary}
      workspaceName={nameOf(summary.project.workspaceId)}
      onOpen={() => props.onOpenProject(summary.project.id)}
    />
  );
  let body: ReactNode;
  if (state === 'error') {
    body = (
      <div role="alert" className="project-error">
        <strong>{t('projects.error.heading')}</strong>
        <p>{t('projects.error.body')}</p>
        <Button variant="primary" onPress={() => reload(true)}>
          {t('projects.error.retry')}
        </Button>
      </div>
    );
  } else if (empty) {
    body = (
      <div className="project-empty">
        <ProjectsIcon className="project-empty-icon" />
        <h2>{t('projects.empty')}</h2>
        {newButton}
      </div>
    );
  } else {
    body = (
      <div role="table" aria-label={t('shell.nav.projects')} aria-busy={state === 'loading'} className="project-grid">
        <div role="row" className="project-grid-row project-grid-head">
          {kColumns.map((key) => (
            <span key={key} role="columnheader">
              {t(key)}
            </span>
          ))}
        </div>
        {state === 'loading'
          ? [0, 1, 2].map((n) => (
              <div key={n} role="row" className="project-grid-row project-skeleton">
                <span role="cell" className="project-skeleton-line" />
              </div>
            ))
          : overview.groups.map((group) => (
              <div key={group.workspace.id} role="rowgroup" className="project-grid-group">
                <div role="row" className="project-grid-group-head">
                  <span role="cell" dir="auto">
                    {group.workspace.name}
                  </span>
                </div>
                {group.summaries.map(rowOf)}
              </div>
            ))}
        {state === 'loaded' && overview.archived.length > 0 ? (
          <ArchivedSection count={overview.archived.length}>
            <div role="rowgroup" className="project-grid-group">
              {overview.archived.map(rowOf)}
            </div>
          </ArchivedSection>
        ) : null}
      </div>
    );
  }
  return (
    <section className="project-grid-page" aria-labelledby="project-grid-title">
      <header className="project-grid-header">
        <div>
          <h1 id="project-grid-title">{t('shell.nav.projects')}</h1>
          <p className="project-grid-subline">{subline}</p>
        </div>
        {!empty && state !== 'error' ? newButton : null}
      </header>
      {body}
    </section>
  );
}
