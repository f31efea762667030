// The night review: what was done on the review day and what is still open,
// with finish, move to tomorrow and park as a follow-up for each open task.
// Rows the user dealt with stay at their places with a status line.
import { useCallback, useRef, useState, type ReactNode } from 'react';
import type { LocalDate } from '../data/localDate';
import { useTranslator } from '../i18n/translator';
import type { Project } from '../workspaces/workspaceStore';
import { formatDayTitle } from '../calendar/calendarTitles';
import type { FollowUpChoice } from '../tasks/model/boardLanes';
import { LoadErrorView, LoadingView } from '../screens/loadState';
import type { BoardTask } from '../tasks/model/taskModel';
import { PriorityBadge } from '../tasks/screens/PriorityBadge';
import { Button } from '../ui';
import { lazyPart } from '../ui/lazyPart';
import type { NightReviewSets, ReviewMark } from './nightReview';
import { reportFailure } from '../data/reportFailure';
import { TaskRowsList } from './BriefingSectionRows';
import { HeldRemindersSection } from './HeldRemindersSection';
import type { HeldReminder } from '../reminders/reminderEngine';

// A done row (its check box and struck-through title) and an open one with its actions (px);
// rows are measured once drawn.
const kDoneRowEstimate = 41;
const kOpenRowEstimate = 57;
const kFocusStops = 'input, button';
const doneRowClass = () => 'night-review-row is-done';
const openRowClass = (row: { readonly mark: ReviewMark | null }) =>
  row.mark === null ? 'night-review-row is-open' : 'night-review-row is-marked';

// Opens only on demand, and carries the date picker.
const FollowUpSheet = lazyPart(() => import('../tasks/screens/FollowUpSheet').then((m) => m.FollowUpSheet));

export interface NightReviewProps {
  readonly review: NightReviewSets | null;
  readonly failed: boolean;
  readonly tasks: readonly BoardTask[];
  readonly projects: readonly Project[];
  readonly reviewDay: LocalDate;
  readonly today: LocalDate;
  readonly onOpenTask: (taskId: string) => void;
  readonly onToggleDone: (task: BoardTask, done: boolean) => Promise<unknown>;
  readonly onMoveToTomorrow: (task: BoardTask) => Promise<unknown>;
  readonly onFollowUp: (task: BoardTask, choice: FollowUpChoice) => Promise<unknown>;
  readonly onRetry: () => void;
  readonly onClose: () => void;
  /** The phone stacks each row's actions under its title; the desktop puts them beside it. */
  readonly layout?: 'desktop' | 'phone';
  /**
   * Sections of other subsystems below the day's tasks (the meetings' action items). A section
   * calls `onPresent` once it has something to show; until then the review may be empty.
   */
  readonly sections?: (onPresent: () => void) => ReactNode;
  /** The reminders held back or missed; the section shows only when `onOpenHeld` is given. */
  readonly held?: readonly HeldReminder[];
  readonly onOpenHeld?: (held: HeldReminder) => void;
}

interface Marked {
  readonly task: BoardTask;
  readonly mark: ReviewMark;
  readonly position: number;
}

/** The open rows: the current open tasks, with the marked ones that left the set put back at their places. */
function openRows(
  openTasks: readonly BoardTask[],
  marks: ReadonlyMap<string, Marked>,
): { task: BoardTask; mark: ReviewMark | null }[] {
  const rows: { task: BoardTask; mark: ReviewMark | null }[] = openTasks.map((task) => ({
    task,
    mark: marks.get(task.id)?.mark ?? null,
  }));
  const gone = [...marks.values()]
    .filter((marked) => !openTasks.some((task) => task.id === marked.task.id))
    .sort((a, b) => a.position - b.position);
  for (const marked of gone)
    rows.splice(Math.min(marked.position, rows.length), 0, { task: marked.task, mark: marked.mark });
  return rows;
}

export function NightReview(props: NightReviewProps) {
  const { t, tFormat, locale } = useTranslator();
  const [marks, setMarks] = useState<ReadonlyMap<string, Marked>>(new Map());
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const [failedMoves, setFailedMoves] = useState<ReadonlySet<string>>(new Set());
  const [followUpFor, setFollowUpFor] = useState<BoardTask | null>(null);
  const moving = useRef(new Set<string>());
  // Once a section had something, the review shows it for the life of the screen.
  const [sectionsPresent, setSectionsPresent] = useState(false);
  const present = useCallback(() => setSectionsPresent(true), []);

  if (props.review === null) return props.failed ? <LoadErrorView onReload={props.onRetry} /> : <LoadingView />;
  const byId = new Map(props.tasks.map((task) => [task.id, task]));
  const projectById = new Map(props.projects.map((project) => [project.id, project]));
  const doneTasks = props.review.doneIds.flatMap((id) => byId.get(id) ?? []);
  const doneRows = doneTasks.map((task) => ({ taskId: task.id, task }));
  const openTasks = props.review.openIds.flatMap((id) => byId.get(id) ?? []);
  const rows = openRows(openTasks, marks);
  const openListRows = rows.map((row) => ({ taskId: row.task.id, ...row }));
  const heading =
    props.reviewDay === props.today
      ? t('briefing.review.tonight')
      : tFormat('briefing.review.day', { day: formatDayTitle(props.reviewDay, locale) });

  const mark = (task: BoardTask, value: ReviewMark) =>
    setMarks((was) => {
      const position =
        was.get(task.id)?.position ??
        Math.max(
          0,
          rows.findIndex((row) => row.task.id === task.id),
        );
      return new Map(was).set(task.id, { task, mark: value, position });
    });
  const setIn = (set: ReadonlySet<string>, id: string, on: boolean) => {
    const next = new Set(set);
    if (on) next.add(id);
    else next.delete(id);
    return next;
  };
  const moveToTomorrow = async (task: BoardTask) => {
    if (moving.current.has(task.id)) return;
    moving.current.add(task.id);
    setBusy((was) => setIn(was, task.id, true));
    setFailedMoves((was) => setIn(was, task.id, false));
    try {
      await props.onMoveToTomorrow(task);
      mark(task, { kind: 'tomorrow' });
    } catch (error) {
      reportFailure('failed to move a task to tomorrow', error);
      setFailedMoves((was) => setIn(was, task.id, true));
    } finally {
      moving.current.delete(task.id);
      setBusy((was) => setIn(was, task.id, false));
    }
  };

  const frameClass = props.layout === 'phone' ? 'night-review night-review-phone' : 'night-review night-review-desktop';
  // A reminder missed this evening is seen now, not at the next morning's briefing.
  const heldSection = props.onOpenHeld !== undefined && (
    <HeldRemindersSection held={props.held ?? []} tasks={props.tasks} projects={props.projects} onOpen={props.onOpenHeld} />
  );
  if (doneTasks.length === 0 && rows.length === 0 && !sectionsPresent) {
    return (
      <div className={frameClass}>
        <h2 className="night-review-heading">{heading}</h2>
        <p>{t(props.reviewDay === props.today ? 'briefing.review.nothingLeft' : 'briefing.review.nothingLeftThatDay')}</p>
        <Button variant="ghost" className="night-review-close" onPress={props.onClose}>
          {t('briefing.review.close')}
        </Button>
        {props.sections?.(present)}
        {heldSection}
      </div>
    );
  }

  return (
    <div className={frameClass}>
      <h2 className="night-review-heading">{heading}</h2>
      <p className="night-review-date">
        {tFormat('briefing.review.dateTitle', { date: formatDayTitle(props.reviewDay, locale) })}
      </p>
      {heldSection}
      {(doneTasks.length > 0 || rows.length > 0) && (
        <>
          <section className="night-review-section" aria-label={t('briefing.review.done')}>
            <h3 className="briefing-section-title">{t('briefing.review.done')}</h3>
            <TaskRowsList
              rows={doneRows}
              estimateSize={kDoneRowEstimate}
              className="night-review-list"
              rowClassName={doneRowClass}
              focusSelector={kFocusStops}
              renderContent={({ task }) => (
                <>
                  <input
                    type="checkbox"
                    className="task-check"
                    checked
                    disabled
                    aria-label={tFormat('taskList.row.doneAriaLabel', { title: task.title })}
                  />
                  <button type="button" className="night-review-title" dir="auto" onClick={() => props.onOpenTask(task.id)}>
                    {task.title}
                  </button>
                </>
              )}
            />
          </section>
          <section className="night-review-section" aria-label={t('briefing.review.open')}>
            <h3 className="briefing-section-title">{t('briefing.review.open')}</h3>
            {rows.length === 0 && <p>{t('briefing.review.allDone')}</p>}
            <TaskRowsList
              rows={openListRows}
              estimateSize={kOpenRowEstimate}
              className="night-review-list"
              rowClassName={openRowClass}
              focusSelector={kFocusStops}
              renderContent={({ task, mark: rowMark }) =>
                rowMark !== null ? (
                  <MarkedRow task={task} mark={rowMark} />
                ) : (
                  <OpenRow
                    task={task}
                    project={task.project_id === null ? undefined : projectById.get(task.project_id)}
                    busy={busy.has(task.id)}
                    failed={failedMoves.has(task.id)}
                    onOpenTask={props.onOpenTask}
                    onToggleDone={props.onToggleDone}
                    onMove={() => void moveToTomorrow(task)}
                    onFollowUp={() => setFollowUpFor(task)}
                  />
                )
              }
            />
          </section>
        </>
      )}
      {props.sections?.(present)}
      {followUpFor !== null && (
        <FollowUpSheet
          today={props.today}
          onCancel={() => setFollowUpFor(null)}
          onConfirm={async (choice) => {
            await props.onFollowUp(followUpFor, choice);
            mark(followUpFor, { kind: 'followUp', day: choice.resurface_date });
            setFollowUpFor(null);
          }}
        />
      )}
    </div>
  );
}

function MarkedRow({ task, mark }: { readonly task: BoardTask; readonly mark: ReviewMark }) {
  const { t, tFormat, locale } = useTranslator();
  return (
    <>
      <span className="night-review-title" dir="auto">
        {task.title}
      </span>
      <span className="night-review-status" role="status">
        {mark.kind === 'tomorrow'
          ? t('briefing.review.movedTomorrow')
          : tFormat('briefing.review.followUpOn', { date: formatDayTitle(mark.day, locale) })}
      </span>
    </>
  );
}

function OpenRow(props: {
  readonly task: BoardTask;
  readonly project: Project | undefined;
  readonly busy: boolean;
  readonly failed: boolean;
  readonly onOpenTask: (taskId: string) => void;
  readonly onToggleDone: (task: BoardTask, done: boolean) => Promise<unknown>;
  readonly onMove: () => void;
  readonly onFollowUp: () => void;
}) {
  const { t, tFormat } = useTranslator();
  const { task } = props;
  const [shown, setShown] = useState<boolean | null>(null);
  return (
    <>
      <input
        type="checkbox"
        className="task-check"
        aria-label={tFormat('taskList.row.doneAriaLabel', { title: task.title })}
        checked={shown ?? false}
        onChange={(event) => {
          const next = event.target.checked;
          setShown(next);
          props.onToggleDone(task, next).then(
            () => setShown(null),
            () => setShown(null),
          );
        }}
      />
      <div className="night-review-main">
        <button type="button" className="night-review-title" dir="auto" onClick={() => props.onOpenTask(task.id)}>
          {task.title}
        </button>
        {task.status === 'blocked' && task.waiting_on ? (
          <span className="night-review-meta">{tFormat('board.card.waitingOn', { text: task.waiting_on })}</span>
        ) : task.priority !== null || props.project ? (
          <span className="night-review-meta">
            {task.priority !== null && <PriorityBadge priority={task.priority} />}
            {props.project?.name}
          </span>
        ) : null}
        {props.failed && (
          <span className="night-review-failed" role="alert">
            {t('briefing.review.moveFailed')}
            <Button variant="text" isDisabled={props.busy} onPress={props.onMove}>
              {t('briefing.review.retry')}
            </Button>
          </span>
        )}
      </div>
      <div className="night-review-actions">
        <Button variant="secondary" isDisabled={props.busy} onPress={props.onMove}>
          {t('briefing.review.moveTomorrow')}
        </Button>
        <Button variant="secondary" onPress={props.onFollowUp}>
          {t('briefing.review.needsFollowUp')}
        </Button>
      </div>
    </>
  );
}
