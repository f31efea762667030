// Dispatching the GLib main context until a condition holds, for the backend suites.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace quorvane::testing {

// Dispatches the default main context until `done` holds; false when it never did. The deadline
// only keeps a broken run from hanging.
inline bool spin_until(const std::function<bool()>& done,
                       std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

}  // namespace quorvane::testing
