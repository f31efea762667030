// The main-thread event loop as the host sees it: posting work and ending the program.
#pragma once

#include <functional>

namespace quorvane::platform {

// The main-thread event loop. Exit statuses: 0 for a normal end, 101 for a start-up failure.
class AppLoop {
 public:
  virtual ~AppLoop() = default;
  // Thread-safe: queues `task` to run later on the main thread. Never runs it inline, so the
  // main thread may post to itself; nothing waits for the task.
  virtual void post(std::function<void()> task) = 0;
  // Ends the loop with `status` once the current main-thread callback has returned (a command
  // that asks to exit still gets its reply out first). Thread-safe.
  virtual void quit(int status) = 0;
};

}  // namespace quorvane::platform
