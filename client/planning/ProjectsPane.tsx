// The projects pane: the overview or one project's page, and the project form over them
// (a page on phones, a dialog on the desktop).
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import type { Workspace } from '../workspaces/workspaceStore';
import { ProjectStatus, type Project } from '../projects/projectModel';
import { ProjectForm, ProjectFormDialog } from '../projects/ProjectForm';
import { ProjectGrid } from './ProjectGrid';
import { ProjectList } from './ProjectList';
import { ProjectBoardPage, ProjectPage } from './ProjectPages';
import { useScreenProps, type ScreenOwnProps } from '../screens/screenEnvironment';

export interface ProjectsPaneProps {
  adapter: DatabaseAdapter;
  reloadToken: number;
  isPhone: boolean;
  workspaceFilter: string;
  /** Every workspace, archived ones included (the environment holds the active ones). */
  workspaces: readonly Workspace[];
  projects: readonly Project[];
  openProjectId: string | null;
  onOpenProject: (projectId: string) => void;
  onOpenProjects: () => void;
  onCreateTask: (projectId: string) => void;
  onOpenTask: (taskId: string) => void;
  onWrote: () => void;
  /** A project page's notes tab, from the notes subsystem. */
  renderNotes?: (projectId: string) => ReactNode;
}

type FormState = { readonly project: Project | null } | null;

export function ProjectsPane(own: ScreenOwnProps<ProjectsPaneProps>) {
  const props = useScreenProps(own);
  const [form, setForm] = useState<FormState>(null);
  // A project saved on the phone opens once the root has loaded it.
  const pendingOpen = useRef<string | null>(null);
  const { onOpenProject } = props;
  useEffect(() => {
    const id = pendingOpen.current;
    if (id !== null && props.projects.some((project) => project.id === id)) {
      pendingOpen.current = null;
      onOpenProject(id);
    }
  }, [props.projects, onOpenProject]);

  const active = props.workspaces.filter((workspace) => workspace.archivedAt === null);
  const project = props.projects.find((candidate) => candidate.id === props.openProjectId) ?? null;
  const usedColors = props.projects
    .filter((candidate) => candidate.status !== ProjectStatus.archived)
    .map((candidate) => candidate.color);
  const formProps = {
    adapter: props.adapter,
    project: form?.project ?? null,
    workspaces: props.workspaces,
    defaultWorkspaceId: props.workspaceFilter !== 'all' ? props.workspaceFilter : null,
    usedColors,
  };
  const saved = (stored: Project) => {
    setForm(null);
    props.onWrote();
    if (props.isPhone) pendingOpen.current = stored.id;
  };

  if (props.isPhone && form !== null) {
    return <ProjectForm {...formProps} layout="page" onSaved={saved} onCancel={() => setForm(null)} />;
  }
  const overview = {
    adapter: props.adapter,
    reloadToken: props.reloadToken,
    workspaceFilter: props.workspaceFilter,
    workspaces: active,
    onOpenProject: props.onOpenProject,
    onNewProject: () => setForm({ project: null }),
  };
  const page =
    project === null
      ? null
      : {
          adapter: props.adapter,
          project,
          workspaceName: props.workspaces.find((workspace) => workspace.id === project.workspaceId)?.name,
          reloadToken: props.reloadToken,
          onCreateTask: (projectId: string) => props.onCreateTask(projectId),
          onEditProject: () => setForm({ project }),
          onOpenTask: props.onOpenTask,
          onWrote: props.onWrote,
          ...(props.renderNotes !== undefined && { renderNotes: props.renderNotes }),
        };
  let screen;
  if (page === null) screen = props.isPhone ? <ProjectList {...overview} /> : <ProjectGrid {...overview} />;
  else if (props.isPhone) screen = <ProjectPage key={page.project.id} {...page} onBack={props.onOpenProjects} />;
  else screen = <ProjectBoardPage key={page.project.id} {...page} onOpenProjects={props.onOpenProjects} />;
  return (
    <>
      {screen}
      {!props.isPhone ? (
        <ProjectFormDialog visible={form !== null} {...formProps} onSaved={saved} onClose={() => setForm(null)} />
      ) : null}
    </>
  );
}
