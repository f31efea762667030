// What the shell's main area holds, as one table: the notices, the sheets and
// dialogs over the screens, and a pane per section. A screen joins the shell
// with one entry here; `Root` renders the entries of `PANES` that are shown, in order.
import type { ReactNode } from 'react';
import { useTranslator } from '../i18n/translator';
import { ErrorBoundary } from '../ui/ErrorBoundary';
import { useOptionalScreenEnvironment } from '../screens/screenEnvironment';
import { TodayPane } from '../planning/TodayPane';
import { MeetingsReviewSection } from '../meetings/MeetingsReviewSection';
import type { TextsPageProps } from '../settings/useTextsScreen';
import { DatabaseErrorView } from './DatabaseErrorView';
import { authStateOf } from '../auth/signIn';
import { OtherAccountQuestion } from '../auth/OtherAccountQuestion';
import { TasksViewToggle } from './TasksViewToggle';
import type { NavigationAction, SettingsPage } from './route';
import type { AppController } from './useAppController';
import { signInFailureText } from './useSignIn';
import { TaskStatus } from '../tasks/model/taskModel';
import { VersionFooter } from './VersionFooter';
import { QuitQuestion, UnsavedEditsNotice } from './unsavedEdits';
// Screens that Today does not show load apart from the start-up script.
import {
  Backlog,
  Board,
  BriefingSettingsForm,
  BriefingSettingsPage,
  createNoteItem,
  DesktopCalendar,
  LinkedNotesList,
  NeedsAttentionSheet,
  NewTaskPage,
  noteItemEditor,
  NotesScreen,
  PhoneBoard,
  PhoneCalendar,
  PhoneTaskList,
  ProjectsPane,
  SettingsPanel,
  TaskEditDialog,
  TaskGrid,
  TaskNotesSection,
  TextsDesk,
  TextsPage,
  TrashPage,
} from './lazyScreens';
import { reportFailure } from '../data/reportFailure';

/** One entry of the table: whether it shows now, and what it renders, both read from the root's state. */
export interface Pane {
  /** Names the entry for React; stable across renders. */
  readonly key: string;
  readonly shown: (c: AppController) => boolean;
  readonly render: (c: AppController) => ReactNode;
}

interface ShellPaneProps {
  /** The pane's own class, beside `shell-pane`. */
  readonly className?: string;
  readonly hidden?: boolean;
  readonly todayView?: string;
  readonly children: ReactNode;
}

/** The frame of one section in the main area; the shell's stylesheet lays it out. */
export function ShellPane({ className, hidden, todayView, children }: ShellPaneProps) {
  const { t } = useTranslator();
  const environment = useOptionalScreenEnvironment();
  return (
    <div className={className ? `shell-pane ${className}` : 'shell-pane'} data-today-view={todayView} hidden={hidden}>
      <ErrorBoundary
        message={t('shell.screenError.message')}
        actionLabel={t('shell.screenError.reload')}
        // The reload reads the pane's data again; drawing the same rows would fail the same way.
        onReload={environment?.onReload}
        reloadToken={environment?.reloadToken}
      >
        {children}
      </ErrorBoundary>
    </div>
  );
}

/** A notice at the top of the main area, until its button dismisses it. */
export function ShellNotice({ text, dismiss, onDismiss }: { text: string; dismiss: string; onDismiss: () => void }) {
  return (
    <div role="status" className="shell-block shell-notice">
      <span>{text}</span>
      <button type="button" className="shell-notice-action" onClick={onDismiss}>
        {dismiss}
      </button>
    </div>
  );
}

const backToSettings = (c: AppController) => () => c.go({ type: 'backToSettings' });
const openAttention = (c: AppController) => () => c.go({ type: 'openAttention' });
const createTask = (c: AppController) => () => c.go({ type: 'createTask' });

/** The editor or page closes, and the screens beneath read again. */
function closedAfterWrite(c: AppController, close: NavigationAction) {
  return () => {
    c.go(close);
    c.wrote();
  };
}

const noticePane: Pane = {
  key: 'notice',
  shown: (c) => c.notice !== null,
  render: (c) =>
    c.notice !== null && (
      <ShellNotice text={c.t(c.notice)} dismiss={c.t('shell.notice.dismiss')} onDismiss={() => c.setNotice(null)} />
    ),
};

// Drawn on every screen: each shows nothing while no edit waits on a refused save.
const unsavedEditsPane: Pane = {
  key: 'unsaved-edits',
  shown: () => true,
  render: () => <UnsavedEditsNotice />,
};

const quitQuestionPane: Pane = {
  key: 'quit-question',
  shown: () => true,
  render: () => <QuitQuestion />,
};

const signInFailurePane: Pane = {
  key: 'sign-in-failure',
  shown: (c) => c.signIn.failure !== null,
  render: ({ t, signIn }) => (
    <ShellNotice
      text={t(signInFailureText(signIn.failure))}
      dismiss={t('shell.notice.dismiss')}
      onDismiss={signIn.dismissFailure}
    />
  ),
};

const otherAccountPane: Pane = {
  key: 'other-account',
  shown: (c) => c.signIn.otherAccount !== null,
  render: ({ signIn }) =>
    signIn.otherAccount !== null && (
      <OtherAccountQuestion other={signIn.otherAccount} onAnswer={signIn.answerOtherAccount} />
    ),
};

const needsAttentionPane: Pane = {
  key: 'needs-attention',
  shown: (c) => c.sync.client !== null,
  render: (c) => {
    const client = c.sync.client;
    if (client === null) return null;
    const closeAttention = () => c.go({ type: 'closeAttention' });
    return (
      <NeedsAttentionSheet
        adapter={c.adapter}
        open={c.nav.attentionOpen}
        onClose={closeAttention}
        retryFn={client.retryNeedsAttention}
        discardFn={client.discardNeedsAttention}
        onEditTask={(taskId) => {
          closeAttention();
          if (taskId !== '') c.openTask(taskId);
        }}
        reloadToken={c.dataToken}
        onResolved={client.notifyNeedsAttentionResolved}
        reminderHealth={c.reminderShell.reminders.health}
        onFixExactAlarms={c.reminderShell.fixExactAlarms}
        onFixNotifications={c.reminderShell.fixNotifications}
        // The pill shows "Needs attention" over "Sign in to sync": the sheet keeps the way in.
        onSignIn={authStateOf(c.user) === 'signed-in' ? undefined : c.signIn.signIn}
      />
    );
  },
};

const settingsPane: Pane = {
  key: 'settings',
  shown: (c) => c.nav.settingsOpen,
  render: (c) => {
    const openPage = (page: SettingsPage) => () => c.go({ type: 'openSettingsPage', page });
    return (
      <SettingsPanel
        adapter={c.adapter}
        workspaces={c.workspaces}
        isPhone={c.isPhone}
        onWorkspacesChanged={c.bumpWorkspaces}
        onClose={() => c.go({ type: 'closeSettings' })}
        onOpenTrash={openPage('trash')}
        onOpenNeedsAttention={c.sync.client !== null ? openAttention(c) : undefined}
        onOpenTexts={c.ownerSub !== null ? openPage('texts') : undefined}
        onOpenBriefingSettings={openPage('briefingSettings')}
        onSaveLocale={c.saveLanguage}
        aiUsage={c.aiUsage}
        briefingSettings={<BriefingSettingsForm settings={c.briefingSettings} onSave={c.saveBriefing} />}
        onOpenReminderSettings={openPage('reminderSettings')}
      />
    );
  },
};

const trashPane: Pane = {
  key: 'trash',
  shown: (c) => c.shown.trash,
  render: (c) => (
    <div className="shell-block">
      <TrashPage onClose={backToSettings(c)} />
    </div>
  ),
};

const textsPane: Pane = {
  key: 'texts',
  shown: (c) => c.shown.texts,
  render: (c) => {
    if (c.ownerSub === null) return null;
    const props: TextsPageProps = {
      adapter: c.adapter,
      overrides: c.overrideRows,
      ownerSub: c.ownerSub,
      offline: c.sync.status.offline,
      onBack: backToSettings(c),
      onChanged: c.textsChanged,
      onOpenNeedsAttention: openAttention(c),
    };
    return c.isPhone ? <TextsPage {...props} /> : <TextsDesk {...props} />;
  },
};

const briefingSettingsPane: Pane = {
  key: 'briefing-settings',
  shown: (c) => c.shown.briefingSettings,
  render: (c) => <BriefingSettingsPage settings={c.briefingSettings} onSave={c.saveBriefing} onBack={backToSettings(c)} />,
};

const reminderSettingsPane: Pane = {
  key: 'reminder-settings',
  shown: (c) => c.shown.reminderSettings,
  render: (c) => c.reminderShell.settingsPage(() => c.go({ type: 'openSettings', fromShell: false })),
};

const taskEditorPane: Pane = {
  key: 'task-editor',
  shown: (c) => c.nav.editing !== null && c.environment !== null,
  render: (c) => {
    const editing = c.nav.editing;
    if (editing === null) return null;
    const closeEditor = () => c.go({ type: 'closeEditor' });
    return (
      <TaskEditDialog
        state={{ mode: 'edit', task: editing }}
        workspaceId={c.defaultWorkspaceId}
        onProjectCreated={c.wrote}
        onSaved={closedAfterWrite(c, { type: 'closeEditor' })}
        onCancel={closeEditor}
        sections={<TaskNotesSection taskId={editing.id} />}
        onDeleted={closedAfterWrite(c, { type: 'closeEditor' })}
        onSnoozeReminder={(taskId) => {
          closeEditor();
          c.reminderShell.reminders.openSnooze([taskId]);
        }}
      />
    );
  },
};

const newTaskPane: Pane = {
  key: 'new-task',
  shown: (c) => c.shown.newTask !== null,
  render: (c) => {
    const request = c.shown.newTask;
    if (request === null) return null;
    return (
      <NewTaskPage
        workspaceId={request.workspaceId ?? c.defaultWorkspaceId}
        from={c.nav.tasksView}
        initialStatus={request.initialStatus}
        initialProjectId={request.initialProjectId}
        prefill={request.prefill}
        onCreated={request.onCreated}
        onProjectCreated={c.wrote}
        onSaved={closedAfterWrite(c, { type: 'closePage' })}
        onCancel={() => c.go({ type: 'closePage' })}
      />
    );
  },
};

const todayLoadingPane: Pane = {
  key: 'today-loading',
  shown: (c) => c.shown.today && !c.ready,
  render: (c) => (
    <ShellPane>
      <p className="shell-block">{c.t('taskList.loading')}</p>
    </ShellPane>
  ),
};

const todayPane: Pane = {
  key: 'today',
  shown: (c) => c.shown.todayActive,
  render: (c) => (
    <ShellPane className="today-pane" todayView={c.today.todayView} hidden={c.shown.page}>
      {c.today.todayView !== 'loading' && (
        <TodayPane
          view={c.today.todayView}
          isPhone={c.isPhone}
          today={c.today.clock.today}
          reviewDay={c.today.clock.reviewDay}
          capacityMinutes={c.briefingSettings.capacityMinutes}
          onCreateTask={createTask(c)}
          onCommittedChange={c.today.setCommittedToday}
          onNotice={c.setNotice}
          onCloseReview={c.today.setClosedReviewDay}
          summary={c.today.summary}
          held={c.reminderShell.reminders.held}
          onOpenHeld={c.reminderShell.openHeld}
          reviewSections={(reviewDay, timeZone, onPresent) => (
            <MeetingsReviewSection
              reviewDay={reviewDay}
              timeZone={timeZone}
              onMakeTask={(item) => c.makeActionItemTask(item, item.noteId)}
              onPresent={onPresent}
            />
          )}
        />
      )}
    </ShellPane>
  ),
};

const projectsPane: Pane = {
  key: 'projects',
  shown: (c) => c.shown.projects,
  render: (c) => (
    <ShellPane className="projects-pane" hidden={c.shown.page}>
      <ProjectsPane
        isPhone={c.isPhone}
        // Every workspace, archived ones included: the environment holds the active ones.
        workspaces={c.workspaces}
        openProjectId={c.nav.place.kind === 'projects' ? c.nav.place.projectId : null}
        onOpenProject={c.openProject}
        onOpenProjects={() => c.go({ type: 'openSection', section: 'projects' })}
        onCreateTask={(projectId) =>
          c.go({ type: 'openNewTask', request: { initialStatus: TaskStatus.backlog, initialProjectId: projectId } })
        }
        renderNotes={(projectId) => <LinkedNotesList projectId={projectId} />}
      />
    </ShellPane>
  ),
};

const calendarPane: Pane = {
  key: 'calendar',
  shown: (c) => c.shown.calendar,
  render: (c) => (
    <ShellPane className="calendar-pane" hidden={c.shown.page}>
      {c.isPhone ? (
        <PhoneCalendar onCreateTask={createTask(c)} today={c.today.clock.today} />
      ) : (
        <DesktopCalendar view={c.calendar.calendar.view} day={c.calendar.calendar.day} today={c.today.clock.today} />
      )}
    </ShellPane>
  ),
};

const notesPane: Pane = {
  key: 'notes',
  shown: (c) => c.shown.notes,
  render: (c) => (
    <ShellPane className="notes-pane" hidden={c.shown.page}>
      <NotesScreen
        isPhone={c.isPhone}
        workspaceId={c.defaultWorkspaceId}
        createItem={(kind, id, workspaceId) => createNoteItem(c.adapter, kind, id, workspaceId)}
        renderOpenItem={(item, tools) =>
          noteItemEditor({
            item,
            isPhone: c.isPhone,
            renderPair: tools.renderPair,
            onClose: tools.close,
            onMakeActionTask: (actionItem, noteId) => {
              c.makeActionItemTask(actionItem, noteId).then(c.wrote, (error: unknown) =>
                reportFailure('no task was made from the action item', error),
              );
            },
            onMakeIdeaTask: c.makeIdeaTask,
          })
        }
      />
    </ShellPane>
  ),
};

/** The tasks view's list: the database's error, its loading text, or the list of this layout. */
function tasksList(c: AppController): ReactNode {
  if (c.dbError !== null) return <DatabaseErrorView adapter={c.adapter} error={c.dbError} onReload={c.retryDatabase} />;
  if (c.environment === null) return <p className="shell-block">{c.t('taskList.loading')}</p>;
  if (!c.isPhone) return <TaskGrid />;
  return (
    <PhoneTaskList
      onEditTask={(task) => c.go({ type: 'editTask', task })}
      onTaskGone={() => c.setNotice('NOT_FOUND')}
      onCreateTask={createTask(c)}
      onCountChange={c.setPhoneTaskCount}
    />
  );
}

const tasksPane: Pane = {
  // Always in the page: hidden, it keeps its screens' state while another section is open.
  key: 'tasks',
  shown: () => true,
  render: (c) => {
    const ready = c.environment !== null;
    return (
      <ShellPane hidden={c.shown.tasksHidden}>
        <TasksViewToggle
          view={c.nav.tasksView}
          onViewChange={(view) => c.go({ type: 'openTasksView', view })}
          board={ready ? <Board onCardCountChange={c.setBoardCardCount} /> : undefined}
          phoneBoard={ready ? <PhoneBoard /> : undefined}
          backlog={ready ? <Backlog onCreateTask={createTask(c)} /> : undefined}
        >
          {tasksList(c)}
        </TasksViewToggle>
        <VersionFooter onLongPress={c.probe.open} />
      </ShellPane>
    );
  },
};

/** The notices, then the sheets and dialogs, then the full pages, then the sections. */
export const PANES: readonly Pane[] = [
  noticePane,
  unsavedEditsPane,
  quitQuestionPane,
  signInFailurePane,
  otherAccountPane,
  needsAttentionPane,
  settingsPane,
  trashPane,
  textsPane,
  briefingSettingsPane,
  reminderSettingsPane,
  taskEditorPane,
  newTaskPane,
  todayLoadingPane,
  todayPane,
  projectsPane,
  calendarPane,
  notesPane,
  tasksPane,
];
