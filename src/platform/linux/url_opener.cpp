#include "platform/linux/url_opener.h"

#include <gio/gio.h>

#include "platform/linux/gobject.h"

namespace quorvane::platform::linux_backend {

std::optional<std::string> GioUrlOpener::open_url(const std::string& url) {
  GError* raw_error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error)) return std::nullopt;
  GErrorPtr error(raw_error);
  return std::string(error ? error->message : "failed to open url");
}

}  // namespace quorvane::platform::linux_backend
