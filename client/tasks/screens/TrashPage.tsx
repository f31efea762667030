// The trash: tasks deleted in the last 30 days, restored one by one.
import { useCallback, useMemo, useState, type ReactNode } from 'react';
import type { DatabaseAdapter } from '../../data/adapter';
import { datePatterns, formatLocalDate, type Locale } from '../../i18n/locale';
import { useTranslator } from '../../i18n/translator';
import { BackButton, Button, useFocusOnOpen } from '../../ui';
import { useWithdrawUndo } from '../../ui/undoContext';
import { LoadErrorView } from '../../screens/loadState';
import { ALL_WORKSPACES, type DeletedTask, type WorkspaceFilter } from '../model/taskModel';
import { listRecentlyDeletedTasks, restoreTask } from '../model/taskRepository';
import { reportFailure } from '../../data/reportFailure';
import { useLatestRun } from '../../data/useLatestLoad';
import { useScreenProps, type ScreenOwnProps } from '../../screens/screenEnvironment';

export interface TrashPageProps {
  adapter: DatabaseAdapter;
  workspaceFilter: WorkspaceFilter;
  /** For their colours. */
  workspaces: readonly { readonly id: string; readonly color: string }[];
  reloadToken?: number;
  onClose: () => void;
  /** A task was restored. */
  onWrote: () => void;
}

/** The deletion instant as a day of the locale's calendar. */
export function formatDeletedDay(deletedAt: string, locale: Locale): string {
  return formatLocalDate(new Date(deletedAt), datePatterns.dayMonthYear, locale);
}

export function TrashPage(own: ScreenOwnProps<TrashPageProps>) {
  const props = useScreenProps(own);
  const { t, tFormat, locale } = useTranslator();
  const { adapter, workspaceFilter, reloadToken } = props;
  const [tasks, setTasks] = useState<readonly DeletedTask[] | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [restoreFailed, setRestoreFailed] = useState(false);
  const page = useFocusOnOpen<HTMLElement>();
  const withdrawUndo = useWithdrawUndo();
  const [refresh, setRefresh] = useState(0);

  const load = useCallback(() => listRecentlyDeletedTasks(adapter, workspaceFilter), [adapter, workspaceFilter]);
  useLatestRun(
    load,
    useMemo(() => [reloadToken, refresh], [reloadToken, refresh]),
    (rows) => {
      setTasks(rows);
      setLoadFailed(false);
    },
    (error) => {
      reportFailure('failed to load the trash', error);
      setLoadFailed(true);
    },
  );

  const restore = async (task: DeletedTask) => {
    try {
      await restoreTask(adapter, { id: task.id, workspaceId: task.workspace_id });
      setRestoreFailed(false);
      setTasks((shown) => shown?.filter((row) => row.id !== task.id) ?? null);
      withdrawUndo(task.id);
      props.onWrote();
    } catch (error) {
      reportFailure('failed to restore a task', error);
      setRestoreFailed(true);
    }
    setRefresh((n) => n + 1);
  };

  const colourOf = (task: DeletedTask): string | null => {
    if (workspaceFilter !== ALL_WORKSPACES || task.workspace_id === null) return null;
    return props.workspaces.find((workspace) => workspace.id === task.workspace_id)?.color ?? null;
  };

  let body: ReactNode;
  if (tasks === null) {
    body = loadFailed ? (
      <LoadErrorView
        onReload={() => setRefresh((n) => n + 1)}
        messageKey="trash.error.heading"
        actionKey="states.error.retry"
      />
    ) : null;
  } else if (tasks.length === 0) {
    body = <p className="trash-empty">{t('trash.empty')}</p>;
  } else {
    body = (
      <ul className="trash-list">
        {tasks.map((task) => {
          const colour = colourOf(task);
          return (
            <li key={task.id} className="trash-row">
              {colour !== null ? <span className="trash-dot" style={{ background: colour }} aria-hidden="true" /> : null}
              <div className="trash-row-text">
                <span className="trash-row-title" dir="auto">
                  {task.title}
                </span>
                <span className="trash-row-meta">
                  {tFormat('trash.deletedOn', { date: formatDeletedDay(task.deleted_at, locale) })}
                </span>
              </div>
              <Button variant="secondary" className="trash-restore" onPress={() => void restore(task)}>
                {t('trash.restore')}
              </Button>
            </li>
          );
        })}
      </ul>
    );
  }

  return (
    <section ref={page} tabIndex={-1} className="trash-page" aria-labelledby="trash-title">
      <header className="trash-head">
        <BackButton className="trash-back" label={t('trash.back')} onPress={props.onClose} />
        <h1 id="trash-title">{t('trash.title')}</h1>
      </header>
      <p className="trash-note">{t('trash.note')}</p>
      {restoreFailed ? (
        <p role="alert" className="trash-error">
          {t('board.saveFailed')}
        </p>
      ) : null}
      {body}
    </section>
  );
}
