// Rename, add, archive and unarchive workspaces from the settings panel.
import { Fragment, useId, useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import {
  createWorkspace,
  NEW_WORKSPACE_COLOR,
  renameWorkspace,
  setWorkspaceArchived,
  type Workspace,
} from '../workspaces/workspaceStore';
import { useTranslator } from '../i18n/translator';
import { MAX_TEXT_LENGTH } from '../changelog/limits';
import { Button, TextBox } from '../ui';
import { reportFailure } from '../data/reportFailure';

type RowError = 'manageWorkspaces.renameError' | 'manageWorkspaces.archiveError' | 'manageWorkspaces.unarchiveError';

export interface WorkspaceManagerProps {
  readonly adapter: DatabaseAdapter;
  /** Every workspace, archived ones included, in list order. */
  readonly workspaces: readonly Workspace[];
  readonly onChanged: () => void;
}

function without<K, V>(map: ReadonlyMap<K, V>, key: K): Map<K, V> {
  const next = new Map(map);
  next.delete(key);
  return next;
}

export function WorkspaceManager({ adapter, workspaces, onChanged }: WorkspaceManagerProps) {
  const { t, tFormat } = useTranslator();
  const headingId = useId();
  const [edits, setEdits] = useState<ReadonlyMap<string, string>>(new Map());
  const [renaming, setRenaming] = useState<ReadonlySet<string>>(new Set());
  const [errors, setErrors] = useState<ReadonlyMap<string, RowError>>(new Map());
  const [newName, setNewName] = useState('');
  const [adding, setAdding] = useState(false);
  const [addFailed, setAddFailed] = useState(false);

  const commitRename = async (workspace: Workspace) => {
    const edit = edits.get(workspace.id);
    if (renaming.has(workspace.id) || edit === undefined) return;
    const name = edit.trim();
    if (name === '' || name === workspace.name) {
      setEdits((current) => without(current, workspace.id));
      return;
    }
    setErrors((current) => without(current, workspace.id));
    setRenaming((current) => new Set(current).add(workspace.id));
    try {
      await renameWorkspace(adapter, workspace.id, name);
      setEdits((current) => without(current, workspace.id));
      onChanged();
    } catch (error) {
      reportFailure('failed to rename the workspace', error);
      // The edit stays in the box so the user can try again.
      setErrors((current) => new Map(current).set(workspace.id, 'manageWorkspaces.renameError'));
    } finally {
      setRenaming((current) => {
        const next = new Set(current);
        next.delete(workspace.id);
        return next;
      });
    }
  };

  const toggleArchived = async (workspace: Workspace) => {
    const archived = workspace.archivedAt !== null;
    setErrors((current) => without(current, workspace.id));
    try {
      await setWorkspaceArchived(adapter, workspace.id, !archived);
      onChanged();
    } catch (error) {
      reportFailure(archived ? 'failed to unarchive the workspace' : 'failed to archive the workspace', error);
      const text = archived ? 'manageWorkspaces.unarchiveError' : 'manageWorkspaces.archiveError';
      setErrors((current) => new Map(current).set(workspace.id, text));
    }
  };

  const trimmedNewName = newName.trim();
  const add = async () => {
    if (adding || trimmedNewName === '') return;
    setAdding(true);
    setAddFailed(false);
    try {
      await createWorkspace(adapter, trimmedNewName, NEW_WORKSPACE_COLOR);
      setNewName('');
      onChanged();
    } catch (error) {
      reportFailure('failed to add a workspace', error);
      setAddFailed(true);
    } finally {
      setAdding(false);
    }
  };

  return (
    <section className="workspace-manager" aria-labelledby={headingId}>
      <h3 id={headingId} className="workspace-manager-heading">
        {t('manageWorkspaces.heading')}
      </h3>
      <div className="workspace-manager-rows">
        {workspaces.map((workspace) => {
          const archived = workspace.archivedAt !== null;
          const error = errors.get(workspace.id);
          return (
            <Fragment key={workspace.id}>
              <div
                className={archived ? 'workspace-manager-row is-archived' : 'workspace-manager-row'}
                data-workspace-id={workspace.id}
              >
                <span className="workspace-dot" style={{ backgroundColor: workspace.color }} aria-hidden="true" />
                <TextBox
                  inputClassName="ui-input workspace-manager-name"
                  maxLength={MAX_TEXT_LENGTH}
                  ariaLabel={tFormat('manageWorkspaces.renameAriaLabel', { name: workspace.name })}
                  value={edits.get(workspace.id) ?? workspace.name}
                  onChange={(value) => setEdits((current) => new Map(current).set(workspace.id, value))}
                  onCommit={() => void commitRename(workspace)}
                />
                <Button
                  variant="text"
                  aria-label={tFormat(
                    archived ? 'manageWorkspaces.unarchiveAriaLabel' : 'manageWorkspaces.archiveAriaLabel',
                    { name: workspace.name },
                  )}
                  onPress={() => void toggleArchived(workspace)}
                >
                  {t(archived ? 'manageWorkspaces.unarchive' : 'manageWorkspaces.archive')}
                </Button>
              </div>
              {error && (
                <p role="alert" className="workspace-manager-error">
                  {t(error)}
                </p>
              )}
            </Fragment>
          );
        })}
      </div>
      <div className="workspace-manager-add">
        <TextBox
          inputClassName="ui-input workspace-manager-name"
          maxLength={MAX_TEXT_LENGTH}
          placeholder={t('manageWorkspaces.newWorkspacePlaceholder')}
          ariaLabel={t('manageWorkspaces.newWorkspacePlaceholder')}
          value={newName}
          onChange={setNewName}
        />
        <Button variant="ghost" isDisabled={adding || trimmedNewName === ''} onPress={() => void add()}>
          {t('manageWorkspaces.addWorkspace')}
        </Button>
      </div>
      {addFailed && (
        <p role="alert" className="workspace-manager-error">
          {t('manageWorkspaces.addError')}
        </p>
      )}
    </section>
  );
}
