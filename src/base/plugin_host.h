// The framework's "plugin:" commands that the host really offers (event, oauth, opener): the
// platform backend implements them, the router calls them.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

#include "base/answer.h"

namespace quorvane {

// The program gives the real platform; quorvane-bridge gives a stand-in.
class PluginHost {
 public:
  virtual ~PluginHost() = default;
  // Runs a granted plugin command (already checked against the capability table and its scope).
  // nullopt when this host has no such command.
  virtual std::optional<Answer> call_plugin(std::string_view command_key,
                                            const nlohmann::json& args) = 0;
};

}  // namespace quorvane
