// The morning briefing: the summary, the capacity, the sections per workspace,
// today's calendar (desktop) and the commit of today's plan; and the phone's
// plan of the day once it is committed.
import { useCallback, useMemo, useState, type ReactNode } from 'react';
import type { LocalDate } from '../data/localDate';
import { useTranslator, type TextKey } from '../i18n/translator';
import type { Project, Workspace } from '../workspaces/workspaceStore';
import { CalendarScheduler } from '../calendar/CalendarScheduler';
import { formatSinceDay, formatTimeRange } from '../calendar/calendarTitles';
import { WeekStrip } from '../calendar/WeekStrip';
import { BriefingSectionRows, type SectionRow } from './BriefingSectionRows';
import { HeldRemindersSection } from './HeldRemindersSection';
import type { BriefingSummaryResult } from './useBriefingSummary';
import type { HeldReminder } from '../reminders/reminderEngine';
import type { BoardTask } from '../tasks/model/taskModel';
import { TaskRow } from '../tasks/screens/TaskRow';
import { Button } from '../ui';
import {
  BRIEFING_SECTION_ORDER,
  briefingCalendarItems,
  DESKTOP_BRIEFING_SECTIONS,
  formatDuration,
  groupTaskCount,
  visiblePlanIds,
  type BriefingCapacity,
  type BriefingFacts,
  type BriefingItem,
  type BriefingSection,
  type BulletKind,
} from './briefingFacts';
import { reportFailure } from '../data/reportFailure';

const sectionTitleKeys: Record<BriefingSection, TextKey> = {
  overdue: 'briefing.sectionOverdue',
  dueToday: 'briefing.sectionDueToday',
  calendar: 'briefing.sectionCalendar',
  blocked: 'briefing.sectionBlocked',
  followUps: 'briefing.sectionFollowUps',
};

const bulletKeys: Record<BulletKind, TextKey> = {
  slipped: 'briefing.bullet.slipped',
  overdue: 'briefing.bullet.overdue',
  back: 'briefing.bullet.back',
  blocked: 'briefing.bullet.blocked',
  dueToday: 'briefing.bullet.dueToday',
};

export function CapacityLine({ capacity }: { readonly capacity: BriefingCapacity }) {
  const { tFormat } = useTranslator();
  const duration = (minutes: number) => formatDuration(minutes, tFormat);
  return (
    <div className="briefing-capacity-card">
      <p className={`briefing-capacity${capacity.over ? ' briefing-capacity--over' : ''}`}>
        <span className="briefing-capacity-dot" aria-hidden="true" />
        {tFormat('briefing.capacity', {
          planned: duration(capacity.plannedMinutes),
          capacity: duration(capacity.capacityMinutes),
        })}
      </p>
      {capacity.untimed > 0 && (
        <p className="briefing-untimed">{tFormat('briefing.untimed', { count: capacity.untimed })}</p>
      )}
    </div>
  );
}

export function CommitBar(props: {
  readonly committed: boolean;
  readonly disabled: boolean;
  readonly onCommit: () => void;
}) {
  const { t } = useTranslator();
  return (
    <div className="commit-bar">
      <Button
        variant="primary"
        className="commit-bar-button"
        isDisabled={props.committed || props.disabled}
        onPress={props.onCommit}
      >
        {t(props.committed ? 'briefing.committed' : 'briefing.commit')}
      </Button>
    </div>
  );
}

export function BriefingEmptyState({ onCreateTask }: { readonly onCreateTask: () => void }) {
  const { t } = useTranslator();
  return (
    <div className="briefing-empty">
      <p>{t('briefing.emptyToday')}</p>
      <Button variant="secondary" onPress={onCreateTask}>
        {t('taskList.primaryCta.create')}
      </Button>
    </div>
  );
}

/**
 * The summary at the top of the briefing, with a done check per bullet. Bullets about tasks the
 * briefing does not list are left out.
 */
export function BriefingSummaryPanel(
  props: BriefingSummaryResult & {
    readonly tasks: readonly BoardTask[];
    readonly onOpenTask: (taskId: string) => void;
    readonly onToggleDone: (task: BoardTask, done: boolean) => Promise<unknown>;
  },
) {
  const { t, tFormat } = useTranslator();
  // Only the bullets' few tasks are looked up: one pass, no index of every task.
  const byId = useMemo(() => {
    const wanted = new Set(props.bullets.map((bullet) => bullet.taskId));
    const found = new Map<string, BoardTask>();
    if (wanted.size > 0) for (const task of props.tasks) if (wanted.has(task.id)) found.set(task.id, task);
    return found;
  }, [props.tasks, props.bullets]);
  return (
    <section className="briefing-summary" aria-label={t('briefing.summary')} aria-busy={props.pending}>
      <h2 className="briefing-heading">{t('briefing.summary')}</h2>
      <ul className="briefing-bullets">
        {props.bullets.map((bullet) => {
          const task = byId.get(bullet.taskId);
          if (task === undefined) return null;
          return (
            <li key={bullet.taskId} className="briefing-bullet">
              <SelfRevertingCheck task={task} onToggleDone={props.onToggleDone} />
              <button type="button" className="briefing-bullet-text" dir="auto" onClick={() => props.onOpenTask(task.id)}>
                {bullet.text ?? tFormat(bulletKeys[bullet.kind], { title: task.title })}
              </button>
            </li>
          );
        })}
      </ul>
      {props.pending && <span className="skeleton-block briefing-summary-skeleton" aria-hidden="true" />}
      <p className="briefing-footer">{t(props.source === 'ai' ? 'briefing.writtenByAi' : 'briefing.writtenOnDevice')}</p>
      {props.source === 'limit' && <p className="briefing-footer">{t('briefing.aiLimitReached')}</p>}
    </section>
  );
}

// Shows the user's choice until the task's status changes (the reload after the write), and goes
// back to the stored status when the write fails.
function SelfRevertingCheck(props: {
  readonly task: BoardTask;
  readonly onToggleDone: (task: BoardTask, done: boolean) => Promise<unknown>;
}) {
  const { tFormat } = useTranslator();
  const [choice, setChoice] = useState<{ readonly done: boolean; readonly from: string } | null>(null);
  const done = choice !== null && choice.from === props.task.status ? choice.done : props.task.status === 'done';
  return (
    <input
      type="checkbox"
      className="task-check"
      aria-label={tFormat('taskList.row.doneAriaLabel', { title: props.task.title })}
      checked={done}
      onChange={(event) => {
        setChoice({ done: event.target.checked, from: props.task.status });
        // Reported and shown where it failed: the box goes back to the task as stored.
        props.onToggleDone(props.task, event.target.checked).catch(() => setChoice(null));
      }}
    />
  );
}

function BriefingSectionList(props: {
  readonly section: BriefingSection;
  readonly items: readonly BriefingItem[];
  readonly tasks: ReadonlyMap<string, BoardTask>;
  readonly today: LocalDate;
  readonly onOpenTask: (taskId: string) => void;
}) {
  const { t, locale } = useTranslator();
  const { section, items, tasks, today } = props;
  // The rows once per change of the section; a row's detail only when it is drawn.
  const rows = useMemo<SectionRow[]>(() => {
    const out: SectionRow[] = [];
    for (const item of items) {
      const task = tasks.get(item.taskId);
      if (task !== undefined) out.push({ taskId: task.id, title: task.title, item });
    }
    return out;
  }, [items, tasks]);
  const detailOf = useCallback(
    ({ item }: SectionRow): string | null => {
      if (section === 'followUps') return t('briefing.postponedBack');
      if (item.sinceDay !== null) return formatSinceDay(item.sinceDay, today, locale);
      if (item.startInstant && item.endInstant) return formatTimeRange(item.startInstant, item.endInstant, locale);
      return null;
    },
    [section, today, t, locale],
  );
  return (
    <section className="briefing-section" data-section={section}>
      <h3 className="briefing-section-title">{t(sectionTitleKeys[section])}</h3>
      {rows.length === 0 && section === 'overdue' && <p className="briefing-section-empty">{t('briefing.emptyOverdue')}</p>}
      {rows.length > 0 && <BriefingSectionRows rows={rows} detailOf={detailOf} onOpenTask={props.onOpenTask} />}
    </section>
  );
}

export interface BriefingProps {
  readonly facts: BriefingFacts;
  readonly tasks: readonly BoardTask[];
  readonly workspaces: readonly Workspace[];
  readonly today: LocalDate;
  readonly committed: boolean;
  /** The summary panel, at the top. */
  readonly summary: ReactNode;
  readonly onOpenTask: (taskId: string) => void;
  readonly onCommit: (taskIds: readonly string[]) => Promise<unknown>;
  readonly onCreateTask: () => void;
  /** The reminders held in quiet hours; the section shows only when `onOpenHeld` is given. */
  readonly held?: readonly HeldReminder[];
  readonly projects?: readonly Project[];
  readonly onOpenHeld?: (held: HeldReminder) => void;
}

function HeldSection({ props }: { readonly props: BriefingProps }) {
  if (props.onOpenHeld === undefined) return null;
  return (
    <HeldRemindersSection
      held={props.held ?? []}
      tasks={props.tasks}
      projects={props.projects ?? []}
      onOpen={props.onOpenHeld}
    />
  );
}

function useBriefingState(props: BriefingProps) {
  const [hidden, setHidden] = useState<ReadonlySet<string>>(new Set());
  const [committing, setCommitting] = useState(false);
  const byId = useMemo(() => new Map(props.tasks.map((task) => [task.id, task])), [props.tasks]);
  // Each pass goes over every task in the sections: once per change of the facts, not per render.
  const { groups, empty } = useMemo(() => {
    const known = new Set(props.workspaces.map((workspace) => workspace.id));
    const shown = props.facts.groups.filter((group) => known.has(group.workspaceId));
    return {
      groups: shown,
      empty: props.facts.planTaskIds.length === 0 && shown.every((group) => groupTaskCount(group) === 0),
    };
  }, [props.facts, props.workspaces]);
  const planIds = useMemo(() => visiblePlanIds(props.facts, hidden), [props.facts, hidden]);
  const toggleHidden = (id: string) =>
    setHidden((was) => {
      const next = new Set(was);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  // Errors are the root's to show; the screen only waits.
  const commit = async (): Promise<boolean> => {
    setCommitting(true);
    try {
      await props.onCommit(planIds);
      return true;
    } catch (error) {
      reportFailure("failed to commit the day's plan", error);
      return false;
    } finally {
      setCommitting(false);
    }
  };
  return { hidden, byId, groups, empty, planIds, toggleHidden, commit, committing };
}

function WorkspaceGroups(props: {
  readonly state: ReturnType<typeof useBriefingState>;
  readonly workspaces: readonly Workspace[];
  readonly shown: readonly BriefingSection[];
  readonly today: LocalDate;
  readonly onOpenTask: (taskId: string) => void;
}) {
  const { tFormat } = useTranslator();
  const { state } = props;
  const showChip = state.groups.length > 1;
  return (
    <>
      {state.groups.map((group) => {
        const workspace = props.workspaces.find((entry) => entry.id === group.workspaceId);
        const isHidden = state.hidden.has(group.workspaceId);
        return (
          <div key={group.workspaceId} className="briefing-group" data-workspace-id={group.workspaceId}>
            {showChip && (
              <div className="briefing-chip-row">
                <Button variant="chip" aria-pressed={isHidden} onPress={() => state.toggleHidden(group.workspaceId)}>
                  {workspace?.name ?? ''}
                </Button>
                {isHidden && (
                  <span className="briefing-hidden">{tFormat('briefing.hidden', { count: groupTaskCount(group) })}</span>
                )}
              </div>
            )}
            {!isHidden &&
              props.shown.map((section) => (
                <BriefingSectionList
                  key={section}
                  section={section}
                  items={group.sections[section]}
                  tasks={state.byId}
                  today={props.today}
                  onOpenTask={props.onOpenTask}
                />
              ))}
          </div>
        );
      })}
    </>
  );
}

export function DesktopBriefing(props: BriefingProps) {
  const { t } = useTranslator();
  const state = useBriefingState(props);
  const { tasks, facts, today } = props;
  const calendarItems = useMemo(
    () => briefingCalendarItems(tasks, facts, state.hidden, today),
    [tasks, facts, state.hidden, today],
  );
  const summary = props.summary;
  if (state.empty) {
    return (
      <div className="briefing briefing-desktop">
        {summary}
        <BriefingEmptyState onCreateTask={props.onCreateTask} />
        <HeldSection props={props} />
      </div>
    );
  }
  return (
    <div className="briefing briefing-desktop">
      <CapacityLine capacity={props.facts.capacity} />
      <div className="briefing-columns">
        <div className="briefing-main">
          {summary}
          <WorkspaceGroups
            state={state}
            workspaces={props.workspaces}
            shown={DESKTOP_BRIEFING_SECTIONS}
            today={props.today}
            onOpenTask={props.onOpenTask}
          />
          <HeldSection props={props} />
        </div>
        <div className="briefing-side">
          <h3 className="briefing-section-title">{t('briefing.sectionCalendar')}</h3>
          <CalendarScheduler
            view="day"
            day={props.today}
            today={props.today}
            items={calendarItems}
            onOpenTask={props.onOpenTask}
            height={640}
          />
          <CommitBar
            committed={props.committed}
            disabled={state.committing || state.planIds.length === 0}
            onCommit={() => void state.commit()}
          />
        </div>
      </div>
    </div>
  );
}

export function PhoneBriefing(props: Omit<BriefingProps, 'committed'>) {
  const shared = useBriefingState({ ...props, committed: false });
  const [committed, setCommitted] = useState(false);
  // Another set of workspaces is another plan: the mark waits for its own commit.
  const state = {
    ...shared,
    toggleHidden: (id: string) => {
      setCommitted(false);
      shared.toggleHidden(id);
    },
  };
  const groups = (
    <WorkspaceGroups
      state={state}
      workspaces={props.workspaces}
      shown={BRIEFING_SECTION_ORDER}
      today={props.today}
      onOpenTask={props.onOpenTask}
    />
  );
  return (
    <div className="briefing briefing-phone">
      {props.summary}
      {state.empty ? (
        <>
          <BriefingEmptyState onCreateTask={props.onCreateTask} />
          {groups}
          <HeldSection props={{ ...props, committed: false }} />
        </>
      ) : (
        <>
          <CapacityLine capacity={props.facts.capacity} />
          {groups}
          <HeldSection props={{ ...props, committed: false }} />
          <CommitBar
            committed={committed}
            disabled={state.committing || state.planIds.length === 0}
            onCommit={() => void state.commit().then((ok) => ok && setCommitted(true))}
          />
        </>
      )}
    </div>
  );
}

export function TodayPlan(props: {
  readonly tasks: readonly BoardTask[];
  readonly workspaces: readonly Workspace[];
  readonly projects: readonly Project[];
  readonly today: LocalDate;
  readonly facts: BriefingFacts;
  readonly onOpenTask: (taskId: string) => void;
  readonly onToggleDone: (task: BoardTask, done: boolean) => Promise<unknown>;
  readonly onDelete: (task: BoardTask) => void;
  /** The reminders held back or missed; the section shows only when `onOpenHeld` is given. */
  readonly held?: readonly HeldReminder[];
  readonly onOpenHeld?: (held: HeldReminder) => void;
}) {
  const { t, tFormat } = useTranslator();
  const planned = props.tasks.filter((task) => task.plan_date === props.today);
  const done = planned.filter((task) => task.status === 'done').length;
  const share = planned.length === 0 ? 0 : (done / planned.length) * 100;
  return (
    <div className="today-plan">
      <WeekStrip day={props.today} today={props.today} onSelectDay={() => undefined} />
      <div className="today-plan-progress">
        <p>{tFormat('briefing.progress', { done, total: planned.length })}</p>
        <CapacityLine capacity={props.facts.capacity} />
        <div className="today-plan-bar" role="presentation">
          <span style={{ width: `${share}%` }} />
        </div>
      </div>
      {props.onOpenHeld !== undefined && (
        <HeldRemindersSection
          held={props.held ?? []}
          tasks={props.tasks}
          projects={props.projects}
          onOpen={props.onOpenHeld}
        />
      )}
      {props.workspaces
        .filter((workspace) => planned.some((task) => task.workspace_id === workspace.id))
        .map((workspace) => (
          <section key={workspace.id} className="today-plan-group" aria-label={workspace.name}>
            <h2 className="briefing-section-title">{workspace.name}</h2>
            <ul className="task-list">
              {planned
                .filter((task) => task.workspace_id === workspace.id)
                .map((task) => (
                  <TaskRow
                    key={task.id}
                    task={task}
                    project={props.projects.find((project) => project.id === task.project_id)}
                    onEdit={() => props.onOpenTask(task.id)}
                    onDelete={() => props.onDelete(task)}
                    onToggleDone={(next) => props.onToggleDone(task, next)}
                  />
                ))}
            </ul>
          </section>
        ))}
      {planned.length === 0 && <p className="shell-block">{t('briefing.emptyToday')}</p>}
    </div>
  );
}
