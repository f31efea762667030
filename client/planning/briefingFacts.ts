// The morning briefing's facts: every task of the active workspaces sorted
// into five sections per workspace, the minutes scheduled inside today's
// local day against the daily capacity, and the tasks a commit would plan.
// The zone is passed in, so the day window follows that zone's clock.
import { addDays, daysBetween, type LocalDate } from '../data/localDate';
import { zoneLocalPosition } from '../i18n/locale';
import type { Workspace } from '../workspaces/workspaceStore';
import { isFollowUpDue, isOverdue, isParked, taskDayInZone } from '../tasks/model/taskDates';
import { TaskStatus, type BoardTask } from '../tasks/model/taskModel';
import { calendarItemsForDay, type CalendarItem } from '../calendar/calendarItems';

export const BRIEFING_SECTION_ORDER = ['overdue', 'dueToday', 'calendar', 'blocked', 'followUps'] as const;
export type BriefingSection = (typeof BRIEFING_SECTION_ORDER)[number];
/** The desktop shows today's calendar in a column of its own. */
export const DESKTOP_BRIEFING_SECTIONS: readonly BriefingSection[] = ['overdue', 'dueToday', 'blocked', 'followUps'];

export interface BriefingItem {
  readonly taskId: string;
  readonly section: BriefingSection;
  /** The task's own day when it slipped from an earlier day. */
  readonly sinceDay: LocalDate | null;
  readonly startInstant: string | null;
  readonly endInstant: string | null;
}

export type BriefingSections = Readonly<Record<BriefingSection, readonly BriefingItem[]>>;

export interface BriefingGroup {
  readonly workspaceId: string;
  readonly sections: BriefingSections;
}

export interface BriefingCapacity {
  readonly plannedMinutes: number;
  readonly capacityMinutes: number;
  readonly untimed: number;
  readonly over: boolean;
}

export interface BriefingFacts {
  readonly groups: readonly BriefingGroup[];
  readonly capacity: BriefingCapacity;
  readonly planTaskIds: readonly string[];
}

const kDayMs = 86_400_000;

/** Local midnight of the day in the zone; two passes settle an offset that differs at the corrected instant. */
export function startOfLocalDay(day: LocalDate, timeZone: string): number {
  let t = Date.parse(`${day}T00:00:00.000Z`);
  for (let pass = 0; pass < 2; pass++) {
    const position = zoneLocalPosition(new Date(t).toISOString(), timeZone);
    if (position === null) break;
    t += daysBetween(position.day, day) * kDayMs - position.minutes * 60_000;
  }
  return t;
}

/** Minutes of the task's scheduled span inside [dayStart, dayEnd); 0 without both instants. */
export function overlapMinutes(task: BoardTask, dayStartMs: number, dayEndMs: number): number {
  if (!task.start_instant || !task.end_instant) return 0;
  const start = Date.parse(task.start_instant);
  const end = Date.parse(task.end_instant);
  if (Number.isNaN(start) || Number.isNaN(end)) return 0;
  const overlap = Math.min(end, dayEndMs) - Math.max(start, dayStartMs);
  return overlap > 0 ? overlap / 60_000 : 0;
}

// Zone offsets are whole quarter hours: every instant of one quarter hour lies on one local day.
const kQuarterHourMs = 900_000;

/** The day of an instant in the zone, read once per quarter hour: a briefing reads thousands. */
function zoneDayReader(timeZone: string): (instant: string) => LocalDate | null {
  const days = new Map<number, LocalDate | null>();
  return (instant) => {
    const at = Date.parse(instant);
    if (Number.isNaN(at)) return null;
    const quarter = Math.floor(at / kQuarterHourMs);
    let day = days.get(quarter);
    if (day === undefined) {
      day = zoneLocalPosition(new Date(quarter * kQuarterHourMs).toISOString(), timeZone)?.day ?? null;
      days.set(quarter, day);
    }
    return day;
  };
}

// Far enough from the day's edges that no offset change can move an instant to another local day.
const kEdgeMs = 3 * 3_600_000;

/**
 * A test of whether an instant's day in the zone is `today`. Only instants near the edges of the
 * day [dayStart, dayEnd) are read through the zone, which is slow over thousands of tasks; a zone
 * the page cannot read has no day window and reads every instant.
 */
function startsOnDay(today: LocalDate, timeZone: string, dayStart: number, dayEnd: number): (instant: string) => boolean {
  const windowKnown = zoneLocalPosition(new Date(dayStart).toISOString(), timeZone) !== null;
  return (instant) => {
    const at = Date.parse(instant);
    if (windowKnown && !Number.isNaN(at)) {
      if (at < dayStart - kEdgeMs || at >= dayEnd + kEdgeMs) return false;
      if (at >= dayStart + kEdgeMs && at < dayEnd - kEdgeMs) return true;
    }
    return zoneLocalPosition(instant, timeZone)?.day === today;
  };
}

interface GroupBuild {
  readonly workspaceId: string;
  readonly sections: Record<BriefingSection, BriefingItem[]>;
  readonly planBlocked: Set<string>;
  readonly calendar: { item: BriefingItem; start: number }[];
}

function briefingItem(task: BoardTask, section: BriefingSection, sinceDay: LocalDate | null = null): BriefingItem {
  return { taskId: task.id, section, sinceDay, startInstant: task.start_instant, endInstant: task.end_instant };
}

export function buildBriefingFacts(
  tasks: readonly BoardTask[],
  workspaces: readonly Workspace[],
  today: LocalDate,
  timeZone: string,
  capacityMinutes: number,
): BriefingFacts {
  const groups = new Map<string, GroupBuild>();
  for (const workspace of workspaces) {
    if (workspace.archivedAt !== null) continue;
    groups.set(workspace.id, {
      workspaceId: workspace.id,
      sections: { overdue: [], dueToday: [], calendar: [], blocked: [], followUps: [] },
      planBlocked: new Set(),
      calendar: [],
    });
  }
  const dayStart = startOfLocalDay(today, timeZone);
  const dayEnd = startOfLocalDay(addDays(today, 1), timeZone);
  const startsToday = startsOnDay(today, timeZone, dayStart, dayEnd);
  const dayOfInstant = zoneDayReader(timeZone);
  let plannedMinutes = 0;
  const untimed = new Set<string>();

  for (const task of tasks) {
    const group = task.workspace_id === null ? undefined : groups.get(task.workspace_id);
    if (!group) continue;
    const day = taskDayInZone(task, timeZone, dayOfInstant);
    plannedMinutes += overlapMinutes(task, dayStart, dayEnd);
    // Parked in a review: it comes back through the follow-ups on its own day, not as a slipped task.
    if (isParked(task, today)) continue;
    if (isOverdue(task, today)) group.sections.overdue.push(briefingItem(task, 'overdue'));
    if (task.status !== TaskStatus.done) {
      const slipped = day !== null && day < today;
      if (task.deadline === today || day === today || slipped) {
        group.sections.dueToday.push(briefingItem(task, 'dueToday', slipped ? day : null));
        if (!task.start_instant || !task.end_instant) untimed.add(task.id);
      }
      if (task.start_instant && startsToday(task.start_instant)) {
        group.calendar.push({ item: briefingItem(task, 'calendar'), start: Date.parse(task.start_instant) });
      }
    }
    if (task.status === TaskStatus.blocked) {
      group.sections.blocked.push(briefingItem(task, 'blocked'));
      if ((task.deadline !== null && task.deadline <= today) || (day !== null && day <= today))
        group.planBlocked.add(task.id);
    }
    if (isFollowUpDue(task, today)) group.sections.followUps.push(briefingItem(task, 'followUps'));
  }

  const planTaskIds: string[] = [];
  const taken = new Set<string>();
  const built: BriefingGroup[] = [];
  for (const group of groups.values()) {
    // A stable sort: equal starts keep the task-list order.
    group.sections.calendar.push(...group.calendar.sort((a, b) => a.start - b.start).map(({ item }) => item));
    for (const section of BRIEFING_SECTION_ORDER) {
      for (const { taskId } of group.sections[section]) {
        if (section === 'blocked' && !group.planBlocked.has(taskId)) continue;
        if (taken.has(taskId)) continue;
        taken.add(taskId);
        planTaskIds.push(taskId);
      }
    }
    built.push({ workspaceId: group.workspaceId, sections: group.sections });
  }
  return {
    groups: built,
    capacity: { plannedMinutes, capacityMinutes, untimed: untimed.size, over: plannedMinutes > capacityMinutes },
    planTaskIds,
  };
}

export const BULLET_KINDS = ['slipped', 'overdue', 'back', 'blocked', 'dueToday'] as const;
export type BulletKind = (typeof BULLET_KINDS)[number];
export const MAX_DEVICE_BULLETS = 6;

export interface DeviceBullet {
  readonly taskId: string;
  readonly kind: BulletKind;
}

function bulletItems(sections: BriefingSections, kind: BulletKind): readonly BriefingItem[] {
  switch (kind) {
    case 'slipped':
      return sections.dueToday.filter((item) => item.sinceDay !== null);
    case 'overdue':
      return sections.overdue;
    case 'back':
      return sections.followUps;
    case 'blocked':
      return sections.blocked;
    case 'dueToday':
      return sections.dueToday.filter((item) => item.sinceDay === null);
  }
}

/** The summary put together on the device: one bullet per task, the most pressing kind first. */
export function buildDeviceBullets(facts: BriefingFacts): DeviceBullet[] {
  const bullets: DeviceBullet[] = [];
  const taken = new Set<string>();
  for (const kind of BULLET_KINDS) {
    for (const group of facts.groups) {
      for (const { taskId } of bulletItems(group.sections, kind)) {
        if (bullets.length >= MAX_DEVICE_BULLETS) return bullets;
        if (taken.has(taskId)) continue;
        taken.add(taskId);
        bullets.push({ taskId, kind });
      }
    }
  }
  return bullets;
}

export function visibleGroups(facts: BriefingFacts, hidden: ReadonlySet<string>): BriefingGroup[] {
  return facts.groups.filter((group) => !hidden.has(group.workspaceId));
}

/** The plan without the tasks that stand only in hidden workspaces. */
export function visiblePlanIds(facts: BriefingFacts, hidden: ReadonlySet<string>): string[] {
  const shown = new Set<string>();
  for (const group of visibleGroups(facts, hidden)) {
    for (const section of BRIEFING_SECTION_ORDER) for (const { taskId } of group.sections[section]) shown.add(taskId);
  }
  return facts.planTaskIds.filter((id) => shown.has(id));
}

/** Today's timed items of the tasks in a visible group's calendar section. */
export function briefingCalendarItems(
  tasks: readonly BoardTask[],
  facts: BriefingFacts,
  hidden: ReadonlySet<string>,
  today: LocalDate,
): CalendarItem[] {
  const inCalendar = new Set<string>();
  for (const group of visibleGroups(facts, hidden)) for (const { taskId } of group.sections.calendar) inCalendar.add(taskId);
  // A task's items are its own: building them for the calendar section's few tasks only gives the same list.
  const shown = inCalendar.size === 0 ? [] : tasks.filter((task) => inCalendar.has(task.id));
  return calendarItemsForDay(shown, today, today).filter((item) => item.kind === 'timed');
}

/** The number of distinct tasks in a group's five sections. */
export function groupTaskCount(group: BriefingGroup): number {
  const ids = new Set<string>();
  for (const section of BRIEFING_SECTION_ORDER) for (const { taskId } of group.sections[section]) ids.add(taskId);
  return ids.size;
}

type DurationFormat = (
  key: 'briefing.duration' | 'briefing.durationHours' | 'briefing.durationMinutes',
  values: Record<string, number>,
) => string;

/** "0m", "1h", "1h 35m". */
export function formatDuration(minutes: number, format: DurationFormat): string {
  const n = Math.max(0, Math.round(minutes));
  const h = Math.floor(n / 60);
  const m = n % 60;
  if (h === 0) return format('briefing.durationMinutes', { m });
  if (m === 0) return format('briefing.durationHours', { h });
  return format('briefing.duration', { h, m });
}
