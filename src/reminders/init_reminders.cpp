// Wiring of the reminders onto the platform app: state, toast actions, scheduler, tray menu.
#include "reminders/init_reminders.h"

#include <memory>

#include "main_window/main_window.h"
#include "reminders/toast_actions.h"

namespace quorvane {

// Connects the reminders to the platform app in a fixed order: the state first, then the toast
// action listener, then the scheduler thread. The scheduler takes its first turn at once, so the
// listener has to be in place before any toast can appear. The handlers capture `app` by reference
// and need it to outlive them.
Status init_reminders(platform::App& app, const ReminderTiming& timing) {
  app.state().manage(std::make_unique<RemindersState>());
  RemindersState& reminders = *app.state().get<RemindersState>();
  platform::Notifier* notifier = app.notifier();
  if (notifier == nullptr) return fail("the notification facility is not registered");
  auto listening =
      notifier->set_action_listener([&app](const platform::NotificationAction& action) {
        on_notification_action(
            action, [&app] { raise_main_window(app); },
            [&app](std::string_view event, const nlohmann::json& payload) {
              app.emit(event, payload);
            });
      });
  if (!listening) return listening;
  // The scheduler gets a copy of `reminders` that shares the same lists. An empty clock falls back
  // to the wall clock, since calling an empty function would throw on each turn; the empty last
  // member sends warnings to stderr.
  return start_reminder_scheduler(
      ReminderScheduler{
          reminders, *notifier, app.loop(), timing.clock ? timing.clock : wall_clock_ms, {}},
      timing.tick);
}

void on_tray_menu_event(platform::App& app, std::string_view item_id) {
  // The ids match the menu built in `reminders_set_enabled`; others do nothing.
  if (item_id == "open") show_main_window(app);
  if (item_id == "quit") app.loop().quit(0);
}

ReminderFacilities reminder_facilities(platform::App& app) {
  ReminderFacilities facilities;
  facilities.tray = app.tray();
  facilities.autostart = app.autostart();
  facilities.notifier = app.notifier();
  facilities.exit_app = [&app] { app.loop().quit(0); };
  facilities.on_tray_menu = [&app](std::string_view item_id) { on_tray_menu_event(app, item_id); };
  return facilities;
}

}  // namespace quorvane
