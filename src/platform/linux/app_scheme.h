// The application's own origin, quorvane://localhost/: its addresses and the serving of its
// files from the embedded assets.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "platform/app.h"

namespace quorvane::platform::linux_backend {

inline constexpr const char* kScheme = "quorvane";
inline constexpr std::string_view kAppPrefix = "quorvane://localhost/";

// True for addresses of the application's own origin.
bool is_app_address(std::string_view uri);

// Answers one request of the app scheme from `assets` (a table lookup, never the file system);
// an HTML page goes with `policy` as its Content-Security-Policy header unless that is empty.
void serve_app_request(WebKitURISchemeRequest* request, const AssetSource& assets,
                       const std::string& policy);

}  // namespace quorvane::platform::linux_backend
