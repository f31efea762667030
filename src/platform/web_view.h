// The web view and the bridge that carries the page's calls and the host's events.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>

#include "base/answer.h"
#include "base/call.h"

namespace quorvane::platform {

// The page's origin: the one origin whose pages may call the host.
inline constexpr std::string_view kAppOrigin = "quorvane://localhost";

// The web view of the main window. Main thread only.
class WebView {
 public:
  virtual ~WebView() = default;
  // Adds a script that runs at document start in the top frame of every page loaded after
  // the call (and of the first page when added before it loads).
  virtual void add_init_script(std::string source) = 0;
};

// Calls from the page with their replies, and events to the page.
class WebBridge {
 public:
  using CallHandler =
      std::function<Answer(const CallOrigin& origin, std::string_view command, const Payload&)>;
  virtual ~WebBridge() = default;
  // Calls are handed over on the main thread, one at a time, in arrival order.
  virtual void set_call_handler(CallHandler handler) = 0;
  // Delivers `payload` to the page's listeners of `event`. Thread-safe (other threads hand over
  // to the main thread). An event sent while no page is ready is lost.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
};

}  // namespace quorvane::platform
