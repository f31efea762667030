// The notes linked to a task, or belonging to a project: titles and when they were edited.
import { useCallback } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { formatLocalDate } from '../i18n/locale';
import { useTranslator } from '../i18n/translator';
import { LoadErrorView } from '../screens/loadState';
import { listNotesOfProject, listNotesOfTask, type LinkedNote } from './noteTaskLinkRepository';
import { useLatestLoad } from '../data/useLatestLoad';
import { useScreenProps, type ScreenOwnProps } from '../screens/screenEnvironment';

export interface LinkedNotesListProps {
  readonly adapter: DatabaseAdapter;
  readonly taskId?: string;
  readonly projectId?: string;
  readonly reloadToken: number;
}

export function LinkedNotesList(own: ScreenOwnProps<LinkedNotesListProps>) {
  const props = useScreenProps(own);
  const { t, tFormat, locale } = useTranslator();
  const { adapter, taskId, projectId, reloadToken } = props;
  const load = useCallback(
    () =>
      taskId !== undefined
        ? listNotesOfTask(adapter, taskId)
        : projectId !== undefined
          ? listNotesOfProject(adapter, projectId)
          : Promise.resolve<readonly LinkedNote[]>([]),
    [adapter, taskId, projectId],
  );
  const { value: rows, failed, retry } = useLatestLoad(load, reloadToken, 'failed to load linked notes');

  if (rows === null) {
    if (failed) {
      return <LoadErrorView onReload={retry} messageKey="notes.list.error" actionKey="states.error.retry" />;
    }
    return <div className="nl-root" aria-busy="true" />;
  }
  if (rows.length === 0) {
    return (
      <div className="nl-root">
        <p className="nl-empty-text">{t('notes.linked.empty')}</p>
      </div>
    );
  }
  return (
    <ul className="nl-list">
      {rows.map((note) => (
        <li key={note.id} className="nl-row nl-linked-row">
          <span className="nl-title" dir="auto">
            {note.title.trim() === '' ? t('notes.list.untitled') : note.title}
          </span>
          {note.editedAt !== null ? (
            <span className="nl-date">
              {tFormat('notes.row.edited', { date: formatLocalDate(note.editedAt, 'shortdate', locale) })}
            </span>
          ) : null}
        </li>
      ))}
    </ul>
  );
}

/** The task editor's notes section: the task's linked notes under their heading. */
export function TaskNotesSection(own: ScreenOwnProps<Required<Omit<LinkedNotesListProps, 'projectId'>>>) {
  const props = useScreenProps(own);
  const { t } = useTranslator();
  const heading = t('shell.nav.notes');
  return (
    <section className="task-form-section task-notes-section" aria-label={heading}>
      <h3 className="task-form-section-title">{heading}</h3>
      <LinkedNotesList adapter={props.adapter} taskId={props.taskId} reloadToken={props.reloadToken} />
    </section>
  );
}
