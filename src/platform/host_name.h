// The computer's name, as the platform reports it.
#pragma once

#include <optional>
#include <string>

namespace quorvane::platform {

// The computer's name as the system reports it (raw bytes, not trimmed); nullopt when the
// lookup fails.
class HostName {
 public:
  virtual ~HostName() = default;
  virtual std::optional<std::string> host_name() const = 0;
};

}  // namespace quorvane::platform
