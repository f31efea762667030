// The desktop program's notification list and background switch, over the host's reminder
// commands and its action event.
import { invoke, listen } from '../host';
import { REMINDER_CONFIG, type ToastEntry } from './reminderEngine';
import type { ReminderActionEvent, ReminderHealth, ReminderPort } from './reminderRunner';
import type { PlannedNotification, SnoozeAction } from './reminderTexts';

export const REMINDER_COMMANDS = {
  supported: 'reminders_supported',
  schedule: 'reminders_schedule',
  list: 'reminders_list',
  cancel: 'reminders_cancel',
  removeDelivered: 'reminders_remove_delivered',
  health: 'reminders_health',
  openSettings: 'reminders_open_settings',
  setEnabled: 'reminders_set_enabled',
  deviceLabel: 'device_label',
  actionEvent: 'reminders://action',
  hiddenArg: '--hidden',
} as const;

/** A toast as the host keeps it. */
export interface ScheduledToast {
  readonly id: number;
  readonly atMs: number;
  readonly expiresAtMs: number;
  readonly title: string;
  readonly body: string;
  readonly lines: readonly string[];
  readonly entries: readonly ToastEntry[];
  readonly fingerprint: string;
  readonly snoozeActions: readonly SnoozeAction[];
}

export function toScheduledToast(item: PlannedNotification): ScheduledToast {
  const atMs = item.at.getTime();
  return {
    id: item.id,
    atMs,
    expiresAtMs: atMs + REMINDER_CONFIG.pastDueMinutes * 60_000,
    title: item.title,
    body: item.body,
    lines: item.lines,
    entries: item.entries,
    fingerprint: item.fingerprint,
    snoozeActions: item.snoozeActions,
  };
}

export function fromScheduledToast(toast: ScheduledToast): PlannedNotification {
  return {
    id: toast.id,
    at: new Date(toast.atMs),
    title: toast.title,
    body: toast.body,
    lines: toast.lines,
    entries: toast.entries,
    fingerprint: toast.fingerprint,
    snoozeActions: toast.snoozeActions,
    channelId: REMINDER_CONFIG.channelId,
    actionTypeId: REMINDER_CONFIG.actionTypeId,
    exact: true,
  };
}

export function createDesktopReminderPort(): ReminderPort {
  let openLabel = '';
  return {
    prepare: (labels) => {
      openLabel = labels.open;
      return Promise.resolve();
    },
    // The desktop never asks for permission: it is on or off in the system's settings.
    health: async (): Promise<ReminderHealth> => ({
      exactAlarms: 'granted',
      notifications: await invoke<ReminderHealth['notifications']>(REMINDER_COMMANDS.health),
    }),
    requestNotifications: () => invoke<void>(REMINDER_COMMANDS.openSettings),
    openExactAlarmSettings: () => invoke<void>(REMINDER_COMMANDS.openSettings),
    list: async (state) => (await invoke<ScheduledToast[]>(REMINDER_COMMANDS.list, { state })).map(fromScheduledToast),
    schedule: (items) => invoke<void>(REMINDER_COMMANDS.schedule, { items: items.map(toScheduledToast), openLabel }),
    cancel: (ids) => invoke<void>(REMINDER_COMMANDS.cancel, { ids }),
    removeDelivered: (ids) => invoke<void>(REMINDER_COMMANDS.removeDelivered, { ids }),
    onAction: (handler) => listen<ReminderActionEvent>(REMINDER_COMMANDS.actionEvent, ({ payload }) => handler(payload)),
  };
}

export interface TrayLabels {
  readonly open: string;
  readonly quit: string;
  readonly tooltip: string;
}

export interface DesktopReminderShell {
  supported(): Promise<boolean>;
  setEnabled(on: boolean, labels: TrayLabels): Promise<void>;
}

export function createDesktopReminderShell(): DesktopReminderShell {
  return {
    supported: () => invoke<boolean>(REMINDER_COMMANDS.supported),
    setEnabled: (on, labels) => invoke<void>(REMINDER_COMMANDS.setEnabled, { on, labels }),
  };
}
