// The reminder records that cross between the page and the host, with their JSON reading and
// writing (keys in the records' own order).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace quorvane {

// One task's reminder occurrence inside a toast.
struct ToastEntry {
  std::string task_id;
  std::string key;  // the occurrence's trigger instant as ISO-8601 UTC text
  bool operator==(const ToastEntry&) const = default;
};

// One snooze button of a toast.
struct SnoozeAction {
  std::string action_id;
  std::string label;
  std::optional<std::string> until;  // null for buttons that need the user's choice
  bool operator==(const SnoozeAction&) const = default;
};

// One planned toast: a time slot that may gather several tasks' reminders.
struct ScheduledToast {
  std::int32_t id = 0;  // whole minutes since 1970 of the slot; identity in both lists
  std::int64_t at_ms = 0;
  std::int64_t expires_at_ms = 0;
  std::string title;
  std::string body;
  std::vector<std::string> lines;
  std::vector<ToastEntry> entries;
  std::string fingerprint;  // opaque to the host
  std::vector<SnoozeAction> snooze_actions;
  bool operator==(const ScheduledToast&) const = default;
};

struct TrayLabels {
  std::string open;
  std::string quit;
  std::string tooltip;
  bool operator==(const TrayLabels&) const = default;
};

// Payload of the event "reminders://action".
struct ReminderActionEvent {
  std::string action_id;
  std::vector<ToastEntry> entries;
  std::optional<std::string> until;
};

// Readers: each record as a JSON object (unknown keys ignored) or as an array of its values in
// order. On failure they answer the reader's error text ("missing field `fingerprint`",
// "invalid length 2, expected struct ToastEntry with 2 elements", "invalid type: ...") and
// leave `out` unspecified.
Status read_scheduled_toasts(const nlohmann::json& value, std::vector<ScheduledToast>& out);
Status read_toast_entries(const nlohmann::json& value, std::vector<ToastEntry>& out);
Status read_tray_labels(const nlohmann::json& value, TrayLabels& out);
// A list of signed 32-bit ids; fractions and numbers out of range fail.
Status read_toast_ids(const nlohmann::json& value, std::vector<std::int32_t>& out);

nlohmann::ordered_json to_json(const ToastEntry& entry);
nlohmann::ordered_json to_json(const SnoozeAction& action);
nlohmann::ordered_json to_json(const ScheduledToast& toast);
nlohmann::ordered_json to_json(const ReminderActionEvent& event);
nlohmann::ordered_json to_json(const std::vector<ToastEntry>& entries);
nlohmann::ordered_json to_json(const std::vector<SnoozeAction>& actions);
nlohmann::ordered_json to_json(const std::vector<ScheduledToast>& toasts);

}  // namespace quorvane
