import { useLayoutEffect, useRef, type ReactNode } from 'react';
import { useTranslator } from '../i18n/translator';
import { PlusIcon, SettingsIcon } from '../ui/icons';
import { useIsPhone } from './layout';
import {
  isNavItemCurrent,
  NAV_ITEMS,
  shellTitleKey,
  showsCreateButton,
  type NavItem,
  type ShellState,
  type TasksView,
} from './navigation';

/** What the sidebar needs of a project. */
export interface SidebarProject {
  readonly id: string;
  readonly name: string;
  readonly color: string;
  readonly status: string;
}

export interface AppShellProps {
  /** The database could not be opened: the frame offers nothing that needs it, only what the page shows. */
  databaseFailed?: boolean;
  profileSwitcher: ReactNode;
  syncIndicator?: ReactNode;
  projects: readonly SidebarProject[];
  taskCount: number | null;
  subtitle?: string | null;
  view: TasksView;
  onNavigate: (view: TasksView) => void;
  onOpenProjects?: () => void;
  onOpenProject: (id: string) => void;
  projectsOpen?: boolean;
  openProjectId?: string | null;
  onOpenCalendar?: () => void;
  calendarOpen: boolean;
  onOpenNotes?: () => void;
  notesOpen: boolean;
  headActions?: ReactNode;
  onOpenToday?: () => void;
  todayOpen: boolean;
  onCreateTask: () => void;
  onOpenSettings: () => void;
  fullPageOpen?: boolean;
  children?: ReactNode;
}

function navCallback(item: NavItem, props: AppShellProps): (() => void) | undefined {
  if (item.view) {
    const view = item.view;
    return () => props.onNavigate(view);
  }
  switch (item.key) {
    case 'shell.nav.projects':
      return props.onOpenProjects;
    case 'shell.nav.calendar':
      return props.onOpenCalendar;
    case 'shell.nav.notes':
      return props.onOpenNotes;
    case 'shell.nav.today':
      return props.onOpenToday;
    // The tasks views move by their view above.
    case 'shell.nav.tasks':
    case 'shell.nav.backlog':
    case 'shell.nav.board':
      return undefined;
  }
}

/** The frame around every screen: profile switcher, navigation, sidebar, head and main column. */
export function AppShell(props: AppShellProps) {
  const { t, tFormat, formatCount } = useTranslator();
  const isPhone = useIsPhone();
  const projectsOpen = props.projectsOpen ?? false;
  const openProjectId = props.openProjectId ?? null;
  const fullPageOpen = props.fullPageOpen ?? false;
  const state: ShellState = {
    isPhone,
    view: props.view,
    projectsOpen,
    calendarOpen: props.calendarOpen,
    notesOpen: props.notesOpen,
    todayOpen: props.todayOpen,
    fullPageOpen,
  };

  // A section or page opens at its top: neither the main column (desktop) nor the window (phone)
  // keeps the scroll of the screen before it.
  const main = useRef<HTMLElement | null>(null);
  const screen = [
    props.view,
    projectsOpen,
    openProjectId,
    fullPageOpen,
    props.calendarOpen,
    props.notesOpen,
    props.todayOpen,
  ];
  const screenKey = screen.join(' ');
  useLayoutEffect(() => {
    if (main.current) main.current.scrollTop = 0;
    if (document.scrollingElement) document.scrollingElement.scrollTop = 0;
  }, [screenKey]);

  const navButtons = NAV_ITEMS.map((item) => {
    const current = isNavItemCurrent(item, state);
    const callback = navCallback(item, props);
    // The projects item always acts, so that it leaves an open project for the list.
    const action = current && item.key !== 'shell.nav.projects' ? undefined : callback;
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
        aria-disabled={callback ? undefined : true}
        onClick={action}
      >
        {Icon ? <Icon className="shell-nav-icon" /> : null}
        <span className="shell-nav-label">{t(item.key)}</span>
      </button>
    );
  });

  const count =
    props.taskCount !== null
      ? tFormat(props.taskCount === 1 ? 'shell.taskCount.one' : 'shell.taskCount.other', {
          N: formatCount(props.taskCount),
        })
      : (props.subtitle ?? null);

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
      <nav className="shell-nav" aria-label={t('shell.nav.ariaLabel')}>
        {navButtons}
      </nav>
      <div className="shell-projects">
        <button
          type="button"
          className={projectsOpen && openProjectId === null ? 'shell-projects-heading is-current' : 'shell-projects-heading'}
          aria-current={projectsOpen && openProjectId === null ? 'page' : undefined}
          onClick={props.onOpenProjects}
        >
          {t('shell.projects.heading')}
        </button>
        {props.projects.map((project) => {
          const current = openProjectId === project.id;
          return (
            <button
              key={project.id}
              type="button"
              className={current ? 'shell-project is-current' : 'shell-project'}
              aria-current={current ? 'page' : undefined}
              onClick={() => props.onOpenProject(project.id)}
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
      <div className="shell-sync">{props.syncIndicator ?? null}</div>
      <button type="button" className="shell-settings" onClick={props.onOpenSettings}>
        <SettingsIcon />
        <span>{t('shell.settings')}</span>
      </button>
      <main ref={main} className="shell-main">
        {fullPageOpen ? null : (
          <header className="shell-head">
            <div className="shell-head-text">
              <h1 className="shell-title">{t(shellTitleKey(state))}</h1>
              {count !== null ? <p className="shell-count">{count}</p> : null}
            </div>
            {props.headActions ? <div className="shell-head-actions">{props.headActions}</div> : null}
            {showsCreateButton(state) ? (
              <button type="button" className="shell-create" onClick={props.onCreateTask}>
                <PlusIcon className="shell-create-icon" />
                <span className="shell-create-label">{t('taskList.primaryCta.create')}</span>
              </button>
            ) : null}
          </header>
        )}
        {props.children}
      </main>
    </div>
  );
}
