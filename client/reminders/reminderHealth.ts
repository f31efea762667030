// What this device's reminder health asks of the user.
import type { ReminderHealth } from './reminderRunner';

/** How many reminder permissions are denied here, 0 to 2: each is a row of the needs-attention sheet. */
export function deniedReminderPermissions(health: ReminderHealth | null): number {
  if (health === null) return 0;
  return (health.exactAlarms === 'denied' ? 1 : 0) + (health.notifications === 'denied' ? 1 : 0);
}
