// The night review's rules: which tasks of the review day are done and which
// are still open, and the fields that move an open task to the next day.
import { addDays, daysBetween, toLocalDate, type LocalDate } from '../data/localDate';
import { zoneLocalPosition } from '../i18n/locale';
import type { Workspace } from '../workspaces/workspaceStore';
import { isFollowUpDue, taskDayInZone } from '../tasks/model/taskDates';
import { currentTimeZone, toLocalDateTimeText } from '../tasks/model/taskFormModel';
import { TaskStatus, type BoardTask } from '../tasks/model/taskModel';
import { buildBriefingFacts } from './briefingFacts';

export interface NightReviewSets {
  readonly doneIds: readonly string[];
  readonly openIds: readonly string[];
}

/** What the screen remembers of an open task the user dealt with. */
export type ReviewMark = { readonly kind: 'tomorrow' } | { readonly kind: 'followUp'; readonly day: LocalDate };

function byWorkspace(tasks: readonly BoardTask[], workspaces: readonly Workspace[]): BoardTask[] {
  const active = workspaces.filter((workspace) => workspace.archivedAt === null);
  return active.flatMap((workspace) => tasks.filter((task) => task.workspace_id === workspace.id));
}

export function nightReviewSets(
  tasks: readonly BoardTask[],
  workspaces: readonly Workspace[],
  reviewDay: LocalDate,
  timeZone: string,
): NightReviewSets {
  const listed = byWorkspace(tasks, workspaces);
  const done = (task: BoardTask) => task.status === TaskStatus.done;
  const committed = listed.some((task) => task.plan_date === reviewDay);
  let openIds: string[];
  if (committed) {
    openIds = listed
      .filter((task) => task.plan_date === reviewDay && !done(task))
      .filter((task) => {
        // The day the briefing and the calendar put it on, also for a task written in another zone.
        const own = taskDayInZone(task, timeZone);
        return own === null || own <= reviewDay;
      })
      .filter((task) => task.status !== TaskStatus.followUp || isFollowUpDue(task, reviewDay))
      .map((task) => task.id);
  } else {
    // What that morning's briefing would have committed; the capacity plays no part.
    const doneIds = new Set(listed.filter(done).map((task) => task.id));
    openIds = buildBriefingFacts(tasks, workspaces, reviewDay, timeZone, 360).planTaskIds.filter((id) => !doneIds.has(id));
  }
  const doneIds = listed
    .filter(done)
    .filter((task) => task.completed_at !== null && zoneLocalPosition(task.completed_at, timeZone)?.day === reviewDay)
    .map((task) => task.id);
  return { doneIds, openIds };
}

export type MoveToTomorrowPatch = Partial<
  Pick<BoardTask, 'planned_date' | 'start_instant' | 'end_instant' | 'start_local_text' | 'end_local_text' | 'tz_id'>
>;

// The same wall-clock time `days` local calendar days later, across a daylight-saving change too.
function shiftLocalDays(at: Date, days: number): Date {
  return new Date(
    at.getFullYear(),
    at.getMonth(),
    at.getDate() + days,
    at.getHours(),
    at.getMinutes(),
    at.getSeconds(),
    at.getMilliseconds(),
  );
}

function parsed(text: string | null): Date | null {
  if (!text) return null;
  const at = new Date(text);
  return Number.isNaN(at.getTime()) ? null : at;
}

/**
 * The fields that move the task to the day after the review day, keeping its times of day on the
 * device's clock. The local texts are rewritten in the device's zone, so the zone id is written
 * with them: a task never carries one zone's wall-clock texts beside another zone's id.
 */
export function moveToTomorrowPatch(
  task: BoardTask,
  reviewDay: LocalDate,
  timeZone: string = currentTimeZone(),
): MoveToTomorrowPatch {
  const target = addDays(reviewDay, 1);
  const start = parsed(task.start_instant);
  const end = parsed(task.end_instant);
  const anchor = start ?? end;
  if (anchor === null) return { planned_date: target };
  const shift = daysBetween(toLocalDate(anchor), target);
  const patch: { -readonly [K in keyof MoveToTomorrowPatch]: MoveToTomorrowPatch[K] } = { tz_id: timeZone };
  if (start) {
    const moved = shiftLocalDays(start, shift);
    patch.start_instant = moved.toISOString();
    patch.start_local_text = toLocalDateTimeText(moved);
  }
  if (end) {
    const moved = shiftLocalDays(end, shift);
    patch.end_instant = moved.toISOString();
    patch.end_local_text = toLocalDateTimeText(moved);
  }
  if (task.planned_date) patch.planned_date = target;
  return patch;
}
