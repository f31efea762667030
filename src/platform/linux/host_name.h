// HostName from the system's host name.
#pragma once

#include "platform/host_name.h"

namespace quorvane::platform::linux_backend {

class SystemHostName final : public HostName {
 public:
  std::optional<std::string> host_name() const override;
};

}  // namespace quorvane::platform::linux_backend
