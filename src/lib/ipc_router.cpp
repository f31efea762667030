// Routing of page calls: origin check, capability check, then plugins or the command table.
#include "lib/ipc_router.h"

#include <string>

#include "lib/capabilities.h"
#include "lib/command_table.h"

namespace quorvane {
namespace {

// Takes one page call through its checks and turns the outcome into an Answer. A page that is not
// local is stopped first. A name with this prefix must then pass check_plugin_call before the
// plugin host sees it, while any other name goes to invoke_handler without a capability check. On
// both routes an empty optional means the name is unknown and becomes the same not_found answer.
constexpr std::string_view kPluginPrefix = "plugin:";

Answer not_found(std::string_view command) {
  return fail(ErrorCode::not_found, "Command " + std::string(command) + " not found");
}

}  // namespace

Answer route_call(StateRegistry& state, AppHandle& app, const CallOrigin& origin,
                  std::string_view command, const Payload& payload) {
  // The host commands reach the database and the credentials: only the program's own pages
  // may call anything at all.
  if (!origin.local) {
    return fail(ErrorCode::refused,
                "Command " + std::string(command) +
                    " refused: the calling page is not one of the program's own pages");
  }
  if (command.substr(0, kPluginPrefix.size()) == kPluginPrefix) {
    static const nlohmann::json kNoArgs = nlohmann::json::object();
    // A payload without JSON counts as an empty object, so the scope check and the plugin see the
    // same arguments.
    const nlohmann::json& args = std::holds_alternative<nlohmann::json>(payload)
                                     ? std::get<nlohmann::json>(payload)
                                     : kNoArgs;
    if (Status allowed = check_plugin_call(access_control(), command, origin.window_label,
                                           origin.local, args, origin.link_click);
        !allowed) {
      return allowed.failure();
    }
    // Comes after the capability check, so a refused call gets its refusal text even without a
    // plugin host.
    if (app.plugins == nullptr) return not_found(command);
    try {
      if (auto answer = app.plugins->call_plugin(command, args)) return std::move(*answer);
    } catch (const std::exception& error) {
      return fail("Command " + std::string(command) + " failed: " + error.what());
    } catch (...) {
      return fail("Command " + std::string(command) + " failed");
    }
    return not_found(command);
  }
  if (auto answer = invoke_handler(state, app, command, payload, origin.repeated_keys)) {
    return std::move(*answer);
  }
  return not_found(command);
}

}  // namespace quorvane
