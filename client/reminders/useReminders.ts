// The root's reminder engine: one runner per adapter and port, re-planning on data, language and
// resume; the notification actions turned into snooze and acknowledgement writes.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { pageNow } from '../data/pageClock';
import { createTranslator, type TextOverrides } from '../i18n/textLookup';
import type { Locale } from '../i18n/locale';
import { loadBriefingSettings, type Subject } from '../settings/settingsStore';
import type { Project, Workspace } from '../workspaces/workspaceStore';
import { readInstant, REMINDER_CONFIG, type HeldReminder, type ReminderTask, type SnoozeChoice } from './reminderEngine';
import {
  acknowledgeReminders,
  readReminderSettings,
  readReminderTasks,
  resolveQuietHours,
  snoozeTasks,
  type ReminderSettings,
} from './reminderRepository';
import {
  createReminderRunner,
  type ReminderActionEvent,
  type ReminderHealth,
  type ReminderPort,
  type ReminderRunner,
} from './reminderRunner';
import { renderSlot, snoozeTimes } from './reminderTexts';
import { createShownReminderRecord } from './shownReminderRecord';
import { reportFailure } from '../data/reportFailure';
import { stopWhenMade } from '../host';

export interface UseRemindersOptions {
  readonly adapter: DatabaseAdapter;
  readonly port: ReminderPort | null;
  readonly reloadToken: number;
  readonly locale: Locale;
  readonly overrides?: TextOverrides;
  readonly projects: readonly Project[];
  readonly sub: Subject;
  /** The workspaces that are not archived. */
  readonly workspaces: readonly Workspace[];
  readonly onWrote: () => void;
  readonly onOpenTask: (taskId: string) => void;
}

export interface SnoozeRequest {
  readonly taskIds: readonly string[];
  readonly pickTime: boolean;
}

export interface RemindersView {
  readonly health: ReminderHealth | null;
  readonly held: readonly HeldReminder[];
  readonly settings: ReminderSettings | null;
  readonly snoozeTaskIds: readonly string[] | null;
  readonly snoozePickTime: boolean;
  openSnooze(taskIds: readonly string[], options?: { pickTime?: boolean }): void;
  closeSnooze(): void;
}

interface RenderPolicy {
  readonly morningTime: string;
  readonly breakThroughDnd: boolean;
}

function deviceTimeZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone;
}

/**
 * The snooze a notification button asks for. A button pressed after its time has passed (the
 * notification sat in the list) is recomputed from the press, so a snooze never lands in the past.
 */
export function snoozeChoiceOf(
  event: ReminderActionEvent,
  now: Date,
  locale: Locale,
  morningTime: string,
): SnoozeChoice | null {
  if (event.actionId === REMINDER_CONFIG.actionSnoozeUnblocked) return { kind: 'unblocked' };
  const tomorrow = event.actionId === REMINDER_CONFIG.actionSnoozeTomorrow;
  if (!tomorrow && event.actionId !== REMINDER_CONFIG.actionSnoozeNextWeek) return null;
  const until = readInstant(event.until ?? null);
  if (until === null) return null;
  if (until > now.getTime()) return { kind: 'time', until: new Date(until) };
  const fresh = snoozeTimes(now, locale, morningTime);
  return { kind: 'time', until: tomorrow ? fresh.tomorrowMorning : fresh.nextWeek };
}

function distinctTaskIds(event: ReminderActionEvent): string[] {
  return [...new Set(event.entries.map((entry) => entry.taskId))];
}

export function useReminders(options: UseRemindersOptions): RemindersView {
  const { adapter, port, reloadToken, locale, overrides, projects, sub, workspaces, onWrote, onOpenTask } = options;
  const [health, setHealth] = useState<ReminderHealth | null>(null);
  const [held, setHeld] = useState<readonly HeldReminder[]>([]);
  const [settings, setSettings] = useState<ReminderSettings | null>(null);
  const [snooze, setSnooze] = useState<SnoozeRequest | null>(null);

  // The runner reads the latest of these at each pass, without being made anew.
  const latest = useRef({ locale, overrides, projects, sub, workspaces, onWrote, onOpenTask });
  const morning = useRef('07:30');
  useEffect(() => {
    latest.current = { locale, overrides, projects, sub, workspaces, onWrote, onOpenTask };
  }, [locale, overrides, projects, sub, workspaces, onWrote, onOpenTask]);
  const prepared = useRef<Promise<void>>(Promise.resolve());

  useEffect(() => {
    if (port === null) return;
    const { t } = createTranslator(locale, overrides);
    prepared.current = port
      .prepare({
        channel: t('reminder.notification.channel'),
        snooze: t('reminder.notification.snooze'),
        snoozeAll: t('reminder.notification.snoozeAll'),
        open: t('reminder.notification.open'),
      })
      .catch((error: unknown) => reportFailure('failed to prepare the reminder notifications', error));
  }, [port, locale, overrides]);

  // Made in an effect, not a memo: a stopped runner stays stopped, and a remount needs a new one.
  const [runner, setRunner] = useState<ReminderRunner | null>(null);
  useEffect(() => {
    const made = createReminderRunner<RenderPolicy>({
      port,
      readTasks: async () => {
        await prepared.current;
        return readReminderTasks(adapter);
      },
      readPolicy: async () => {
        const { sub: subject, workspaces: shown } = latest.current;
        const morningTime = (await loadBriefingSettings(adapter, subject)).morningTime;
        morning.current = morningTime;
        const read = await readReminderSettings(adapter, subject, shown);
        setSettings(read);
        return {
          plan: {
            timeZone: deviceTimeZone(),
            digest: read.digest,
            holdDuringEvents: read.holdDuringEvents,
            quietHours: resolveQuietHours(read, shown),
          },
          render: { morningTime, breakThroughDnd: read.breakThroughDnd },
        };
      },
      render: (slot, tasks: readonly ReminderTask[], policy) =>
        renderSlot(slot, {
          tasks,
          locale: latest.current.locale,
          ...(latest.current.overrides !== undefined && { overrides: latest.current.overrides }),
          projectNames: new Map(latest.current.projects.map((project) => [project.id, project.name])),
          morningTime: policy.morningTime,
          breakThroughDnd: policy.breakThroughDnd,
        }),
      onHeld: setHeld,
      onHealth: setHealth,
      now: () => pageNow().getTime(),
      shown: createShownReminderRecord(),
    });
    setRunner(made);
    return () => made.stop();
  }, [adapter, port]);

  useEffect(() => {
    runner?.run();
  }, [runner, reloadToken, locale, sub, workspaces]);

  // Coming back into view (a resume) plans again.
  useEffect(() => {
    if (typeof document === 'undefined' || runner === null) return;
    const onVisible = () => {
      if (document.visibilityState === 'visible') runner.run();
    };
    document.addEventListener('visibilitychange', onVisible);
    return () => document.removeEventListener('visibilitychange', onVisible);
  }, [runner]);

  useEffect(() => {
    if (port === null) return;
    const handle = (event: ReminderActionEvent) => {
      const { locale: language, onWrote: wrote, onOpenTask: open } = latest.current;
      const morningTime = morning.current;
      const taskIds = distinctTaskIds(event);
      if (event.actionId === REMINDER_CONFIG.actionSnooze || event.actionId === REMINDER_CONFIG.actionPickTime) {
        setSnooze({ taskIds, pickTime: event.actionId === REMINDER_CONFIG.actionPickTime });
        return;
      }
      if (event.actionId === REMINDER_CONFIG.actionTap || event.actionId === REMINDER_CONFIG.actionOpen) {
        void acknowledgeReminders(adapter, event.entries)
          .then(() => {
            wrote();
            const only = taskIds.length === 1 ? taskIds[0] : undefined;
            if (only !== undefined) open(only);
          })
          .catch((error: unknown) => reportFailure('failed to acknowledge the reminders', error));
        return;
      }
      const choice = snoozeChoiceOf(event, pageNow(), language, morningTime);
      if (choice === null) return;
      void snoozeTasks(adapter, taskIds, choice)
        .then(() => wrote())
        .catch((error: unknown) => reportFailure('failed to snooze the reminded tasks', error));
    };
    return stopWhenMade(port.onAction(handle));
  }, [adapter, port]);

  const openSnooze = useCallback((taskIds: readonly string[], request?: { pickTime?: boolean }) => {
    setSnooze({ taskIds, pickTime: request?.pickTime ?? false });
  }, []);
  const closeSnooze = useCallback(() => setSnooze(null), []);

  return {
    health: port === null ? null : health,
    held,
    settings,
    snoozeTaskIds: snooze?.taskIds ?? null,
    snoozePickTime: snooze?.pickTime ?? false,
    openSnooze,
    closeSnooze,
  };
}
