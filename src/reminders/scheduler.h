// The reminder scheduler: a background thread whose turns take the due toasts and hand them to
// the main thread, where they are shown and recorded as delivered.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/app_loop.h"
#include "platform/notifier.h"
#include "reminders/records.h"
#include "reminders/reminders_state.h"

namespace quorvane {

// The pause between the end of one turn and the start of the next.
inline constexpr std::chrono::milliseconds kReminderTickInterval{30'000};

// Milliseconds since 1970 of the wall clock, rounded down; a clock before 1970 gives 0.
std::int64_t wall_clock_ms();

// The time the scheduler reads and the pause between its turns. A test build's process entry
// passes others to the run step: its end-to-end tests must not wait 30 s for a turn, and move the
// clock ahead to a snoozed time instead of waiting for it.
struct ReminderTiming {
  std::function<std::int64_t()> clock = wall_clock_ms;
  std::chrono::milliseconds tick = kReminderTickInterval;
};

// The notification of one toast: "open" with `open_label`, then at most four snooze buttons;
// the extras "id", "entries" and "snoozeActions" (all of them) come back with every action.
platform::Notification reminder_notification(const ScheduledToast& toast,
                                             const std::string& open_label);

// Main thread: shows the due toasts in order; each shown one is recorded as delivered, each
// refused one is reported through `warn` and dropped.
void show_due_reminders(RemindersState& reminders, platform::Notifier& notifier,
                        const std::vector<ScheduledToast>& due, const std::string& open_label,
                        const std::function<void(const std::string&)>& warn);

struct ReminderScheduler {
  RemindersState reminders;
  platform::Notifier& notifier;  // touched only by tasks posted to `main_loop`
  platform::AppLoop& main_loop;
  std::function<std::int64_t()> clock = wall_clock_ms;
  std::function<void(const std::string&)> warn;  // stderr when empty

  // One turn, on the scheduler thread: takes the due toasts under the lock and posts their
  // showing to the main thread without waiting for it. A poisoned lock skips the turn.
  void turn();
};

// Starts the scheduler thread: a turn at once, then one `interval` after each turn ends, until
// the process exits (never joined). Fails with "failed to spawn thread" when it cannot start.
Status start_reminder_scheduler(ReminderScheduler scheduler, std::chrono::milliseconds interval);

}  // namespace quorvane
