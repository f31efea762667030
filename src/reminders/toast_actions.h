// What the user did with a reminder toast, handed to the page as the event "reminders://action".
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/notifier.h"
#include "reminders/records.h"

namespace quorvane {

inline constexpr std::string_view kReminderActionEvent = "reminders://action";

// The event of an action on a toast with these extras; nullopt when the extras hold no readable
// "entries". `until` is that of the first snooze action whose "actionId" is the pressed id.
std::optional<ReminderActionEvent> action_event_from_extra(std::string_view action_id,
                                                           const nlohmann::json& extras);

// The toast-action listener: "pick_time", "open" and "tap" bring the window forward through
// `raise_window`, then the event (when the extras allow one) goes to `emit`. Main thread.
void on_notification_action(
    const platform::NotificationAction& action, const std::function<void()>& raise_window,
    const std::function<void(std::string_view event, const nlohmann::json& payload)>& emit);

}  // namespace quorvane
