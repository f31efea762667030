// The bodies of the host reminder commands; the command table reads their arguments.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/answer.h"
#include "base/app_flags.h"
#include "platform/autostart.h"
#include "platform/notifier.h"
#include "platform/tray.h"
#include "reminders/records.h"
#include "reminders/reminders_state.h"

namespace quorvane {

inline constexpr std::string_view kTrayIconId = "reminders";

// The platform facilities behind the reminder commands. The program fills them in from its
// platform application; quorvane-bridge from stand-ins. Main thread, as the commands are.
struct ReminderFacilities {
  platform::Tray* tray = nullptr;
  platform::Autostart* autostart = nullptr;
  platform::Notifier* notifier = nullptr;
  // Asks the program to end with status 0 once the current call has been answered.
  std::function<void()> exit_app;
  platform::Tray::MenuHandler on_tray_menu;
};

Answer reminders_schedule(RemindersState& reminders, const std::vector<ScheduledToast>& items,
                          std::string open_label);
Answer reminders_cancel(RemindersState& reminders, std::span<const std::int32_t> ids);
Answer reminders_remove_delivered(RemindersState& reminders, std::span<const std::int32_t> ids);
// "SCHEDULED": the pending toasts; "TRIGGERED": the delivered ones; any other text: none.
Answer reminders_list(RemindersState& reminders, std::string_view state);
// "denied" only when the desktop has switched this program's notifications off.
Answer reminders_health(platform::Notifier* notifier);
Answer reminders_open_settings(platform::Notifier* notifier);
// Background reminders on: tray icon, start at login. Off: no icon, no start at login, pending
// toasts cleared, and the program ends when its window was never shown.
Answer reminders_set_enabled(const ReminderFacilities& facilities, AppFlags& flags,
                             RemindersState& reminders, bool on, const TrayLabels& labels);

}  // namespace quorvane
