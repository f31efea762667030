// The libnotify backend of the notifier: showing, actions, the desktop's notification setting.
#include "platform/linux/notifier.h"

#include <gio/gdesktopappinfo.h>

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

namespace quorvane::platform::linux_backend {
namespace {

constexpr const char* kTapAction = "default";
constexpr std::string_view kTapLabel = "Open";

struct GListFreeStrings {
  void operator()(GList* list) const { g_list_free_full(list, g_free); }
};

// GNOME's per-application switch, found by the program's desktop id (dots become dashes).
std::optional<bool> gnome_notifications_enabled(const std::string& desktop_entry) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return std::nullopt;
  const std::unique_ptr<GSettingsSchema, decltype(&g_settings_schema_unref)> schema(
      g_settings_schema_source_lookup(source, "org.gnome.desktop.notifications.application", TRUE),
      g_settings_schema_unref);
  if (!schema) return std::nullopt;
  std::string id = desktop_entry;
  for (char& c : id) {
    if (c == '.') c = '-';
  }
  const std::string path = "/org/gnome/desktop/notifications/application/" + id + "/";
  GObjectPtr<GSettings> settings(g_settings_new_full(schema.get(), nullptr, path.c_str()));
  return g_settings_get_boolean(settings.get(), "enable") != FALSE;
}

// Whether a notification server owns its name on the session bus, or the bus can start one. A
// desktop with neither shows no notification at all; a failed question counts as reachable.
bool notification_server_reachable() {
  constexpr const char* kServer = "org.freedesktop.Notifications";
  GError* raw_error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  if (!bus) {
    GErrorPtr error(raw_error);
    return false;
  }
  auto ask_bus = [&](const char* method, GVariant* args, const char* reply_type) -> GVariant* {
    return g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        args, G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  };
  GVariantPtr owned(ask_bus("NameHasOwner", g_variant_new("(s)", kServer), "(b)"));
  if (!owned) return true;
  gboolean has_owner = FALSE;
  g_variant_get(owned.get(), "(b)", &has_owner);
  if (has_owner) return true;
  GVariantPtr activatable(ask_bus("ListActivatableNames", nullptr, "(as)"));
  if (!activatable) return true;
  const gchar** raw_names = nullptr;
  g_variant_get(activatable.get(), "(^a&s)", &raw_names);
  // The array only: its strings belong to the variant.
  const std::unique_ptr<const gchar*, GFree> names(raw_names);
  for (const gchar** name = names.get(); name != nullptr && *name != nullptr; ++name) {
    if (g_strcmp0(*name, kServer) == 0) return true;
  }
  return false;
}

}  // namespace

std::string escape_notification_markup(const std::string& text) {
  GCharPtr escaped(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
  return escaped.get();
}

LibnotifyNotifier::LibnotifyNotifier(const std::string& app_name, std::string desktop_entry,
                                     std::string icon)
    : desktop_entry_(std::move(desktop_entry)), icon_(std::move(icon)) {
  notify_init(app_name.c_str());
}

LibnotifyNotifier::~LibnotifyNotifier() {
  for (auto& [id, shown] : shown_) {
    g_signal_handlers_disconnect_by_data(shown.notification.get(), this);
  }
}

Status LibnotifyNotifier::set_action_listener(ActionListener listener) {
  listener_ = std::move(listener);
  return done();
}

bool LibnotifyNotifier::server_reads_markup() const {
  std::unique_ptr<GList, GListFreeStrings> caps(notify_get_server_caps());
  for (GList* cap = caps.get(); cap != nullptr; cap = cap->next) {
    if (g_strcmp0(static_cast<const char*>(cap->data), "body-markup") == 0) return true;
  }
  return false;
}

Status LibnotifyNotifier::show(const Notification& notification) {
  // A server that reads markup in the body may read it in the title too: both are escaped
  // there, and sent as they are to a server that shows plain text anyway.
  const bool markup = server_reads_markup();
  const std::string title =
      markup ? escape_notification_markup(notification.title) : notification.title;
  const std::string text =
      markup ? escape_notification_markup(notification.text) : notification.text;

  // The same id shows again in the place of the earlier notification.
  auto it = shown_.find(notification.id);
  NotifyNotification* shown = nullptr;
  if (it != shown_.end()) {
    shown = it->second.notification.get();
    notify_notification_update(shown, title.c_str(), text.c_str(), icon());
    notify_notification_clear_actions(shown);
    notify_notification_clear_hints(shown);
  } else {
    shown = notify_notification_new(title.c_str(), text.c_str(), icon());
    g_signal_connect(shown, "closed", G_CALLBACK(on_closed), this);
    it = shown_.emplace(notification.id, Shown{GObjectPtr<NotifyNotification>(shown), {}}).first;
  }
  it->second.extras = notification.extras;
  notify_notification_set_hint(shown, "desktop-entry",
                               g_variant_new_string(desktop_entry_.c_str()));
  // libnotify refuses an action without a label, and some servers list the click on the
  // notification itself as an entry beside the buttons: it reads as the notification's title,
  // never as the "open" button's label a second time. A button the page left unlabelled shows
  // its action id.
  const std::string tap_label = !notification.title.empty()       ? notification.title
                                : !notification.tap_label.empty() ? notification.tap_label
                                                                  : std::string(kTapLabel);
  notify_notification_add_action(shown, kTapAction, tap_label.c_str(), on_action, this, nullptr);
  for (const NotificationButton& button : notification.buttons) {
    const std::string& label = button.label.empty() ? button.action_id : button.label;
    notify_notification_add_action(shown, button.action_id.c_str(), label.c_str(), on_action, this,
                                   nullptr);
  }

  GError* raw_error = nullptr;
  if (!notify_notification_show(shown, &raw_error)) {
    GErrorPtr error(raw_error);
    shown_.erase(it);
    return fail(error ? error->message : "the notification was refused");
  }
  return done();
}

void LibnotifyNotifier::on_action(NotifyNotification* notification, char* action,
                                  gpointer self_data) {
  auto* self = static_cast<LibnotifyNotifier*>(self_data);
  NotificationAction reported;
  reported.action_id = g_strcmp0(action, kTapAction) == 0 ? "tap" : action;
  reported.extras = nullptr;
  for (const auto& [id, shown] : self->shown_) {
    if (shown.notification.get() == notification) reported.extras = shown.extras;
  }
  // Handled: the notification goes from the screen, also on a server that keeps it there.
  GError* raw_error = nullptr;
  if (!notify_notification_close(notification, &raw_error)) {
    GErrorPtr error(raw_error);
    std::fprintf(stderr, "warning: a handled notification was not closed: %s\n",
                 error ? error->message : "refused");
  }
  if (self->listener_) self->listener_(reported);
}

void LibnotifyNotifier::on_closed(NotifyNotification* notification, gpointer self_data) {
  auto* self = static_cast<LibnotifyNotifier*>(self_data);
  for (auto it = self->shown_.begin(); it != self->shown_.end(); ++it) {
    if (it->second.notification.get() != notification) continue;
    g_signal_handlers_disconnect_by_data(notification, self);
    // Its last reference goes after the signal's emission has finished with the object. What
    // runs later holds nothing of this notifier, which may be gone by then.
    g_idle_add(
        [](gpointer object) -> gboolean {
          g_object_unref(object);
          return G_SOURCE_REMOVE;
        },
        it->second.notification.release());
    self->shown_.erase(it);
    return;
  }
}

bool LibnotifyNotifier::allowed() {
  return notification_server_reachable() &&
         gnome_notifications_enabled(desktop_entry_).value_or(true);
}

Status LibnotifyNotifier::open_settings() {
  // The desktop's own page of notification settings (GNOME, then KDE Plasma).
  constexpr std::array<const char*, 2> kPanels = {"gnome-notifications-panel.desktop",
                                                  "kcm_notifications.desktop"};
  for (const char* panel : kPanels) {
    GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new(panel));
    if (!info) continue;
    GError* raw_error = nullptr;
    if (g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, &raw_error)) return done();
    GErrorPtr error(raw_error);
    return fail(error ? error->message : "the settings did not open");
  }
  return fail("no notification settings are installed on this desktop");
}

}  // namespace quorvane::platform::linux_backend
