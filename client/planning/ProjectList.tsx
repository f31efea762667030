// The projects overview on phones: a list of project cards grouped by workspace.
import { useTranslator } from '../i18n/translator';
import { Button, PlusIcon, ProjectsIcon } from '../ui';
import type { DatabaseAdapter } from '../data/adapter';
import type { ProjectSummary } from '../projects/projectModel';
import {
  formatShortDay,
  groupProjects,
  projectCountText,
  statusOf,
  type OverviewWorkspace,
} from '../projects/projectOverview';
import { useProjectSummaries } from './useProjectSummaries';
import { ArchivedSection, ColourDot, ProgressBar, StatusPill } from '../projects/ProjectRowParts';

export interface ProjectOverviewProps {
  adapter: DatabaseAdapter;
  reloadToken?: number;
  workspaceFilter: string;
  workspaces: readonly OverviewWorkspace[];
  onOpenProject: (projectId: string) => void;
  onNewProject: () => void;
}

function ProjectListRow({ summary, onOpen }: { summary: ProjectSummary; onOpen: () => void }) {
  const translator = useTranslator();
  const { tFormat, locale } = translator;
  const { project } = summary;
  const status = statusOf(summary);
  return (
    <li>
      <button type="button" className="project-list-row" onClick={onOpen}>
        <ColourDot color={project.color} />
        <span className="project-list-row-text">
          <span className="project-list-row-name">
            <span dir="auto">{project.name}</span>
            {status !== 'active' ? <StatusPill status={status} /> : null}
          </span>
          <span className="project-list-row-meta">
            {projectCountText(summary, translator)}
            {project.targetDate
              ? ` · ${tFormat('projects.row.target', { date: formatShortDay(project.targetDate, locale) })}`
              : null}
          </span>
          {summary.progress !== null ? <ProgressBar value={summary.progress} /> : null}
        </span>
      </button>
    </li>
  );
}

export function ProjectList(props: ProjectOverviewProps) {
  const { t } = useTranslator();
  const { summaries, state, reload } = useProjectSummaries(props.adapter, props.reloadToken);
  const overview = groupProjects(summaries, props.workspaces, props.workspaceFilter);
  const empty = state === 'loaded' && overview.shownCount === 0 && overview.archived.length === 0;
  const newButton = (
    <Button variant="primary" onPress={props.onNewProject}>
      <PlusIcon />
      {t('projects.new')}
    </Button>
  );
  if (state === 'error') {
    return (
      <div role="alert" className="project-error">
        <strong>{t('projects.error.heading')}</strong>
        <p>{t('projects.error.body')}</p>
        <Button variant="primary" onPress={() => reload(true)}>
          {t('projects.error.retry')}
        </Button>
      </div>
    );
  }
  return (
    <section className="project-list" aria-label={t('shell.nav.projects')}>
      {!empty ? <div className="project-toolbar">{newButton}</div> : null}
      {state === 'loading' ? (
        <div className="project-skeletons" aria-busy="true" aria-label={t('projects.loading')}>
          {[55, 48, 41].map((width) => (
            <div key={width} className="project-skeleton">
              <span className="project-skeleton-line" style={{ inlineSize: `${width}%` }} />
              <span className="project-skeleton-line" style={{ inlineSize: '80%' }} />
            </div>
          ))}
        </div>
      ) : empty ? (
        <div className="project-empty">
          <ProjectsIcon className="project-empty-icon" />
          <h2>{t('projects.empty')}</h2>
          {newButton}
        </div>
      ) : (
        <>
          {overview.groups.map((group) => (
            <div key={group.workspace.id} className="project-group">
              <h2 className="project-group-name" dir="auto">
                {group.workspace.name}
              </h2>
              <ul className="project-cards">
                {group.summaries.map((summary) => (
                  <ProjectListRow
                    key={summary.project.id}
                    summary={summary}
                    onOpen={() => props.onOpenProject(summary.project.id)}
                  />
                ))}
              </ul>
            </div>
          ))}
          {overview.archived.length > 0 ? (
            <ArchivedSection count={overview.archived.length}>
              <ul className="project-cards">
                {overview.archived.map((summary) => (
                  <ProjectListRow
                    key={summary.project.id}
                    summary={summary}
                    onOpen={() => props.onOpenProject(summary.project.id)}
                  />
                ))}
              </ul>
            </ArchivedSection>
          ) : null}
        </>
      )}
    </section>
  );
}
