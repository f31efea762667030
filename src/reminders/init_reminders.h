// The reminders part of the program's setup, and its tray and toast handlers on the platform app.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/app.h"
#include "reminders/commands.h"
#include "reminders/scheduler.h"

namespace quorvane {

// Creates the empty reminders state, listens to toast actions and starts the scheduler thread
// on `timing`. The failure's text ends the start-up. Main thread, during setup.
Status init_reminders(platform::App& app, const ReminderTiming& timing = {});

// The tray menu: "open" shows the main window, "quit" ends the program with 0. Main thread.
void on_tray_menu_event(platform::App& app, std::string_view item_id);

// The facilities of the reminder commands on the platform app.
ReminderFacilities reminder_facilities(platform::App& app);

}  // namespace quorvane
