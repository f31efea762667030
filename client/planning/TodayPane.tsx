// The Today pane's screens over the briefing tasks: the morning briefing, the
// phone's plan of the day and the night review, and the writes they report.
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import type { LocalDate } from '../data/localDate';
import { pageNow } from '../data/pageClock';
import { useTranslator, type TextKey } from '../i18n/translator';
import type { Project, Workspace } from '../workspaces/workspaceStore';
import type { FollowUpChoice } from '../tasks/model/boardLanes';
import { currentTimeZone } from '../tasks/model/taskFormModel';
import type { HeldReminder } from '../reminders/reminderEngine';
import { TaskStatus, type BoardTask } from '../tasks/model/taskModel';
import {
  moveTaskToLaneEnd,
  setTaskDone,
  softDeleteTask,
  restoreTask,
  setTasksPlanDate,
  updateTaskFields,
} from '../tasks/model/taskRepository';
import { buildBriefingFacts } from './briefingFacts';
import { arrivedBriefingTasks, readBriefingTasks } from './briefingReadAhead';
import { BriefingSummaryPanel, DesktopBriefing, PhoneBriefing, TodayPlan } from './BriefingScreens';
import { withDeviceBullets, type BriefingSummaryResult } from './useBriefingSummary';
import { moveToTomorrowPatch, nightReviewSets } from './nightReview';
import { NightReview } from './NightReview';
import { useUndo } from '../ui/undoContext';
import { useLatestLoad } from '../data/useLatestLoad';
import { reportFailure } from '../data/reportFailure';
import { useScreenProps, type ScreenOwnProps } from '../screens/screenEnvironment';

export type TodayPaneView = 'night-review' | 'today-plan' | 'phone-briefing' | 'desktop-briefing';

export interface TodayPaneProps {
  readonly adapter: DatabaseAdapter;
  readonly reloadToken: number;
  readonly view: TodayPaneView;
  readonly today: LocalDate;
  readonly reviewDay: LocalDate | null;
  readonly capacityMinutes: number;
  readonly workspaces: readonly Workspace[];
  readonly projects: readonly Project[];
  readonly onOpenTask: (taskId: string) => void;
  readonly onCreateTask: () => void;
  readonly onWrote: () => void;
  /** Some briefing task is planned for today. */
  readonly onCommittedChange: (committed: boolean) => void;
  readonly onNotice: (key: TextKey) => void;
  readonly onCloseReview: (day: LocalDate) => void;
  /** The root's summary; the device bullets are those of this pane's facts. */
  readonly summary: BriefingSummaryResult;
  readonly held?: readonly HeldReminder[];
  readonly onOpenHeld?: (held: HeldReminder) => void;
  /** The night review's sections of other subsystems, for the day under review. */
  readonly reviewSections?: (reviewDay: LocalDate, timeZone: string, onPresent: () => void) => ReactNode;
  /** The window is in the phone layout. */
  readonly isPhone?: boolean;
}

function moveRef(task: BoardTask) {
  return { id: task.id, workspaceId: task.workspace_id, status: task.status };
}

export function TodayPane(own: ScreenOwnProps<TodayPaneProps>) {
  const props = useScreenProps(own);
  const { t } = useTranslator();
  const { adapter, reloadToken, onWrote, onNotice, onCommittedChange } = props;
  const notifyUndo = useUndo();
  const loadTasks = useCallback(() => readBriefingTasks(adapter, reloadToken), [adapter, reloadToken]);
  // A reading made ahead that has already landed draws the pane at once, with no loading line
  // first, and stands for the first load under its token.
  const [early] = useState(() => ({ tasks: arrivedBriefingTasks(adapter, reloadToken), token: reloadToken }));
  const answered = early.tasks !== null && early.token === reloadToken;
  const {
    value: loaded,
    failed,
    retry,
  } = useLatestLoad<readonly BoardTask[]>(answered ? null : loadTasks, reloadToken, 'failed to load the briefing tasks');
  const tasks = loaded ?? early.tasks;

  const zone = currentTimeZone();
  // The night review shows none of the briefing's facts: they are built once a briefing shows.
  const factsShown = !(props.view === 'night-review' && props.reviewDay !== null);
  const facts = useMemo(
    () => buildBriefingFacts(factsShown ? (tasks ?? []) : [], props.workspaces, props.today, zone, props.capacityMinutes),
    [factsShown, tasks, props.workspaces, props.today, zone, props.capacityMinutes],
  );
  const committed = (tasks ?? []).some((task) => task.plan_date === props.today);
  useEffect(() => onCommittedChange(committed), [committed, onCommittedChange]);
  const summary = useMemo(() => withDeviceBullets(props.summary, facts), [props.summary, facts]);

  const toggleDone = useCallback(
    async (task: BoardTask, done: boolean) => {
      try {
        await setTaskDone(adapter, moveRef(task), done, pageNow().toISOString());
      } catch (error) {
        reportFailure('failed to mark the task done', error);
        onNotice('board.moveFailed');
        // The check box that asked shows the task as stored again.
        throw error;
      }
      onWrote();
    },
    [adapter, onNotice, onWrote],
  );

  const commit = async (ids: readonly string[]) => {
    const wanted = new Set(ids);
    const planned = (tasks ?? []).filter((task) => wanted.has(task.id));
    // Plan order, as the screen passed it.
    planned.sort((a, b) => ids.indexOf(a.id) - ids.indexOf(b.id));
    let undo: () => Promise<void>;
    try {
      undo = await setTasksPlanDate(adapter, planned, props.today);
    } catch (error) {
      onNotice('board.saveFailed');
      onWrote();
      throw error;
    }
    onWrote();
    notifyUndo(t('briefing.committed'), undo);
  };

  const remove = (task: BoardTask) => {
    const ref = { id: task.id, workspaceId: task.workspace_id };
    softDeleteTask(adapter, ref).then(
      () => {
        onWrote();
        notifyUndo(t('undo.taskDeleted'), () => restoreTask(adapter, ref), ref.id);
      },
      (error: unknown) => {
        reportFailure('failed to delete the task', error);
        onNotice('board.saveFailed');
      },
    );
  };

  const reviewDay = props.reviewDay;
  const review = useMemo(
    () => (tasks === null || reviewDay === null ? null : nightReviewSets(tasks, props.workspaces, reviewDay, zone)),
    [tasks, props.workspaces, reviewDay, zone],
  );

  if (props.view === 'night-review' && reviewDay !== null) {
    return (
      <NightReview
        review={review}
        failed={failed}
        tasks={tasks ?? []}
        projects={props.projects}
        reviewDay={reviewDay}
        today={props.today}
        onOpenTask={props.onOpenTask}
        onToggleDone={toggleDone}
        onMoveToTomorrow={async (task) => {
          await updateTaskFields(adapter, {
            taskId: task.id,
            workspaceId: task.workspace_id,
            changedFields: moveToTomorrowPatch(task, reviewDay),
          });
          onWrote();
        }}
        onFollowUp={async (task: BoardTask, choice: FollowUpChoice) => {
          await moveTaskToLaneEnd(
            adapter,
            moveRef(task),
            { to: TaskStatus.followUp, resurfaceDate: choice.resurface_date, reviewInterval: choice.review_interval },
            pageNow().toISOString(),
          );
          onWrote();
        }}
        onRetry={retry}
        onClose={() => props.onCloseReview(reviewDay)}
        layout={props.isPhone === true ? 'phone' : 'desktop'}
        sections={props.reviewSections && ((onPresent) => props.reviewSections?.(reviewDay, zone, onPresent))}
        {...(props.held !== undefined && { held: props.held })}
        {...(props.onOpenHeld !== undefined && { onOpenHeld: props.onOpenHeld })}
      />
    );
  }
  if (tasks === null) {
    return failed ? null : <p className="shell-block">{t('taskList.loading')}</p>;
  }
  const common = {
    facts,
    tasks,
    workspaces: props.workspaces,
    today: props.today,
    summary: <BriefingSummaryPanel {...summary} tasks={tasks} onOpenTask={props.onOpenTask} onToggleDone={toggleDone} />,
    onOpenTask: props.onOpenTask,
    onCommit: commit,
    onCreateTask: props.onCreateTask,
    projects: props.projects,
    ...(props.held !== undefined && { held: props.held }),
    ...(props.onOpenHeld !== undefined && { onOpenHeld: props.onOpenHeld }),
  };
  if (props.view === 'today-plan') {
    return (
      <TodayPlan
        tasks={tasks}
        workspaces={props.workspaces}
        projects={props.projects}
        today={props.today}
        facts={facts}
        onOpenTask={props.onOpenTask}
        onToggleDone={toggleDone}
        onDelete={remove}
        {...(props.held !== undefined && { held: props.held })}
        {...(props.onOpenHeld !== undefined && { onOpenHeld: props.onOpenHeld })}
      />
    );
  }
  if (props.view === 'phone-briefing') return <PhoneBriefing {...common} />;
  return <DesktopBriefing {...common} committed={committed} />;
}
