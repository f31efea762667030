// What the shell's main area holds, as one table: the notices, the sheets and
// dialogs over the screens, and a pane per section. A screen joins the shell
// with one entry here; `Root` renders the entries that are shown, in order.
import type { ReactNode } from 'react';
import { useTranslator } from '../i18n/translator';
import { ErrorBoundary } from '../ui/ErrorBoundary';
import { TodayPane } from '../planning/TodayPane';
import { MeetingsReviewSection } from '../meetings/MeetingsReviewSection';
import type { TextsPageProps } from '../settings/TextsPage';
import { DatabaseErrorView } from './DatabaseErrorView';
import { authStateOf } from '../auth/signIn';
import { TasksViewToggle } from './TasksViewToggle';
import type { AppController } from './useAppController';
import { signInFailureText } from './useSignIn';
import { TaskStatus } from '../tasks/taskModel';
import { VersionFooter } from './VersionFooter';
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

export interface PaneEntry {
  /** Names the entry for React; stable across renders. */
  readonly key: string;
  readonly shown: boolean;
  readonly render: () => ReactNode;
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
  return (
    <div className={className ? `shell-pane ${className}` : 'shell-pane'} data-today-view={todayView} hidden={hidden}>
      <ErrorBoundary message={t('shell.screenError.message')} actionLabel={t('shell.screenError.reload')}>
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

export function panesOf(c: AppController): readonly PaneEntry[] {
  const { adapter, t, sync, signIn, go, shown } = c;
  const screenProps = c.environment;
  const closeEditor = () => go({ type: 'closeEditor' });
  const closePage = () => go({ type: 'closePage' });
  const backToSettings = () => go({ type: 'backToSettings' });
  const closeAttention = () => go({ type: 'closeAttention' });
  const openAttention = () => go({ type: 'openAttention' });
  const openSettings = () => go({ type: 'openSettings', fromShell: false });
  const createTask = () => go({ type: 'createTask' });
  const editing = c.nav.editing;
  return [
    {
      key: 'notice',
      shown: c.notice !== null,
      render: () =>
        c.notice !== null && (
          <ShellNotice text={t(c.notice)} dismiss={t('shell.notice.dismiss')} onDismiss={() => c.setNotice(null)} />
        ),
    },
    {
      key: 'sign-in-failure',
      shown: signIn.failure !== null,
      render: () => (
        <ShellNotice
          text={t(signInFailureText(signIn.failure))}
          dismiss={t('shell.notice.dismiss')}
          onDismiss={signIn.dismissFailure}
        />
      ),
    },
    {
      key: 'needs-attention',
      shown: sync.client !== null,
      render: () =>
        sync.client && (
          <NeedsAttentionSheet
            adapter={adapter}
            open={c.nav.attentionOpen}
            onClose={closeAttention}
            retryFn={sync.client.retryNeedsAttention}
            discardFn={sync.client.discardNeedsAttention}
            onEditTask={(taskId) => {
              closeAttention();
              if (taskId !== '') c.openTask(taskId);
            }}
            reloadToken={c.dataToken}
            onResolved={sync.client.notifyNeedsAttentionResolved}
            reminderHealth={c.reminderShell.reminders.health}
            onFixExactAlarms={c.reminderShell.fixExactAlarms}
            onFixNotifications={c.reminderShell.fixNotifications}
            // The pill shows "Needs attention" over "Sign in to sync": the sheet keeps the way in.
            onSignIn={authStateOf(c.user) === 'signed-in' ? undefined : c.signIn.signIn}
          />
        ),
    },
    {
      key: 'settings',
      shown: c.nav.settingsOpen,
      render: () => (
        <SettingsPanel
          adapter={adapter}
          workspaces={c.workspaces}
          isPhone={c.isPhone}
          onWorkspacesChanged={c.bumpWorkspaces}
          onClose={() => go({ type: 'closeSettings' })}
          onOpenTrash={() => go({ type: 'openSettingsPage', page: 'trash' })}
          onOpenNeedsAttention={sync.client !== null ? openAttention : undefined}
          onOpenTexts={c.ownerSub !== null ? () => go({ type: 'openSettingsPage', page: 'texts' }) : undefined}
          onOpenBriefingSettings={() => go({ type: 'openSettingsPage', page: 'briefingSettings' })}
          onSaveLocale={c.saveLanguage}
          aiUsage={c.aiUsage}
          briefingSettings={<BriefingSettingsForm settings={c.briefingSettings} onSave={c.saveBriefing} />}
          onOpenReminderSettings={() => go({ type: 'openSettingsPage', page: 'reminderSettings' })}
        />
      ),
    },
    {
      key: 'trash',
      shown: shown.trash,
      render: () => (
        <div className="shell-block">
          <TrashPage onClose={backToSettings} />
        </div>
      ),
    },
    {
      key: 'texts',
      shown: shown.texts,
      render: () => {
        if (c.ownerSub === null) return null;
        const props: TextsPageProps = {
          adapter,
          overrides: c.overrideRows,
          ownerSub: c.ownerSub,
          offline: sync.status.offline,
          onBack: backToSettings,
          onChanged: c.textsChanged,
          onOpenNeedsAttention: openAttention,
        };
        return c.isPhone ? <TextsPage {...props} /> : <TextsDesk {...props} />;
      },
    },
    {
      key: 'briefing-settings',
      shown: shown.briefingSettings,
      render: () => <BriefingSettingsPage settings={c.briefingSettings} onSave={c.saveBriefing} onBack={backToSettings} />,
    },
    {
      key: 'reminder-settings',
      shown: shown.reminderSettings,
      render: () => c.reminderShell.settingsPage(openSettings),
    },
    {
      key: 'task-editor',
      shown: editing !== null && screenProps !== null,
      render: () =>
        editing !== null && (
          <TaskEditDialog
            state={{ mode: 'edit', task: editing }}
            workspaceId={c.defaultWorkspaceId}
            onProjectCreated={c.wrote}
            onSaved={() => {
              closeEditor();
              c.wrote();
            }}
            onCancel={closeEditor}
            sections={<TaskNotesSection taskId={editing.id} />}
            onDeleted={() => {
              closeEditor();
              c.wrote();
            }}
            onSnoozeReminder={(taskId) => {
              closeEditor();
              c.reminderShell.reminders.openSnooze([taskId]);
            }}
          />
        ),
    },
    {
      key: 'new-task',
      shown: shown.newTask !== null,
      render: () =>
        shown.newTask !== null && (
          <NewTaskPage
            workspaceId={shown.newTask.workspaceId ?? c.defaultWorkspaceId}
            from={c.nav.tasksView}
            initialStatus={shown.newTask.initialStatus}
            initialProjectId={shown.newTask.initialProjectId}
            prefill={shown.newTask.prefill}
            onCreated={shown.newTask.onCreated}
            onProjectCreated={c.wrote}
            onSaved={() => {
              closePage();
              c.wrote();
            }}
            onCancel={closePage}
          />
        ),
    },
    {
      key: 'today-loading',
      shown: shown.today && !c.ready,
      render: () => (
        <ShellPane>
          <p className="shell-block">{t('taskList.loading')}</p>
        </ShellPane>
      ),
    },
    {
      key: 'today',
      shown: shown.todayActive,
      render: () => (
        <ShellPane className="today-pane" todayView={c.today.todayView} hidden={shown.page}>
          {c.today.todayView !== 'loading' && (
            <TodayPane
              view={c.today.todayView}
              today={c.today.clock.today}
              reviewDay={c.today.clock.reviewDay}
              capacityMinutes={c.briefingSettings.capacityMinutes}
              onCreateTask={createTask}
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
    },
    {
      key: 'projects',
      shown: shown.projects,
      render: () => (
        <ShellPane className="projects-pane" hidden={shown.page}>
          <ProjectsPane
            isPhone={c.isPhone}
            // Every workspace, archived ones included: the environment holds the active ones.
            workspaces={c.workspaces}
            openProjectId={c.nav.place.kind === 'projects' ? c.nav.place.projectId : null}
            onOpenProject={c.openProject}
            onOpenProjects={() => go({ type: 'openSection', section: 'projects' })}
            onCreateTask={(projectId) =>
              go({ type: 'openNewTask', request: { initialStatus: TaskStatus.backlog, initialProjectId: projectId } })
            }
            renderNotes={(projectId) => <LinkedNotesList projectId={projectId} />}
          />
        </ShellPane>
      ),
    },
    {
      key: 'calendar',
      shown: shown.calendar,
      render: () => (
        <ShellPane className="calendar-pane" hidden={shown.page}>
          {c.isPhone ? (
            <PhoneCalendar onCreateTask={createTask} today={c.today.clock.today} />
          ) : (
            <DesktopCalendar view={c.calendar.calendar.view} day={c.calendar.calendar.day} today={c.today.clock.today} />
          )}
        </ShellPane>
      ),
    },
    {
      key: 'notes',
      shown: shown.notes,
      render: () => (
        <ShellPane className="notes-pane" hidden={shown.page}>
          <NotesScreen
            isPhone={c.isPhone}
            workspaceId={c.defaultWorkspaceId}
            createItem={(kind, id, workspaceId) => createNoteItem(adapter, kind, id, workspaceId)}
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
    },
    {
      // Always in the page: hidden, it keeps its screens' state while another section is open.
      key: 'tasks',
      shown: true,
      render: () => (
        <ShellPane hidden={shown.tasksHidden}>
          <TasksViewToggle
            view={c.nav.tasksView}
            onViewChange={(view) => go({ type: 'openTasksView', view })}
            board={screenProps ? <Board onCardCountChange={c.setBoardCardCount} /> : undefined}
            phoneBoard={screenProps ? <PhoneBoard /> : undefined}
            backlog={screenProps ? <Backlog onCreateTask={createTask} /> : undefined}
          >
            {c.dbError !== null ? (
              <DatabaseErrorView adapter={adapter} error={c.dbError} onReload={c.retryDatabase} />
            ) : screenProps === null ? (
              <p className="shell-block">{t('taskList.loading')}</p>
            ) : c.isPhone ? (
              <PhoneTaskList
                onEditTask={(task) => go({ type: 'editTask', task })}
                onTaskGone={() => c.setNotice('NOT_FOUND')}
                onCreateTask={createTask}
                onCountChange={c.setPhoneTaskCount}
              />
            ) : (
              <TaskGrid />
            )}
          </TasksViewToggle>
          <VersionFooter onLongPress={c.probe.open} />
        </ShellPane>
      ),
    },
  ];
}
