// The local-notifications facility the reminder probe speaks to. A phone build answers it with the
// system's alarms; the desktop program has only the web view's own answer, which knows the web
// notification permission and no exact alarms.

export type FacilityPermission = 'granted' | 'denied' | 'prompt';

export interface ProbeNotification {
  readonly id: number;
  readonly title: string;
  readonly body: string;
  readonly at: Date;
  /** Fires even while the device idles. */
  readonly allowWhileIdle: boolean;
  /** Asks for an exact alarm, and settles for an inexact one. */
  readonly exact: 'preferred';
}

export interface ScheduleWarning {
  readonly code: string;
  readonly message: string;
}

export interface LocalNotificationFacility {
  checkDisplayPermission(): Promise<FacilityPermission>;
  requestDisplayPermission(): Promise<FacilityPermission>;
  checkExactAlarm(): Promise<FacilityPermission>;
  /** Opens the system's exact-alarm settings and answers the setting on return. */
  openExactAlarmSettings(): Promise<FacilityPermission>;
  /** Resolves with a warning when the notification was scheduled with a reservation. */
  schedule(notification: ProbeNotification): Promise<ScheduleWarning | null>;
}

/** The part of the web notification interface the web view's answer uses. */
export interface WebNotificationApi {
  readonly permission: NotificationPermission;
  requestPermission(): Promise<NotificationPermission>;
}

const webPermission = (permission: NotificationPermission): FacilityPermission =>
  permission === 'default' ? 'prompt' : permission;

function unavailable(what: string): Promise<never> {
  return Promise.reject(new Error(`${what} are not available in this program`));
}

/** The web view's own answer; without a web notification interface every call fails. */
export function webNotificationFacility(
  api: WebNotificationApi | null = typeof Notification === 'undefined' ? null : Notification,
): LocalNotificationFacility {
  return {
    checkDisplayPermission: () =>
      api === null ? unavailable('Web notifications') : Promise.resolve(webPermission(api.permission)),
    requestDisplayPermission: async () =>
      api === null ? unavailable('Web notifications') : webPermission(await api.requestPermission()),
    checkExactAlarm: () => unavailable('Exact alarms'),
    openExactAlarmSettings: () => unavailable('Exact alarms'),
    schedule: () => unavailable('Scheduled notifications'),
  };
}
