// Everything the root needs of reminders in one place: this computer's answer and the host's
// switch, the engine, and the dialogs they show (the question, the snooze choices).
import { useMemo, useState, type ReactNode } from 'react';
import type { DatabaseAdapter } from '../data/adapter';
import { datePatterns, formatLocalDate, type Locale } from '../i18n/locale';
import { createTranslator, type TextOverrides } from '../i18n/textLookup';
import type { Subject } from '../settings/settingsStore';
import { getTaskDetail } from '../tasks/model/taskRepository';
import { TaskStatus } from '../tasks/model/taskModel';
import { lazyPart } from '../ui/lazyPart';
import { useUndo } from '../ui/undoContext';
import type { Project, Workspace } from '../workspaces/workspaceStore';
import { createDesktopReminderShell, type DesktopReminderShell } from './desktopReminderPort';
import { DesktopReminderQuestion } from './DesktopReminderQuestion';
import type { HeldReminder, SnoozeChoice } from './reminderEngine';
import {
  acknowledgeReminders,
  readReminderSettings,
  restoreSnooze,
  saveReminderSettings,
  snoozeTasks,
  type ReminderSettings,
} from './reminderRepository';
import { deniedReminderPermissions } from './reminderHealth';
import type { ReminderPort } from './reminderRunner';
import { snoozeTimes } from './reminderTexts';
import { useDesktopReminders, type DesktopReminders } from './useDesktopReminders';
import { useReminders, type RemindersView } from './useReminders';
import { reportFailure } from '../data/reportFailure';
import { useLatestRun } from '../data/useLatestLoad';

// Both open only on demand, and carry the date and time pickers.
const ReminderSettingsPage = lazyPart(() => import('./ReminderSettingsPage').then((m) => m.ReminderSettingsPage));
const SnoozeSheet = lazyPart(() => import('./SnoozeSheet').then((m) => m.SnoozeSheet));

export interface ReminderShellOptions {
  readonly adapter: DatabaseAdapter;
  readonly ready: boolean;
  /** Whether this page runs inside the desktop program (the host is there). */
  readonly hasHost: boolean;
  readonly portOverride?: ReminderPort | null;
  readonly reloadToken: number;
  readonly locale: Locale;
  readonly overrides?: TextOverrides;
  readonly projects: readonly Project[];
  readonly sub: Subject;
  readonly workspaces: readonly Workspace[];
  readonly morningTime: string;
  readonly onWrote: () => void;
  readonly onOpenTask: (taskId: string) => void;
}

export interface ReminderShell {
  readonly desktop: DesktopReminders;
  readonly reminders: RemindersView;
  /** Opens a held reminder of the briefing: acknowledged, then its task opens. */
  openHeld(held: HeldReminder): void;
  /** The question and the snooze choices, while they are open; render it inside the undo notice's provider. */
  readonly dialogs: ReactNode;
  /** The denied reminder permissions of this device (0 to 2), for the sync indicator. */
  readonly deviceAttentionCount: number;
  /** The fix buttons of a denied permission: the port opens its setting, then the engine reads the health again. */
  fixNotifications(): void;
  fixExactAlarms(): void;
  /** The reminder settings page; the shell decides when it shows, and its back button runs `onBack`. */
  settingsPage(onBack: () => void): ReactNode;
}

interface OpenSnooze {
  readonly taskIds: readonly string[];
  readonly showUnblocked: boolean;
  readonly now: Date;
  readonly pickTime: boolean;
}

export function useReminderShell(options: ReminderShellOptions): ReminderShell {
  const { adapter, locale, overrides, morningTime, onWrote, onOpenTask } = options;
  const shell = useMemo<DesktopReminderShell | null>(
    () => (options.hasHost ? createDesktopReminderShell() : null),
    [options.hasHost],
  );
  const desktop = useDesktopReminders({
    adapter,
    shell,
    portOverride: options.portOverride ?? null,
    sub: options.sub,
    ready: options.ready,
    locale,
    ...(overrides !== undefined && { overrides }),
  });
  const reminders = useReminders({
    adapter,
    port: options.ready ? desktop.port : null,
    reloadToken: options.reloadToken,
    locale,
    ...(overrides !== undefined && { overrides }),
    projects: options.projects,
    sub: options.sub,
    workspaces: options.workspaces,
    onWrote,
    onOpenTask,
  });
  const openHeld = (held: HeldReminder) => {
    acknowledgeReminders(adapter, [{ taskId: held.taskId, key: held.key }]).then(
      () => {
        onWrote();
        onOpenTask(held.taskId);
      },
      (error: unknown) => reportFailure('failed to handle the held reminder', error),
    );
  };

  const { sub, workspaces } = options;
  const saveSettings = async (next: ReminderSettings) => {
    await saveReminderSettings(adapter, sub, await readReminderSettings(adapter, sub, workspaces), next);
    onWrote();
  };
  const port = options.ready ? desktop.port : null;
  // Whatever the setting's page did, the data token changes, so the next pass reads the health again.
  const fixPermission = (open: (port: ReminderPort) => Promise<void>) => {
    if (port === null) return;
    open(port)
      .catch((error: unknown) => reportFailure('failed to open the reminder permission setting', error))
      .finally(onWrote);
  };
  const fixNotifications = () => fixPermission((p) => p.requestNotifications());
  const fixExactAlarms = () => fixPermission((p) => p.openExactAlarmSettings());
  const settingsPage = (onBack: () => void) => (
    <ReminderSettingsPage
      settings={reminders.settings}
      workspaces={workspaces}
      health={reminders.health}
      {...(desktop.supported && { device: { on: desktop.on, onChange: desktop.answer } })}
      onFixNotifications={fixNotifications}
      onSave={saveSettings}
      onBack={onBack}
    />
  );

  const dialogs = (
    <ReminderDialogs
      adapter={adapter}
      desktop={desktop}
      reminders={reminders}
      dialogVariant={shell !== null}
      locale={locale}
      {...(overrides !== undefined && { overrides })}
      morningTime={morningTime}
      onWrote={onWrote}
    />
  );

  return {
    desktop,
    reminders,
    openHeld,
    dialogs,
    settingsPage,
    deviceAttentionCount: deniedReminderPermissions(reminders.health),
    fixNotifications,
    fixExactAlarms,
  };
}

interface ReminderDialogsProps {
  readonly adapter: DatabaseAdapter;
  readonly desktop: DesktopReminders;
  readonly reminders: RemindersView;
  /** The desktop shell exists: a dialog, not a bottom sheet. */
  readonly dialogVariant: boolean;
  readonly locale: Locale;
  readonly overrides?: TextOverrides;
  readonly morningTime: string;
  readonly onWrote: () => void;
}

function ReminderDialogs({
  adapter,
  desktop,
  reminders,
  dialogVariant,
  locale,
  overrides,
  morningTime,
  onWrote,
}: ReminderDialogsProps) {
  const undo = useUndo();
  // The snooze request, once its tasks are read.
  const [open, setOpen] = useState<OpenSnooze | null>(null);
  const { snoozeTaskIds, snoozePickTime, closeSnooze } = reminders;
  const readSnooze = useMemo(
    () =>
      snoozeTaskIds === null
        ? null
        : async (): Promise<OpenSnooze> => {
            let showUnblocked = false;
            try {
              const found = (await Promise.all(snoozeTaskIds.map((id) => getTaskDetail(adapter, id)))).filter(
                (task) => task !== null,
              );
              showUnblocked = found.length > 0 && found.every((task) => task.status === TaskStatus.blocked);
            } catch (error) {
              reportFailure('failed to read the tasks to snooze', error);
            }
            return { taskIds: snoozeTaskIds, showUnblocked, now: new Date(), pickTime: snoozePickTime };
          },
    [adapter, snoozeTaskIds, snoozePickTime],
  );
  useLatestRun(readSnooze, 0, setOpen, (error) => reportFailure('failed to read the tasks to snooze', error));

  const snooze = async (request: OpenSnooze, choice: SnoozeChoice) => {
    const previous = await snoozeTasks(adapter, request.taskIds, choice);
    closeSnooze();
    onWrote();
    const { t, tFormat } = createTranslator(locale, overrides);
    const time =
      choice.kind === 'time'
        ? formatLocalDate(choice.until, datePatterns.dayMonthTime, locale)
        : t('reminder.snooze.whenUnblocked');
    undo(tFormat('reminder.snooze.done', { time }), () => restoreSnooze(adapter, previous));
  };

  return (
    <>
      {desktop.ask ? <DesktopReminderQuestion onAnswer={desktop.answer} /> : null}
      {open !== null && open.taskIds === snoozeTaskIds ? (
        <SnoozeSheet
          times={snoozeTimes(open.now, locale, morningTime)}
          showUnblocked={open.showUnblocked}
          now={open.now}
          onSnooze={(choice) => snooze(open, choice)}
          onCancel={closeSnooze}
          variant={dialogVariant ? 'dialog' : 'sheet'}
          startWithPicker={dialogVariant && open.pickTime}
        />
      ) : null}
    </>
  );
}
