// The project form's state and its save; `ProjectForm` renders it as a page or a dialog.
import { useRef, useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { reportFailure } from '../data/reportFailure';
import { normalizeText } from '../data/text';
import { newUuidV7 } from '../data/uuid';
import type { Workspace } from '../workspaces/workspaceStore';
import { defaultProjectColor, ProjectStatus, type Project, type ProjectChanges } from './projectModel';
import { createProject, updateProject } from './projectRepository';

export interface ProjectFormProps {
  adapter: DatabaseAdapter;
  project: Project | null;
  workspaces: readonly Workspace[];
  defaultWorkspaceId: string | null;
  usedColors: readonly string[];
  onSaved: (project: Project) => void;
  onCancel: () => void;
  layout?: 'page' | 'dialog';
}

function initialWorkspace(props: ProjectFormProps): string | null {
  if (props.project) return props.project.workspaceId;
  if (props.defaultWorkspaceId !== null) return props.defaultWorkspaceId;
  return props.workspaces.find((workspace) => workspace.archivedAt === null)?.id ?? null;
}

/** The form's fields and its save: the name is required, a new project needs a workspace, an edit writes only what changed. */
export function useProjectForm(props: ProjectFormProps) {
  const { project } = props;
  const [name, setName] = useState(project?.name ?? '');
  const [workspaceId, setWorkspaceId] = useState<string | null>(() => initialWorkspace(props));
  const [color, setColor] = useState(() => project?.color ?? defaultProjectColor(props.usedColors));
  const [description, setDescription] = useState(project?.description ?? '');
  const [status, setStatus] = useState<ProjectStatus>((project?.status as ProjectStatus | null) ?? ProjectStatus.active);
  const [targetDate, setTargetDate] = useState<string | null>(project?.targetDate ?? null);
  const [nameInvalid, setNameInvalid] = useState(false);
  const [saveFailed, setSaveFailed] = useState(false);
  const [noWorkspace, setNoWorkspace] = useState(false);
  const saving = useRef(false);
  const [savingShown, setSavingShown] = useState(false);

  const save = async () => {
    const trimmed = name.trim();
    if (trimmed === '') {
      setNameInvalid(true);
      return;
    }
    if (saving.current) return;
    // Checked before the saving mark, which nothing would clear after an early stop.
    if (project === null && workspaceId === null) {
      setNoWorkspace(true);
      return;
    }
    const text = description.trim() === '' ? null : description.trim();
    saving.current = true;
    setSavingShown(true);
    setSaveFailed(false);
    try {
      let saved: Project;
      if (project !== null) {
        const changes: { -readonly [K in keyof ProjectChanges]: ProjectChanges[K] } = {};
        if (trimmed !== project.name) changes.name = trimmed;
        if (color !== project.color) changes.color = color;
        if (text !== (project.description ?? null)) changes.description = text;
        if (status !== ((project.status as ProjectStatus | null) ?? ProjectStatus.active)) changes.status = status;
        if (targetDate !== (project.targetDate ?? null)) changes.targetDate = targetDate;
        await updateProject(props.adapter, project, changes);
        saved = { ...project, ...changes };
      } else {
        const created = {
          id: newUuidV7(),
          workspaceId: workspaceId!,
          name: trimmed,
          color,
          createdAt: new Date().toISOString(),
          description: text,
          status,
          targetDate,
        };
        await createProject(props.adapter, created);
        saved = created;
      }
      // What the page shows next is what was stored.
      saved = {
        ...saved,
        name: normalizeText(saved.name),
        description: saved.description && normalizeText(saved.description),
      };
      saving.current = false;
      setSavingShown(false);
      props.onSaved(saved);
      return;
    } catch (error) {
      reportFailure('failed to save the project', error);
      setSaveFailed(true);
    }
    saving.current = false;
    setSavingShown(false);
  };

  return {
    name,
    setName,
    workspaceId,
    setWorkspaceId,
    color,
    setColor,
    description,
    setDescription,
    status,
    setStatus,
    targetDate,
    setTargetDate,
    nameInvalid,
    setNameInvalid,
    saveFailed,
    noWorkspace,
    setNoWorkspace,
    savingShown,
    save,
  };
}
