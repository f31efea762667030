// The plugin commands the page calls, over the Linux listener and opener.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/call.h"
#include "base/plugin_host.h"
#include "platform/loopback_listener.h"
#include "platform/url_opener.h"

namespace quorvane::platform::linux_backend {

// The framework commands the page calls: event listen/unlisten/emit, the sign-in listener's
// start/cancel and the opener's open_url. The capability table has been consulted before.
// Main thread.
class LinuxPluginHost final : public PluginHost {
 public:
  using Emit = std::function<void(std::string_view event, const nlohmann::json& payload)>;
  static constexpr std::string_view kOAuthUrlEvent = "oauth://url";

  // Any of `listener` and `opener` may be null when its facility was not registered.
  LinuxPluginHost(LoopbackListener* listener, UrlOpener* opener, Emit emit)
      : listener_(listener), opener_(opener), emit_(std::move(emit)) {}

  std::optional<Answer> call_plugin(std::string_view command_key,
                                    const nlohmann::json& args) override;

  // Receives the name of each event the page emits to the host.
  void set_page_event_handler(std::function<void(std::string_view event)> handler) {
    on_page_event_ = std::move(handler);
  }
  // Whether the page has ever listened to `event`.
  bool listened(std::string_view event) const { return listened_.contains(std::string(event)); }

 private:
  Answer listen(const nlohmann::json& args);
  Answer unlisten(const nlohmann::json& args);
  Answer page_emit(const nlohmann::json& args);
  Answer oauth_start(const nlohmann::json& args);
  Answer oauth_cancel(const nlohmann::json& args);
  Answer open_url(const nlohmann::json& args);

  LoopbackListener* listener_;
  UrlOpener* opener_;
  Emit emit_;
  std::function<void(std::string_view event)> on_page_event_;
  std::set<std::string, std::less<>> listened_;
  std::uint32_t next_event_id_ = 1;
};

}  // namespace quorvane::platform::linux_backend
