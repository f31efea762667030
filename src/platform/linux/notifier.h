// Desktop notifications on libnotify (the freedesktop notification server over D-Bus).
#pragma once

#include <libnotify/notify.h>

#include <cstdint>
#include <map>
#include <string>

#include "platform/linux/gobject.h"
#include "platform/notifier.h"

namespace quorvane::platform::linux_backend {

// Every notification gets the action "default" (reported as "tap") and its buttons as actions;
// a notification whose action was taken is closed.
// Title and text are escaped when the server reads markup, so they show as they stand.
// Main thread only: libnotify's replies and signals are dispatched on the default main context.
class LibnotifyNotifier final : public Notifier {
 public:
  // `app_name` is the sender's name the server shows; `desktop_entry` the program's desktop id;
  // `icon` the program's icon, a file path or an icon name (empty: none).
  LibnotifyNotifier(const std::string& app_name, std::string desktop_entry, std::string icon = {});
  ~LibnotifyNotifier() override;
  LibnotifyNotifier(const LibnotifyNotifier&) = delete;
  LibnotifyNotifier& operator=(const LibnotifyNotifier&) = delete;

  Status set_action_listener(ActionListener listener) override;
  Status show(const Notification& notification) override;
  bool allowed() override;
  Status open_settings() override;

 private:
  struct Shown {
    GObjectPtr<NotifyNotification> notification;
    nlohmann::json extras;
  };
  static void on_action(NotifyNotification* notification, char* action, gpointer self);
  static void on_closed(NotifyNotification* notification, gpointer self);
  bool server_reads_markup() const;
  const char* icon() const { return icon_.empty() ? nullptr : icon_.c_str(); }

  std::string desktop_entry_;
  std::string icon_;
  ActionListener listener_;
  std::map<std::int32_t, Shown> shown_;  // by notification id; kept until the server closes it
};

// `text` with the markup characters of the notification servers' body markup escaped.
std::string escape_notification_markup(const std::string& text);

}  // namespace quorvane::platform::linux_backend
