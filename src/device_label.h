#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The computer's host name as UTF-8 (invalid bytes become U+FFFD), or nullopt when the system
// gives none. Never blocks.
std::optional<std::string> read_host_name();

// `text` (valid UTF-8) without leading and trailing Unicode White_Space, or nullopt when
// nothing is left.
std::optional<std::string> non_empty_trimmed(std::string_view text);

// The answer of the command `device_label` for a host name as the system gave it (any bytes):
// repaired to UTF-8 and trimmed, or nullopt.
std::optional<std::string> device_label(const std::optional<std::string>& raw_host_name);

// The same for this computer's name.
std::optional<std::string> device_label();

}  // namespace quorvane
