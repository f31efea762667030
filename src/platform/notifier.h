// Desktop notifications with action buttons: the facility the reminder toasts are shown with.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace quorvane::platform {

struct NotificationButton {
  std::string action_id;
  std::string label;
};

// One notification as the caller means it; the backend escapes the texts for its server, so
// they are shown as they stand and never read as markup.
struct Notification {
  std::int32_t id = 0;  // identity: showing the same id again replaces the notification
  std::string title;
  std::string text;
  std::string action_group;  // "reminder-<id>"
  std::vector<NotificationButton> buttons;
  // The label of the click on the notification itself, for a server that shows it as an entry.
  std::string tap_label;
  nlohmann::json extras = nlohmann::json::object();  // handed back unchanged
};

// What the user did with a shown notification: "tap" for a click on the notification itself,
// otherwise the button's action id. Closing or letting it time out is no action.
// The implicit members copy JSON, which may throw only when memory runs out.
struct NotificationAction {  // NOLINT(bugprone-exception-escape)
  std::string action_id;
  nlohmann::json extras;  // the shown notification's extras; null when none is known
};

// Main thread only; actions are delivered on the main thread too.
class Notifier {
 public:
  using ActionListener = std::function<void(const NotificationAction&)>;
  virtual ~Notifier() = default;
  // The one listener of actions on every notification of this program.
  virtual Status set_action_listener(ActionListener listener) = 0;
  // Done when the notification server accepted it, otherwise the refusal's text. An accepted
  // notification counts as shown, also when the server then fails to display it.
  virtual Status show(const Notification& notification) = 0;
  // False only when the desktop says this program's notifications are switched off, or has no
  // notification server to show them.
  virtual bool allowed() = 0;
  // Opens the desktop's settings of notifications; done once the request was accepted.
  virtual Status open_settings() = 0;
};

}  // namespace quorvane::platform
