#pragma once

#include <optional>
#include <string>

namespace quorvane::platform {

// Opens an address with the user's default handler (the system browser for web addresses).
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // nullopt on success, otherwise the platform's error text.
  virtual std::optional<std::string> open_url(const std::string& url) = 0;
};

}  // namespace quorvane::platform
