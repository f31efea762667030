// The table of host commands the page calls by name.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/answer.h"
#include "base/state_registry.h"
#include "lib/ipc_router.h"

namespace quorvane {

// Text of a command that is routed but whose body this host does not have yet.
inline constexpr std::string_view kAbsentBodySuffix = " is not available in this host yet";

// The table of the host commands. Returns nullopt when `command` is not one of them
// (exact, case-sensitive bytes); otherwise the call's answer: the checks of host state and
// arguments in parameter order, then the body. Never throws. Main thread (or the bridge's only
// thread), one call at a time. `repeated_keys` are the keys the payload's text gave twice (paths
// from the payload); a record argument that holds one is refused with its duplicate-field error.
std::optional<Answer> invoke_handler(StateRegistry& state, AppHandle& app, std::string_view command,
                                     const Payload& payload,
                                     std::span<const RepeatedKey> repeated_keys = {});

}  // namespace quorvane
