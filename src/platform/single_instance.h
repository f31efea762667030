// One running instance: a later launch hands its arguments over and ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quorvane::platform {

// What one launch of the program carries to the running instance.
struct Launch {
  std::vector<std::string> args;  // the executable path first
  std::string cwd;
};

// Makes the first launch the one running instance; later launches hand over to it.
class SingleInstance {
 public:
  enum class Role { kPrimary, kHandedOver };
  using OnLaunch = std::function<void(Launch)>;
  virtual ~SingleInstance() = default;
  // kPrimary: this process is the running instance; later launches reach `on_launch` on the
  // main thread. kHandedOver: another instance runs and has been given `self` (a failure to
  // reach it is only logged); this process should end with status 0.
  virtual Role claim(const Launch& self, OnLaunch on_launch) = 0;
};

}  // namespace quorvane::platform
