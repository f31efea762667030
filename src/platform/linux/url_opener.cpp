// Opening addresses with the user's default handler through GIO.
#include "platform/linux/url_opener.h"

#include <gio/gio.h>

#include "platform/linux/gobject.h"

namespace quorvane::platform::linux_backend {

Status GioUrlOpener::open_url(const std::string& url) {
  GError* raw_error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error)) return done();
  GErrorPtr error(raw_error);
  return fail(error ? error->message : "failed to open url");
}

}  // namespace quorvane::platform::linux_backend
