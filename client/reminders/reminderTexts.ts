// What a planned slot says: the notification's texts and snooze buttons in the user's language,
// and the fingerprint by which reconciliation sees that a notification changed.
import { addDays, toLocalDate, type LocalDate } from '../data/localDate';
import { formatLocalDate, type Locale } from '../i18n/locale';
import { createTranslator, type TextOverrides } from '../i18n/textLookup';
import { quickDateRange } from '../tasks/model/taskDates';
import { TaskStatus } from '../tasks/model/taskModel';
import { readInstant, REMINDER_CONFIG, type ReminderSlot, type ReminderTask, type ToastEntry } from './reminderEngine';

export interface SnoozeAction {
  readonly actionId: string;
  readonly label: string;
  readonly until: string | null;
}

/** One notification as it is handed to a platform's list. */
export interface PlannedNotification {
  readonly id: number;
  readonly at: Date;
  readonly entries: readonly ToastEntry[];
  readonly title: string;
  readonly body: string;
  readonly lines: readonly string[];
  readonly snoozeActions: readonly SnoozeAction[];
  readonly channelId: string;
  readonly actionTypeId: string;
  readonly fingerprint: string;
  /** Only on items listed by a port. */
  readonly exact?: boolean;
}

/** One task of a notification, as its texts need it. */
export interface ToastItem {
  readonly title: string;
  readonly project: string | null;
  readonly time: Date;
  readonly heldUntil: { readonly time: Date; readonly event: string } | null;
}

export interface ToastTexts {
  readonly title: string;
  readonly body: string;
  readonly lines: readonly string[];
}

const TIME_PATTERN = 'HH:mm';

export function renderToastTexts(items: readonly ToastItem[], locale: Locale, overrides?: TextOverrides): ToastTexts {
  const { tFormat, formatCount } = createTranslator(locale, overrides);
  const timeOf = (when: Date) => formatLocalDate(when, TIME_PATTERN, locale);
  const heldText = (item: ToastItem) =>
    item.heldUntil === null
      ? null
      : tFormat('reminder.notification.heldUntil', { time: timeOf(item.heldUntil.time), event: item.heldUntil.event });
  const only = items.length === 1 ? items[0] : undefined;
  if (only !== undefined) {
    const body =
      heldText(only) ??
      (only.project === null
        ? timeOf(only.time)
        : tFormat('reminder.notification.projectTime', { project: only.project, time: timeOf(only.time) }));
    return { title: only.title, body, lines: [] };
  }
  const lines = items.map((item) => {
    const line =
      item.project === null
        ? tFormat('reminder.notification.projectTime', { project: item.title, time: timeOf(item.time) })
        : tFormat('reminder.notification.digestLine', { title: item.title, project: item.project, time: timeOf(item.time) });
    const held = heldText(item);
    return held === null ? line : `${line} · ${held}`;
  });
  return {
    title: tFormat('reminder.notification.count', { n: formatCount(items.length) }),
    body: lines.join('\n'),
    lines,
  };
}

// A local day at "HH:mm" on the device's wall clock.
function atLocalTime(day: LocalDate, time: string): Date {
  const [year, month, date] = day.split('-').map(Number);
  return new Date(year ?? NaN, (month ?? NaN) - 1, date ?? NaN, Number(time.slice(0, 2)), Number(time.slice(3, 5)));
}

export interface SnoozeTimes {
  readonly tomorrowMorning: Date;
  readonly nextWeek: Date;
}

export function snoozeTimes(now: Date, locale: Locale, morningTime: string): SnoozeTimes {
  return {
    tomorrowMorning: atLocalTime(addDays(toLocalDate(now), 1), morningTime),
    nextWeek: atLocalTime(quickDateRange(locale, now).nextWeek, morningTime),
  };
}

export function buildSnoozeActions(
  fireAt: Date,
  tasks: readonly ReminderTask[],
  locale: Locale,
  overrides: TextOverrides | undefined,
  morningTime: string,
): SnoozeAction[] {
  const { t, tFormat } = createTranslator(locale, overrides);
  const times = snoozeTimes(fireAt, locale, morningTime);
  const button = (choice: string, time: string) => tFormat('reminder.desktop.snoozeButton', { choice, time });
  const actions: SnoozeAction[] = [
    {
      actionId: REMINDER_CONFIG.actionSnoozeTomorrow,
      label: button(t('reminder.snooze.tomorrowMorning'), formatLocalDate(times.tomorrowMorning, TIME_PATTERN, locale)),
      until: times.tomorrowMorning.toISOString(),
    },
    {
      actionId: REMINDER_CONFIG.actionSnoozeNextWeek,
      label: button(t('reminder.snooze.nextWeek'), formatLocalDate(times.nextWeek, 'EEE HH:mm', locale)),
      until: times.nextWeek.toISOString(),
    },
  ];
  if (tasks.length > 0 && tasks.every((task) => task.status === TaskStatus.blocked)) {
    actions.push({
      actionId: REMINDER_CONFIG.actionSnoozeUnblocked,
      label: t('reminder.snooze.whenUnblocked'),
      until: null,
    });
  }
  actions.push({ actionId: REMINDER_CONFIG.actionPickTime, label: t('reminder.snooze.pickTime'), until: null });
  return actions;
}

type FingerprintFields = Pick<
  PlannedNotification,
  'entries' | 'title' | 'body' | 'lines' | 'channelId' | 'actionTypeId' | 'snoozeActions'
>;

export function reminderFingerprint(item: FingerprintFields): string {
  return JSON.stringify([
    item.entries,
    item.title,
    item.body,
    item.lines,
    item.channelId,
    item.actionTypeId,
    item.snoozeActions,
  ]);
}

/** What the render step needs besides the slot: the latest texts, projects and policy. */
export interface RenderContext {
  readonly tasks: readonly ReminderTask[];
  readonly locale: Locale;
  readonly overrides?: TextOverrides;
  /** Project id to its name. */
  readonly projectNames: ReadonlyMap<string, string>;
  readonly morningTime: string;
  readonly breakThroughDnd: boolean;
}

export function renderSlot(slot: ReminderSlot, context: RenderContext): PlannedNotification {
  const byId = new Map(context.tasks.map((task) => [task.id, task]));
  const fireAt = new Date(slot.fireAt);
  const seen = new Set<string>();
  const slotTasks: ReminderTask[] = [];
  const items: ToastItem[] = [];
  for (const entry of slot.entries) {
    if (seen.has(entry.taskId)) continue;
    seen.add(entry.taskId);
    const task = byId.get(entry.taskId);
    if (task === undefined) continue;
    slotTasks.push(task);
    const keyTime = readInstant(entry.key);
    const snoozedUntilUnblocked = task.snoozeKind === 'unblocked' && task.snoozedUntil !== null;
    const hold = slot.heldBy.filter((record) => record.taskId === task.id).at(-1);
    const busyTitle = hold === undefined ? undefined : byId.get(hold.busyTaskId)?.title;
    items.push({
      title: task.title ?? '',
      project: (task.projectId !== null ? context.projectNames.get(task.projectId) : undefined) ?? null,
      time: snoozedUntilUnblocked || keyTime === null ? fireAt : new Date(keyTime),
      heldUntil:
        hold !== undefined && busyTitle !== undefined && busyTitle !== null
          ? { time: new Date(hold.until), event: busyTitle }
          : null,
    });
  }
  const texts = renderToastTexts(items, context.locale, context.overrides);
  const fields: FingerprintFields = {
    entries: slot.entries,
    ...texts,
    snoozeActions: buildSnoozeActions(fireAt, slotTasks, context.locale, context.overrides, context.morningTime),
    channelId: context.breakThroughDnd ? REMINDER_CONFIG.alarmChannelId : REMINDER_CONFIG.channelId,
    actionTypeId: slot.entries.length >= 2 ? REMINDER_CONFIG.digestActionTypeId : REMINDER_CONFIG.actionTypeId,
  };
  return { id: slot.id, at: fireAt, ...fields, fingerprint: reminderFingerprint(fields) };
}
