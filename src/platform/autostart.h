// The start-at-login entry, switched on and off by the reminders setting.
#pragma once

#include <string>

#include "base/result.h"

namespace quorvane::platform {

// The program's start-at-login entry for the current user, starting it with the arguments given
// at registration. Main thread.
class Autostart {
 public:
  virtual ~Autostart() = default;
  // Each: done, or the error text.
  virtual Status enable() = 0;
  // Removing an entry that does not exist succeeds.
  virtual Status disable() = 0;
  virtual bool is_enabled() const = 0;
};

}  // namespace quorvane::platform
