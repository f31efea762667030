// The scheduler's turns, the toast of one planned reminder, and the scheduler thread.
#include "reminders/scheduler.h"

#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

#include "base/report_failure.h"

namespace quorvane {
namespace {

constexpr std::size_t kMaxSnoozeButtons = 4;

void warn_to_stderr(const std::string& text) {
  std::fprintf(stderr, "warning: %s\n", text.c_str());
}

std::string toast_text(const ScheduledToast& toast) {
  if (toast.lines.empty()) return toast.body;
  std::string text;
  for (const std::string& line : toast.lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace

std::int64_t wall_clock_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

platform::Notification reminder_notification(const ScheduledToast& toast,
                                             const std::string& open_label) {
  platform::Notification notification;
  notification.id = toast.id;
  notification.title = toast.title;
  notification.text = toast_text(toast);
  notification.action_group = "reminder-" + std::to_string(toast.id);
  notification.buttons.push_back({"open", open_label});
  notification.tap_label = open_label;
  for (std::size_t i = 0; i < toast.snooze_actions.size() && i < kMaxSnoozeButtons; ++i) {
    notification.buttons.push_back(
        {toast.snooze_actions[i].action_id, toast.snooze_actions[i].label});
  }
  notification.extras = nlohmann::json::object();
  notification.extras["id"] = toast.id;
  notification.extras["entries"] = nlohmann::json::parse(to_json(toast.entries).dump());
  notification.extras["snoozeActions"] =
      nlohmann::json::parse(to_json(toast.snooze_actions).dump());
  return notification;
}

void show_due_reminders(RemindersState& reminders, platform::Notifier& notifier,
                        const std::vector<ScheduledToast>& due, const std::string& open_label,
                        const std::function<void(const std::string&)>& warn) {
  std::vector<ScheduledToast> shown;
  shown.reserve(due.size());
  for (const ScheduledToast& toast : due) {
    if (Status accepted = notifier.show(reminder_notification(toast, open_label)); !accepted) {
      // Dropped from both lists: the page schedules it again at its next pass if still planned.
      (warn ? warn : warn_to_stderr)("reminder toast " + std::to_string(toast.id) +
                                     " not shown: " + accepted.error());
      continue;
    }
    shown.push_back(toast);
  }
  // All in one upsert: the delivered list is indexed once a turn, not once a toast.
  // A poisoned lock: shown, but not recorded as delivered.
  static_cast<void>(
      reminders.locked([&](ReminderLists& lists) { upsert_by_id(lists.delivered, shown); }));
}

void ReminderScheduler::turn() {
  std::vector<ScheduledToast> due;
  std::string open_label;
  const Status taken = reminders.locked([&](ReminderLists& lists) {
    due = take_due(lists.pending, clock());
    open_label = lists.open_label;
  });
  if (!taken || due.empty()) return;
  // Posted, never awaited: the scheduler thread holds nothing while the main thread shows.
  main_loop.post([reminders = reminders, &notifier = notifier, warn = warn, due = std::move(due),
                  open_label = std::move(open_label)]() mutable {
    try {
      show_due_reminders(reminders, notifier, due, open_label, warn);
    } catch (...) {
      // Nothing crosses the main loop's callback; a failure under the lock has poisoned it.
      report_failure("showing the due reminders failed");
    }
  });
}

Status start_reminder_scheduler(ReminderScheduler scheduler, std::chrono::milliseconds interval) {
  try {
    std::thread([scheduler = std::move(scheduler), interval]() mutable {
      for (;;) {
        try {
          scheduler.turn();
        } catch (...) {
          // The lock is poisoned now; later turns keep skipping.
          report_failure("a reminder scheduler turn failed");
        }
        std::this_thread::sleep_for(interval);
      }
    }).detach();
  } catch (const std::system_error&) {
    return fail("failed to spawn thread");
  }
  return done();
}

}  // namespace quorvane
