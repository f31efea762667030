// What one call from a page carries besides its name; shared by the platform's web bridge and
// the host's router so neither needs the other.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <variant>
#include <vector>

namespace quorvane {

struct CallOrigin {
  std::string window_label;  // "main"
  bool local = false;        // the page is of the program's own origin (quorvane://localhost)
};
using RawBytes = std::vector<unsigned char>;
using Payload = std::variant<nlohmann::json, RawBytes>;

}  // namespace quorvane
