// Toast actions to page events.
#include "reminders/toast_actions.h"

#include <vector>

namespace quorvane {

// Turns a pressed toast button into the event the page receives. The extras stored with the
// notification supply the entries, and the matching snooze action supplies `until`. Extras without
// readable entries give no event, while a missing or malformed snooze list only leaves `until`
// empty.
std::optional<ReminderActionEvent> action_event_from_extra(std::string_view action_id,
                                                           const nlohmann::json& extras) {
  if (!extras.is_object()) return std::nullopt;
  const auto entries = extras.find("entries");
  if (entries == extras.end()) return std::nullopt;
  ReminderActionEvent event;
  event.action_id = std::string(action_id);
  if (!read_toast_entries(*entries, event.entries)) return std::nullopt;

  const auto snoozes = extras.find("snoozeActions");
  if (snoozes != extras.end() && snoozes->is_array()) {
    for (const nlohmann::json& snooze : *snoozes) {
      if (!snooze.is_object()) continue;
      const auto id = snooze.find("actionId");
      if (id == snooze.end() || !id->is_string() || id->get<std::string>() != action_id) continue;
      const auto until = snooze.find("until");
      if (until != snooze.end() && until->is_string()) event.until = until->get<std::string>();
      // The first action with this id decides, even when its `until` is null.
      break;
    }
  }
  return event;
}

void on_notification_action(
    const platform::NotificationAction& action, const std::function<void()>& raise_window,
    const std::function<void(std::string_view event, const nlohmann::json& payload)>& emit) {
  const std::string& id = action.action_id;
  // Comes before the extras are read, so the window is raised even when no event can be built.
  if (id == "pick_time" || id == "open" || id == "tap") raise_window();
  const std::optional<ReminderActionEvent> event = action_event_from_extra(id, action.extras);
  if (!event) return;
  // `emit` takes a plain json value, so the ordered one is converted through its text.
  emit(kReminderActionEvent, nlohmann::json::parse(to_json(*event).dump()));
}

}  // namespace quorvane
