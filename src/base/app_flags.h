// The window flags shared by setup, the window handlers and, later, the reminders.
#pragma once

#include <atomic>

namespace quorvane {

// The two window flags, created false by the setup step and shared as host state. Any thread may
// read or set them without a lock: writes are sequentially consistent exchanges.
struct AppFlags {
  // Set when the main window has been shown or gained the focus; never set back.
  std::atomic<bool> main_window_shown{false};
  // Background reminders are on: closing the main window only hides it.
  std::atomic<bool> reminders_enabled{false};
};

}  // namespace quorvane
