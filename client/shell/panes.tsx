// What the shell's main area holds, as one table: the notices, the sheets and
// dialogs over the screens, and a pane per section. A screen joins the shell
// with one entry here; `Root` renders the entries that are shown, in order.
import type { ReactNode } from 'react';
import { DesktopCalendar, PhoneCalendar } from '../calendar/CalendarScreens';
import { BriefingSettingsForm } from '../planning/BriefingSettingsForm';
import { BriefingSettingsPage } from '../planning/BriefingSettingsPage';
import { TodayPane } from '../planning/TodayPane';
import { Backlog } from '../planning/Backlog';
import { Board } from '../planning/Board';
import { PhoneBoard } from '../planning/PhoneBoard';
import { ProjectsPane } from '../planning/ProjectsPane';
import { TaskNotesSection } from '../notes/LinkedNotesList';
import { NotesScreen } from '../notes/NotesScreen';
import { NewTaskPage } from '../tasks/NewTaskPage';
import { TaskEditDialog } from '../tasks/TaskEditDialog';
import { PhoneTaskList } from '../tasks/PhoneTaskList';
import { TaskGrid } from '../tasks/TaskGrid';
import { TrashPage } from '../tasks/TrashPage';
import { TextsDesk, TextsPage, type TextsPageProps } from '../settings/TextsPage';
import { DatabaseErrorView } from './DatabaseErrorView';
import { NeedsAttentionSheet } from './NeedsAttentionSheet';
import { SettingsPanel } from './settingsPanel';
import { TasksViewToggle } from './TasksViewToggle';
import type { AppController } from './useAppController';
import { signInFailureText } from './useSignIn';
import { VersionFooter } from './VersionFooter';
import { createNoteItem, noteItemEditor } from './noteItems';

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
  return (
    <div className={className ? `shell-pane ${className}` : 'shell-pane'} data-today-view={todayView} hidden={hidden}>
      {children}
    </div>
  );
}

/** A notice at the top of the main area, until its cancel button dismisses it. */
export function ShellNotice({ text, cancel, onDismiss }: { text: string; cancel: string; onDismiss: () => void }) {
  return (
    <div role="status" className="shell-block shell-notice">
      <span>{text}</span>
      <button type="button" className="shell-notice-action" onClick={onDismiss}>
        {cancel}
      </button>
    </div>
  );
}

export function panesOf(c: AppController): readonly PaneEntry[] {
  const { adapter, t, sync, signIn, screenProps } = c;
  return [
    {
      key: 'notice',
      shown: c.notice !== null,
      render: () =>
        c.notice !== null && <ShellNotice text={t(c.notice)} cancel={t('app.cancel')} onDismiss={c.dismissNotice} />,
    },
    {
      key: 'sign-in-failure',
      shown: signIn.failure !== null,
      render: () => (
        <ShellNotice
          text={t(signInFailureText(signIn.failure))}
          cancel={t('app.cancel')}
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
            open={c.attentionOpen}
            onClose={c.closeAttention}
            retryFn={sync.client.retryNeedsAttention}
            discardFn={sync.client.discardNeedsAttention}
            onEditTask={(taskId) => {
              c.closeAttention();
              if (taskId !== '') c.openTask(taskId);
            }}
            reloadToken={c.dataToken}
            onResolved={sync.client.notifyNeedsAttentionResolved}
            reminderHealth={c.reminderShell.reminders.health}
            onFixExactAlarms={c.reminderShell.fixExactAlarms}
            onFixNotifications={c.reminderShell.fixNotifications}
          />
        ),
    },
    {
      key: 'settings',
      shown: c.settingsOpen,
      render: () => (
        <SettingsPanel
          adapter={adapter}
          workspaces={c.workspaces}
          isPhone={c.isPhone}
          onWorkspacesChanged={c.bumpWorkspaces}
          onClose={c.closeSettings}
          onOpenTrash={c.openTrash}
          onOpenTexts={c.ownerSub !== null ? c.openTexts : undefined}
          onOpenBriefingSettings={c.openBriefingPage}
          onSaveLocale={c.saveLanguage}
          aiUsage={c.aiUsage}
          briefingSettings={<BriefingSettingsForm settings={c.briefingSettings} onSave={c.saveBriefing} />}
          onOpenReminderSettings={() => {
            c.closeSettings();
            c.reminderShell.openSettingsPage();
          }}
        />
      ),
    },
    {
      key: 'trash',
      shown: c.trashShown,
      render: () => (
        <div className="shell-block">
          <TrashPage
            adapter={adapter}
            workspaceFilter={c.filter}
            workspaces={c.activeWorkspaces}
            reloadToken={c.dataToken}
            onClose={c.closeTrash}
            onRestored={c.wrote}
          />
        </div>
      ),
    },
    {
      key: 'texts',
      shown: c.textsShown,
      render: () => {
        if (c.ownerSub === null) return null;
        const props: TextsPageProps = {
          adapter,
          overrides: c.overrideRows,
          ownerSub: c.ownerSub,
          offline: sync.status.offline,
          onBack: c.closeTexts,
          onChanged: c.textsChanged,
          onOpenNeedsAttention: c.openAttention,
        };
        return c.isPhone ? <TextsPage {...props} /> : <TextsDesk {...props} />;
      },
    },
    {
      key: 'briefing-settings',
      shown: c.briefingPageShown,
      render: () => (
        <BriefingSettingsPage settings={c.briefingSettings} onSave={c.saveBriefing} onBack={c.closeBriefingPage} />
      ),
    },
    {
      key: 'reminder-settings',
      shown: c.reminderSettingsShown,
      render: () => c.reminderShell.settingsPage(c.openSettings),
    },
    {
      key: 'task-editor',
      shown: c.editor !== null && c.screensReady,
      render: () =>
        c.editor !== null && (
          <TaskEditDialog
            state={c.editor}
            adapter={adapter}
            workspaceId={c.defaultWorkspaceId}
            projects={c.projects}
            reloadToken={c.dataToken}
            onProjectCreated={c.wrote}
            onSaved={() => {
              c.closeEditor();
              c.wrote();
            }}
            onCancel={c.closeEditor}
            onWrote={c.wrote}
            sections={<TaskNotesSection adapter={adapter} taskId={c.editor.task.id} reloadToken={c.dataToken} />}
            onDeleted={() => {
              c.closeEditor();
              c.wrote();
            }}
            onSnoozeReminder={(taskId) => {
              c.closeEditor();
              c.reminderShell.reminders.openSnooze([taskId]);
            }}
          />
        ),
    },
    {
      key: 'new-task',
      shown: c.newTaskOpen,
      render: () =>
        c.newTask !== null && (
          <NewTaskPage
            adapter={adapter}
            workspaceId={c.newTask.workspaceId ?? c.defaultWorkspaceId}
            workspaces={c.activeWorkspaces}
            projects={c.projects}
            from={c.tasksView}
            initialStatus={c.newTask.initialStatus}
            initialProjectId={c.newTask.initialProjectId}
            prefill={c.newTask.prefill}
            onCreated={c.newTask.onCreated}
            onProjectCreated={c.wrote}
            onSaved={() => {
              c.closeNewTask();
              c.wrote();
            }}
            onCancel={c.closeNewTask}
          />
        ),
    },
    {
      key: 'today-loading',
      shown: c.todayShown && !c.ready,
      render: () => (
        <ShellPane>
          <p className="shell-block">{t('taskList.loading')}</p>
        </ShellPane>
      ),
    },
    {
      key: 'today',
      shown: c.todayActive,
      render: () => (
        <ShellPane className="today-pane" todayView={c.todayView} hidden={c.pageOpen}>
          {c.todayView !== 'loading' && (
            <TodayPane
              adapter={adapter}
              reloadToken={c.dataToken}
              view={c.todayView}
              today={c.clock.today}
              reviewDay={c.clock.reviewDay}
              capacityMinutes={c.briefingSettings.capacityMinutes}
              workspaces={c.activeWorkspaces}
              projects={c.projects}
              onOpenTask={c.openTask}
              onCreateTask={c.createTask}
              onWrote={c.wrote}
              onCommittedChange={c.setCommittedToday}
              onNotice={c.setNotice}
              onCloseReview={c.setClosedReviewDay}
              summary={c.summary}
              onFactsChange={c.setBriefingFacts}
              held={c.reminderShell.reminders.held}
              onOpenHeld={c.reminderShell.openHeld}
              onMakeActionTask={(item) => c.makeActionItemTask(item, item.noteId)}
            />
          )}
        </ShellPane>
      ),
    },
    {
      key: 'projects',
      shown: c.projectsShown,
      render: () => (
        <ShellPane className="projects-pane" hidden={c.pageOpen}>
          <ProjectsPane
            adapter={adapter}
            reloadToken={c.dataToken}
            isPhone={c.isPhone}
            workspaceFilter={c.filter}
            workspaces={c.workspaces}
            projects={c.projects}
            openProjectId={c.openProjectId}
            onOpenProject={c.openProject}
            onOpenProjects={c.openProjects}
            onCreateTask={c.createProjectTask}
            onOpenTask={c.openTask}
            onWrote={c.wrote}
          />
        </ShellPane>
      ),
    },
    {
      key: 'calendar',
      shown: c.calendarShown,
      render: () => (
        <ShellPane className="calendar-pane" hidden={c.pageOpen}>
          {c.isPhone ? (
            <PhoneCalendar
              adapter={adapter}
              reloadToken={c.dataToken}
              workspaceFilter={c.filter}
              onOpenTask={c.openTask}
              onCreateTask={c.createTask}
              today={c.clock.today}
            />
          ) : (
            <DesktopCalendar
              adapter={adapter}
              reloadToken={c.dataToken}
              workspaceFilter={c.filter}
              view={c.calendar.view}
              day={c.calendar.day}
              onOpenTask={c.openTask}
              today={c.clock.today}
            />
          )}
        </ShellPane>
      ),
    },
    {
      key: 'notes',
      shown: c.notesShown,
      render: () => (
        <ShellPane className="notes-pane" hidden={c.pageOpen}>
          <NotesScreen
            adapter={adapter}
            isPhone={c.isPhone}
            workspaceId={c.defaultWorkspaceId}
            reloadToken={c.dataToken}
            onWrote={c.wrote}
            createItem={(kind, id, workspaceId) => createNoteItem(adapter, kind, id, workspaceId)}
            renderOpenItem={(item, tools) =>
              noteItemEditor({
                adapter,
                item,
                reloadToken: c.dataToken,
                isPhone: c.isPhone,
                renderPair: tools.renderPair,
                onClose: tools.close,
                onWrote: c.wrote,
                onMakeActionTask: (actionItem, noteId) => {
                  c.makeActionItemTask(actionItem, noteId).then(c.wrote, (error: unknown) =>
                    console.warn('no task was made from the action item', error),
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
        <ShellPane hidden={c.tasksHidden}>
          <TasksViewToggle
            view={c.tasksView}
            onViewChange={c.navigate}
            board={screenProps ? <Board {...screenProps} onCardCountChange={c.setBoardCardCount} /> : undefined}
            phoneBoard={screenProps ? <PhoneBoard {...screenProps} /> : undefined}
            backlog={screenProps ? <Backlog {...screenProps} onCreateTask={c.createTask} /> : undefined}
          >
            {c.dbError !== null ? (
              <DatabaseErrorView adapter={adapter} error={c.dbError} onReload={c.retryDatabase} />
            ) : screenProps === null ? (
              <p className="shell-block">{t('taskList.loading')}</p>
            ) : c.isPhone ? (
              <PhoneTaskList
                adapter={adapter}
                reloadToken={c.dataToken}
                workspaceFilter={c.filter}
                projects={c.projects}
                onEditTask={c.editTask}
                onTaskGone={c.taskGone}
                onCreateTask={c.createTask}
                onCountChange={c.setPhoneTaskCount}
                onWrote={c.wrote}
              />
            ) : (
              <TaskGrid
                adapter={adapter}
                reloadToken={c.dataToken}
                workspaceFilter={c.filter}
                projects={c.projects}
                onOpenTask={c.openTask}
                onWrote={c.wrote}
              />
            )}
          </TasksViewToggle>
          <VersionFooter onLongPress={c.probe.open} />
        </ShellPane>
      ),
    },
  ];
}
