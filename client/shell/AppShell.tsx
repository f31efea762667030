import { useLayoutEffect, useRef, type Dispatch, type ReactNode } from 'react';
import { useTranslator } from '../i18n/translator';
import { requestNotesList } from '../notes/notesListRequest';
import { PlusIcon, SettingsIcon } from '../ui/icons';
import { useIsPhone } from './layout';
import { isNavItemCurrent, NAV_ITEMS, shellTitleKey, showsCreateButton, type NavItem, type ShellState } from './navigation';
import type { Navigation, NavigationAction, Shown } from './route';

/** What the sidebar needs of a project. */
export interface SidebarProject {
  readonly id: string;
  readonly name: string;
  readonly color: string;
  readonly status: string;
}

/** The moves the frame's buttons make: one action, or a section move that does more. */
export interface AppShellMoves {
  readonly go: Dispatch<NavigationAction>;
  readonly openProject: (id: string) => void;
  readonly openCalendar: () => void;
  readonly openToday: () => void;
}

export interface AppShellProps {
  /** Where the shell is, and what of it shows now. */
  readonly nav: Navigation;
  readonly shown: Shown;
  readonly moves: AppShellMoves;
  /** The database could not be opened: the frame offers nothing that needs it, only what the page shows. */
  readonly databaseFailed?: boolean;
  readonly profileSwitcher: ReactNode;
  readonly syncIndicator?: ReactNode;
  readonly projects: readonly SidebarProject[];
  readonly taskCount: number | null;
  readonly subtitle?: string | null;
  readonly headActions?: ReactNode;
  readonly children?: ReactNode;
}

function shellStateOf(nav: Navigation, shown: Shown, isPhone: boolean): ShellState {
  return {
    isPhone,
    view: nav.tasksView,
    projectsOpen: nav.place.kind === 'projects',
    calendarOpen: shown.calendar,
    notesOpen: shown.notes,
    todayOpen: shown.today,
    fullPageOpen: shown.fullPage,
  };
}

function navMove(item: NavItem, { go, openCalendar, openToday }: AppShellMoves): () => void {
  const view = item.view;
  switch (item.key) {
    case 'shell.nav.tasks':
    case 'shell.nav.backlog':
    case 'shell.nav.board':
      return () => go(view ? { type: 'openTasksView', view } : { type: 'openSection', section: 'tasks' });
    case 'shell.nav.projects':
      return () => go({ type: 'openSection', section: 'projects' });
    case 'shell.nav.calendar':
      return openCalendar;
    case 'shell.nav.notes':
      return () => go({ type: 'openSection', section: 'notes' });
    case 'shell.nav.today':
      return openToday;
  }
}

/** A section or page opens at its top: neither the main column (desktop) nor the window (phone) keeps the scroll of the screen before it. */
function useTopOnEachScreen(state: ShellState, openProjectId: string | null) {
  const main = useRef<HTMLElement | null>(null);
  const screenKey = [
    state.view,
    state.projectsOpen,
    openProjectId,
    state.fullPageOpen,
    state.calendarOpen,
    state.notesOpen,
    state.todayOpen,
  ].join(' ');
  useLayoutEffect(() => {
    if (main.current) main.current.scrollTop = 0;
    if (document.scrollingElement) document.scrollingElement.scrollTop = 0;
  }, [screenKey]);
  return main;
}

function ShellNav({ state, moves }: { state: ShellState; moves: AppShellMoves }) {
  const { t } = useTranslator();
  return (
    <nav className="shell-nav" aria-label={t('shell.nav.ariaLabel')}>
      {NAV_ITEMS.map((item) => {
        const current = isNavItemCurrent(item, state);
        // The projects item always acts, so that it leaves an open project for the list; the
        // notes item asks for the notes list where an open item folded it away.
        const action =
          current && item.key === 'shell.nav.notes'
            ? requestNotesList
            : current && item.key !== 'shell.nav.projects'
              ? undefined
              : navMove(item, moves);
        const classes = ['shell-nav-item'];
        if (current) classes.push('is-current');
        if (item.desktopOnly) classes.push('is-desktop-only');
        if (item.phoneOnly) classes.push('is-phone-only');
        const Icon = item.icon;
        return (
          <button
            key={item.key}
            type="button"
            className={classes.join(' ')}
            aria-current={current ? 'page' : undefined}
            onClick={action}
          >
            {Icon ? <Icon className="shell-nav-icon" /> : null}
            <span className="shell-nav-label">{t(item.key)}</span>
          </button>
        );
      })}
    </nav>
  );
}

interface SidebarProjectsProps {
  readonly projects: readonly SidebarProject[];
  readonly projectsOpen: boolean;
  readonly openProjectId: string | null;
  readonly moves: AppShellMoves;
}

function SidebarProjects({ projects, projectsOpen, openProjectId, moves }: SidebarProjectsProps) {
  const { t } = useTranslator();
  const listCurrent = projectsOpen && openProjectId === null;
  return (
    <div className="shell-projects">
      <button
        type="button"
        className={listCurrent ? 'shell-projects-heading is-current' : 'shell-projects-heading'}
        aria-current={listCurrent ? 'page' : undefined}
        onClick={() => moves.go({ type: 'openSection', section: 'projects' })}
      >
        {t('shell.projects.heading')}
      </button>
      {projects.map((project) => {
        const current = openProjectId === project.id;
        return (
          <button
            key={project.id}
            type="button"
            className={current ? 'shell-project is-current' : 'shell-project'}
            aria-current={current ? 'page' : undefined}
            onClick={() => moves.openProject(project.id)}
          >
            <span className="shell-project-dot" style={{ backgroundColor: project.color }} aria-hidden="true" />
            <span className="shell-project-name" dir="auto">
              {project.name}
            </span>
            {project.status === 'on_hold' ? (
              <span className="shell-project-status">{t('projects.status.on_hold')}</span>
            ) : null}
          </button>
        );
      })}
    </div>
  );
}

interface ShellHeadProps {
  readonly state: ShellState;
  readonly taskCount: number | null;
  readonly subtitle: string | null;
  readonly headActions?: ReactNode;
  readonly onCreateTask: () => void;
}

function ShellHead({ state, taskCount, subtitle, headActions, onCreateTask }: ShellHeadProps) {
  const { t, tFormat, formatCount } = useTranslator();
  const count =
    taskCount !== null
      ? tFormat(taskCount === 1 ? 'shell.taskCount.one' : 'shell.taskCount.other', { N: formatCount(taskCount) })
      : subtitle;
  return (
    <header className="shell-head">
      <div className="shell-head-text">
        <h1 className="shell-title">{t(shellTitleKey(state))}</h1>
        {count !== null ? <p className="shell-count">{count}</p> : null}
      </div>
      {headActions ? <div className="shell-head-actions">{headActions}</div> : null}
      {showsCreateButton(state) ? (
        <button type="button" className="shell-create" onClick={onCreateTask}>
          <PlusIcon className="shell-create-icon" />
          <span className="shell-create-label">{t('taskList.primaryCta.create')}</span>
        </button>
      ) : null}
    </header>
  );
}

/** The frame around every screen: profile switcher, navigation, sidebar, head and main column. */
export function AppShell(props: AppShellProps) {
  const { t } = useTranslator();
  const isPhone = useIsPhone();
  const { nav, shown, moves } = props;
  const state = shellStateOf(nav, shown, isPhone);
  const main = useTopOnEachScreen(state, shown.openProjectId);

  if (props.databaseFailed) {
    return (
      <div className="shell">
        <div className="shell-sidebar-bg" aria-hidden="true" />
        <main className="shell-main">{props.children}</main>
      </div>
    );
  }

  return (
    <div className="shell">
      <div className="shell-sidebar-bg" aria-hidden="true" />
      <div className="shell-profile">{props.profileSwitcher}</div>
      <ShellNav state={state} moves={moves} />
      <SidebarProjects
        projects={props.projects}
        projectsOpen={state.projectsOpen}
        openProjectId={shown.openProjectId}
        moves={moves}
      />
      <div className="shell-sync">{props.syncIndicator ?? null}</div>
      <button type="button" className="shell-settings" onClick={() => moves.go({ type: 'openSettings', fromShell: true })}>
        <SettingsIcon />
        <span>{t('shell.settings')}</span>
      </button>
      <main ref={main} className="shell-main">
        {state.fullPageOpen ? null : (
          <ShellHead
            state={state}
            taskCount={props.taskCount}
            subtitle={props.subtitle ?? null}
            headActions={props.headActions}
            // The new-task page joins with the task editor.
            onCreateTask={() => moves.go({ type: 'createTask' })}
          />
        )}
        {props.children}
      </main>
    </div>
  );
}
