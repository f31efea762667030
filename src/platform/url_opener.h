// Opening an address in the user's default application.
#pragma once

#include <string>

#include "base/result.h"

namespace quorvane::platform {

// Opens an address with the user's default handler (the system browser for web addresses).
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Done, or the platform's error text.
  virtual Status open_url(const std::string& url) = 0;
};

}  // namespace quorvane::platform
