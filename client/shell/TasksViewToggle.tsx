import type { ReactNode } from 'react';
import { useTranslator } from '../i18n/translator';
import { SegmentedTabs } from '../ui/SegmentedTabs';
import { useIsPhone } from './layout';
import type { TasksView } from './navigation';

const TAB_KEYS = {
  list: 'shell.tasksView.list',
  board: 'shell.tasksView.board',
  backlog: 'shell.tasksView.backlog',
} as const;

const TAB_ORDER: readonly TasksView[] = ['list', 'board', 'backlog'];

export interface TasksViewToggleProps {
  view: TasksView;
  onViewChange: (view: TasksView) => void;
  /** The list body. */
  children?: ReactNode;
  board?: ReactNode;
  phoneBoard?: ReactNode;
  backlog?: ReactNode;
}

/** The tasks pane: on the phone a tab strip of the three views, then the chosen view. */
export function TasksViewToggle({ view, onViewChange, children, board, phoneBoard, backlog }: TasksViewToggleProps) {
  const { t } = useTranslator();
  const isPhone = useIsPhone();

  let body: ReactNode = children;
  if (view !== 'list') {
    const screen = view === 'board' ? (isPhone ? phoneBoard : board) : backlog;
    // A screen that is not there yet still keeps its place, named for its view.
    body = screen ?? <section className="tasks-view-placeholder" aria-label={t(TAB_KEYS[view])} />;
  }

  if (!isPhone) return <>{body}</>;
  return (
    <SegmentedTabs
      label={t('shell.tasksView.ariaLabel')}
      tabs={TAB_ORDER.map((id) => ({ id, label: t(TAB_KEYS[id]) }))}
      selected={view}
      onChange={onViewChange}
      listWrapperClassName="tasks-view-toggle"
      listClassName="tasks-view-seg"
      tabClassName="tasks-view-seg-btn"
      panelClassName="tasks-view-panel"
    >
      {body}
    </SegmentedTabs>
  );
}
