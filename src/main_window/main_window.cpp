// Bringing the main window forward, and what a close request does.
#include "main_window/main_window.h"

#include "base/app_flags.h"

namespace quorvane {

namespace {
constexpr std::string_view kMainWindowLabel = "main";
}  // namespace

platform::MainWindow* find_main_window(platform::App& app) { return app.window(kMainWindowLabel); }

void raise_main_window(platform::App& app) {
  platform::MainWindow* window = app.window(kMainWindowLabel);
  if (window == nullptr) return;
  window->show();
  window->unminimize();
  window->set_focus();
}

void show_main_window(platform::App& app) {
  if (app.window(kMainWindowLabel) == nullptr) return;
  raise_main_window(app);
  if (AppFlags* flags = app.state().get<AppFlags>()) flags->main_window_shown.exchange(true);
}

void on_main_window_event(platform::App& app, platform::MainWindow& window,
                          platform::WindowEvent& event) {
  AppFlags* flags = app.state().get<AppFlags>();
  if (flags == nullptr) return;
  switch (event.kind) {
    case platform::WindowEvent::Kind::kFocusChanged:
      if (event.focused) flags->main_window_shown.exchange(true);
      break;
    case platform::WindowEvent::Kind::kCloseRequested:
      // With reminders on the process keeps running with its tray icon; otherwise the last
      // window closes and the program ends with status 0.
      if (flags->reminders_enabled.load()) {
        event.prevent_close = true;
        window.hide();
      }
      break;
    case platform::WindowEvent::Kind::kOther:
      break;
  }
}

void on_second_instance(platform::App& app, const platform::Launch& /*launch*/) {
  // The second launch's arguments (even "--hidden") and folder change nothing.
  show_main_window(app);
}

}  // namespace quorvane
