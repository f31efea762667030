// The editor's project box: choose a project of the workspace, or type a new name to create one.
import { useRef, useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { newUuidV7 } from '../data/uuid';
import { useTranslator } from '../i18n/translator';
import { MAX_TEXT_LENGTH } from '../changelog/limits';
import { ComboBoxField } from '../ui';
import { PROJECT_PALETTE, type NewProject, type Project } from './projectModel';
import { createProject } from './projectRepository';

export interface ProjectPickerProps {
  readonly adapter: DatabaseAdapter;
  /** Where new projects go; null creates none. */
  readonly workspaceId: string | null;
  readonly projects: readonly Pick<Project, 'id' | 'name'>[];
  readonly value: string | null;
  readonly onChange: (id: string | null) => void;
  readonly onProjectCreated?: (project: NewProject) => void;
  readonly label: string;
}

export function ProjectPicker(props: ProjectPickerProps) {
  const { t } = useTranslator();
  // Trimmed name to the id its create uses: a name typed twice while the create runs is one project.
  const resolver = useRef(new Map<string, string>());
  const [provisional, setProvisional] = useState<readonly NewProject[]>([]);
  const [failed, setFailed] = useState(false);

  const items = [
    ...props.projects.map((project) => ({ id: project.id, label: project.name })),
    ...provisional
      .filter((made) => !props.projects.some((project) => project.id === made.id))
      .map((made) => ({ id: made.id, label: made.name })),
  ];

  const create = (typed: string) => {
    const name = typed.trim();
    if (name === '' || props.workspaceId === null) return;
    if (name.length > MAX_TEXT_LENGTH) {
      setFailed(true);
      return;
    }
    setFailed(false);
    let id = resolver.current.get(name);
    if (id === undefined) {
      id = newUuidV7();
      resolver.current.set(name, id);
    }
    const project: NewProject = {
      id,
      workspaceId: props.workspaceId,
      name,
      color: PROJECT_PALETTE[props.projects.length % PROJECT_PALETTE.length]!,
      createdAt: new Date().toISOString(),
    };
    setProvisional((current) => [...current.filter((made) => made.id !== project.id), project]);
    props.onChange(project.id);
    createProject(props.adapter, project).then(
      () => {
        // Once stored, the name is a project of the list: typing it again chooses it, and a new
        // project of that name would get a fresh id rather than repeat an operation already sent.
        resolver.current.delete(name);
        props.onProjectCreated?.(project);
      },
      () => {
        // Nothing was stored: the item goes, so that no task is given a project that does not exist.
        setProvisional((current) => current.filter((made) => made.id !== project.id));
        props.onChange(null);
        setFailed(true);
      },
    );
  };

  return (
    <div className="project-picker">
      <ComboBoxField
        label={props.label}
        items={items}
        value={props.value}
        onChange={props.onChange}
        onCreate={create}
        placeholder={t('taskForm.projectSelect.placeholder')}
        maxLength={MAX_TEXT_LENGTH + 1}
      />
      {failed ? (
        <p role="alert" className="project-picker-error">
          {t('taskForm.projectSelect.createError')}
        </p>
      ) : null}
    </div>
  );
}
