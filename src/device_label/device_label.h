// The command `device_label`: the computer's name, read through the platform, made into a
// label the page can show and store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/host_name.h"

namespace quorvane {

// `text` (valid UTF-8) without leading and trailing Unicode White_Space, or nullopt when
// nothing is left.
std::optional<std::string> non_empty_trimmed(std::string_view text);

// The answer of the command `device_label` for a host name as the system gave it (any bytes):
// repaired to UTF-8 and trimmed, or nullopt.
std::optional<std::string> device_label(const std::optional<std::string>& raw_host_name);

// The same for the name `host` reports.
std::optional<std::string> device_label(const platform::HostName& host);

}  // namespace quorvane
