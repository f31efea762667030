#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/answer.h"
#include "lib/state_registry.h"
#include "platform/host_name.h"
#include "reminders/commands.h"

namespace quorvane {

// What one call from a page carries besides its name.
struct CallOrigin {
  std::string window_label;  // "main"
  bool local = false;        // the page is of the program's own origin (quorvane://localhost)
};
using RawBytes = std::vector<unsigned char>;
using Payload = std::variant<nlohmann::json, RawBytes>;

// The framework's "plugin:" commands that the host really offers (event, oauth, opener).
// The program gives the real platform; quorvane-bridge gives a stand-in.
class PluginHost {
 public:
  virtual ~PluginHost() = default;
  // Runs a granted plugin command (already checked against the capability table and its scope).
  // nullopt when this host has no such command.
  virtual std::optional<Answer> call_plugin(std::string_view command_key,
                                            const nlohmann::json& args) = 0;
};

// Host services a command body may need beyond host state (the application handle).
// Filled in by the run step; commands that need a missing service answer with a clear text.
struct AppHandle {
  PluginHost* plugins = nullptr;
  // The computer's name for `device_label`; without one the table asks the system itself.
  const platform::HostName* host_name = nullptr;
  // Tray, start at login and notifications for the reminder commands.
  const ReminderFacilities* reminders = nullptr;
};

// Routes one call: "plugin:" commands through the capability table to the plugin host, every
// other name through the command table; an unknown name is rejected with "Command <name> not
// found". Runs on the main thread (or the bridge's only thread).
Answer route_call(StateRegistry& state, AppHandle& app, const CallOrigin& origin,
                  std::string_view command, const Payload& payload);

}  // namespace quorvane
