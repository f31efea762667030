// Creating and editing a project: a full page on phones, a dialog on the desktop.
import { MAX_TEXT_LENGTH } from '../changelog/limits';
import { firstDayOfWeek } from '../i18n/locale';
import { useTranslator } from '../i18n/translator';
import { BackButton, Button, CheckIcon, ChoiceGroup, DateBox, ModalDialog, SelectBox, TextAreaBox, TextBox } from '../ui';
import { PROJECT_PALETTE, ProjectStatus } from './projectModel';
import { PROJECT_STATUS_KEYS } from './projectOverview';
import { useProjectForm, type ProjectFormProps } from './useProjectForm';

export type { ProjectFormProps } from './useProjectForm';

const kStatuses = [ProjectStatus.active, ProjectStatus.onHold, ProjectStatus.archived] as const;

function ColourField({ color, onChange }: { color: string; onChange: (color: string) => void }) {
  const { t, tFormat } = useTranslator();
  const paletteColor = PROJECT_PALETTE.find((entry) => entry.toUpperCase() === color.toUpperCase());
  return (
    <div className="project-form-field is-wide">
      <span className="ui-field-label">{t('projects.form.colour')}</span>
      <ChoiceGroup
        label={t('projects.form.colour')}
        value={paletteColor ?? null}
        onChange={(next) => next !== null && onChange(next)}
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
}

function StatusField({ status, onChange }: { status: ProjectStatus; onChange: (status: ProjectStatus) => void }) {
  const { t } = useTranslator();
  return (
    <div className="project-form-field is-wide">
      <span className="ui-field-label">{t('projects.form.status')}</span>
      <ChoiceGroup
        label={t('projects.form.status')}
        value={status}
        onChange={(next) => next !== null && onChange(next)}
        choices={kStatuses.map((entry) => ({ id: entry, label: t(PROJECT_STATUS_KEYS[entry]) }))}
        className="ui-choice-group project-status-choice"
      />
      <p className="project-form-hint">{t('projects.form.statusNote')}</p>
    </div>
  );
}

export function ProjectForm(props: ProjectFormProps) {
  const { t, locale } = useTranslator();
  const { project } = props;
  const layout = props.layout ?? 'page';
  const form = useProjectForm(props);
  const active = props.workspaces.filter((workspace) => workspace.archivedAt === null);
  const workspaceName = props.workspaces.find((workspace) => workspace.id === form.workspaceId)?.name ?? '';

  const nameField = (
    <TextBox
      value={form.name}
      onChange={(next) => {
        form.setName(next);
        if (next.trim() !== '') form.setNameInvalid(false);
      }}
      label={t('projects.form.name')}
      placeholder={t('projects.form.namePlaceholder')}
      maxLength={MAX_TEXT_LENGTH}
      isInvalid={form.nameInvalid}
      className="project-form-field is-wide"
    >
      {form.nameInvalid ? (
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
          value={form.workspaceId ?? ''}
          onChange={(id) => {
            form.setWorkspaceId(id);
            form.setNoWorkspace(false);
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
  const colourField = <ColourField color={form.color} onChange={form.setColor} />;
  const descriptionField = (
    <TextAreaBox
      value={form.description}
      onChange={form.setDescription}
      label={t('projects.form.description')}
      placeholder={t('projects.form.descriptionPlaceholder')}
      maxLength={MAX_TEXT_LENGTH}
      className="project-form-field is-wide"
      inputClassName="ui-input project-form-description"
    />
  );
  const statusField = <StatusField status={form.status} onChange={form.setStatus} />;
  const targetField = (
    <div className="project-form-field">
      <DateBox
        label={t('projects.form.targetDate')}
        value={form.targetDate}
        onChange={form.setTargetDate}
        weekStart={firstDayOfWeek[locale]}
      />
      {form.targetDate === null ? <p className="project-form-hint">{t('projects.form.noTargetDate')}</p> : null}
    </div>
  );
  const errorLine =
    form.saveFailed || form.noWorkspace ? (
      <p role="alert" className="project-form-error is-wide">
        {t(form.saveFailed ? 'projects.form.saveError' : 'taskForm.validation.noActiveWorkspace')}
      </p>
    ) : null;
  const saveButton = (
    <Button variant="primary" type="submit" isDisabled={form.savingShown} className="project-form-save">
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
        void form.save();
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
