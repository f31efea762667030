#pragma once

#include <optional>
#include <string>

namespace quorvane::platform {

// The program's start-at-login entry for the current user, starting it with the arguments given
// at registration. Main thread.
class Autostart {
 public:
  virtual ~Autostart() = default;
  // Each: nullopt on success, otherwise the error text.
  virtual std::optional<std::string> enable() = 0;
  // Removing an entry that does not exist succeeds.
  virtual std::optional<std::string> disable() = 0;
  virtual bool is_enabled() const = 0;
};

}  // namespace quorvane::platform
