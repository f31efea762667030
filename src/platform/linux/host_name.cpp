// The computer's name from gethostname.
#include "platform/linux/host_name.h"

#include <limits.h>
#include <unistd.h>

#include <array>

namespace quorvane::platform::linux_backend {

std::optional<std::string> SystemHostName::host_name() const {
  std::array<char, HOST_NAME_MAX + 1> buffer{};
  if (gethostname(buffer.data(), buffer.size()) != 0) return std::nullopt;
  buffer.back() = '\0';  // a truncated name need not be terminated
  return std::string(buffer.data());
}

}  // namespace quorvane::platform::linux_backend
