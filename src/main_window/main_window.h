// The main window's behaviour: showing it, its focus and close events, a second launch.
#pragma once

#include "platform/app.h"

namespace quorvane {

// The window "main", or null while there is none. Main thread.
platform::MainWindow* find_main_window(platform::App& app);

// Shows, restores and focuses the window "main" and records that it was shown. A missing
// window makes it a no-op. Main thread.
void show_main_window(platform::App& app);

// The same three requests for a toast action, leaving `main_window_shown` to the focus event.
void raise_main_window(platform::App& app);

// The window-event hook: focus sets `main_window_shown`; a close request only hides the window
// while background reminders are on, otherwise the close proceeds and the program ends.
void on_main_window_event(platform::App& app, platform::MainWindow& window,
                          platform::WindowEvent& event);

// A later launch of the program: brings the window forward, whatever that launch's arguments.
void on_second_instance(platform::App& app, const platform::Launch& launch);

}  // namespace quorvane
