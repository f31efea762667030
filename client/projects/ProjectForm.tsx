// Creating and editing a project: a full page on phones, a dialog on the desktop.
import { useRef, useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { normalizeText } from '../data/text';
import { newUuidV7 } from '../data/uuid';
import { MAX_TEXT_LENGTH } from '../changelog/limits';
import { firstDayOfWeek } from '../i18n/locale';
import { useTranslator } from '../i18n/translator';
import { BackButton, Button, CheckIcon, ChoiceGroup, DateBox, ModalDialog, SelectBox, TextAreaBox, TextBox } from '../ui';
import type { Workspace } from '../workspaces/workspaceStore';
import { defaultProjectColor, PROJECT_PALETTE, ProjectStatus, type Project, type ProjectChanges } from './projectModel';
import { PROJECT_STATUS_KEYS } from './projectOverview';
import { createProject, updateProject } from './projectRepository';
import { reportFailure } from '../data/reportFailure';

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

const kStatuses = [ProjectStatus.active, ProjectStatus.onHold, ProjectStatus.archived] as const;

function initialWorkspace(props: ProjectFormProps): string | null {
  if (props.project) return props.project.workspaceId;
  if (props.defaultWorkspaceId !== null) return props.defaultWorkspaceId;
  return props.workspaces.find((workspace) => workspace.archivedAt === null)?.id ?? null;
}

export function ProjectForm(props: ProjectFormProps) {
  const { t, tFormat, locale } = useTranslator();
  const { project } = props;
  const layout = props.layout ?? 'page';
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

  const active = props.workspaces.filter((workspace) => workspace.archivedAt === null);
  const workspaceName = props.workspaces.find((workspace) => workspace.id === workspaceId)?.name ?? '';
  const paletteColor = PROJECT_PALETTE.find((entry) => entry.toUpperCase() === color.toUpperCase());

  const nameField = (
    <TextBox
      value={name}
      onChange={(next) => {
        setName(next);
        if (next.trim() !== '') setNameInvalid(false);
      }}
      label={t('projects.form.name')}
      placeholder={t('projects.form.namePlaceholder')}
      maxLength={MAX_TEXT_LENGTH}
      isInvalid={nameInvalid}
      className="project-form-field is-wide"
    >
      {nameInvalid ? (
        <p role="alert" className="project-form-error">
          {t('projects.form.nameRequired')}
        </p>
      ) : null}
    </TextBox>
  );
  const workspaceField =
    project === null ? (
      <div className="project-form-field">
        <SelectBox
          label={t('projects.form.workspace')}
          options={active.map((workspace) => ({ id: workspace.id, label: workspace.name }))}
          value={workspaceId ?? ''}
          onChange={(id) => {
            setWorkspaceId(id);
            setNoWorkspace(false);
          }}
        />
      </div>
    ) : (
      <div className="project-form-field">
        <span className="ui-field-label">{t('projects.form.workspace')}</span>
        <p className="project-form-locked" dir="auto">
          {workspaceName}
        </p>
        <p className="project-form-hint">{t('projects.form.workspaceHint')}</p>
      </div>
    );
  const colourField = (
    <div className="project-form-field is-wide">
      <span className="ui-field-label">{t('projects.form.colour')}</span>
      <ChoiceGroup
        label={t('projects.form.colour')}
        value={paletteColor ?? null}
        onChange={(next) => next !== null && setColor(next)}
        choices={PROJECT_PALETTE.map((entry, index) => ({
          id: entry,
          textValue: tFormat('projects.form.colourN', { N: String(index + 1) }),
          label: (
            <span className="project-swatch" style={{ background: entry }}>
              {entry === paletteColor ? <CheckIcon /> : null}
            </span>
          ),
        }))}
        className="project-swatches"
        choiceClassName="project-swatch-choice"
      />
    </div>
  );
  const descriptionField = (
    <TextAreaBox
      value={description}
      onChange={setDescription}
      label={t('projects.form.description')}
      placeholder={t('projects.form.descriptionPlaceholder')}
      maxLength={MAX_TEXT_LENGTH}
      className="project-form-field is-wide"
      inputClassName="ui-input project-form-description"
    />
  );
  const statusField = (
    <div className="project-form-field is-wide">
      <span className="ui-field-label">{t('projects.form.status')}</span>
      <ChoiceGroup
        label={t('projects.form.status')}
        value={status}
        onChange={(next) => next !== null && setStatus(next)}
        choices={kStatuses.map((entry) => ({ id: entry, label: t(PROJECT_STATUS_KEYS[entry]) }))}
        className="ui-choice-group project-status-choice"
      />
      <p className="project-form-hint">{t('projects.form.statusNote')}</p>
    </div>
  );
  const targetField = (
    <div className="project-form-field">
      <DateBox
        label={t('projects.form.targetDate')}
        value={targetDate}
        onChange={setTargetDate}
        weekStart={firstDayOfWeek[locale]}
      />
      {targetDate === null ? <p className="project-form-hint">{t('projects.form.noTargetDate')}</p> : null}
    </div>
  );
  const errorLine =
    saveFailed || noWorkspace ? (
      <p role="alert" className="project-form-error is-wide">
        {t(saveFailed ? 'projects.form.saveError' : 'taskForm.validation.noActiveWorkspace')}
      </p>
    ) : null;
  const saveButton = (
    <Button variant="primary" type="submit" isDisabled={savingShown} className="project-form-save">
      {t('projects.form.save')}
    </Button>
  );
  const fields =
    layout === 'page'
      ? [nameField, workspaceField, colourField, descriptionField, statusField, targetField]
      : [nameField, workspaceField, targetField, colourField, descriptionField, statusField];

  return (
    <form
      className={`project-form is-${layout}`}
      onSubmit={(event) => {
        event.preventDefault();
        void save();
      }}
    >
      {layout === 'page' ? (
        <header className="project-form-head">
          <BackButton className="project-back" label={t('projects.back')} onPress={props.onCancel} />
          <h1>{t(project ? 'projects.edit' : 'projects.new')}</h1>
        </header>
      ) : null}
      <div className="project-form-grid">
        {fields.map((field, index) => (
          <div key={index} style={{ display: 'contents' }}>
            {field}
          </div>
        ))}
        {errorLine}
      </div>
      <footer className="project-form-foot">
        {layout === 'dialog' ? (
          <Button variant="secondary" onPress={props.onCancel}>
            {t('app.cancel')}
          </Button>
        ) : null}
        {saveButton}
      </footer>
    </form>
  );
}

export interface ProjectFormDialogProps extends Omit<ProjectFormProps, 'layout' | 'onCancel'> {
  visible: boolean;
  onClose: () => void;
}

export function ProjectFormDialog({ visible, onClose, ...form }: ProjectFormDialogProps) {
  const { t } = useTranslator();
  if (!visible) return null;
  const title = t(form.project ? 'projects.edit' : 'projects.new');
  return (
    <ModalDialog
      label={title}
      onClose={onClose}
      overlayClassName="ui-modal-overlay project-dialog-overlay"
      className="ui-modal project-dialog"
      dialogClassName="ui-dialog project-dialog-body"
    >
      <div className="project-dialog-title">
        <h2>{title}</h2>
        <button type="button" className="project-dialog-close" aria-label={t('app.cancel')} onClick={onClose}>
          ×
        </button>
      </div>
      {/* A new project counts as its own: each gets a fresh form. */}
      <ProjectForm key={form.project?.id ?? 'new'} {...form} layout="dialog" onCancel={onClose} />
    </ModalDialog>
  );
}
