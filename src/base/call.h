// What one call from a page carries besides its name; shared by the platform's web bridge and
// the host's router so neither needs the other.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <variant>
#include <vector>

namespace quorvane {

// A key that one object of a call's text gives twice: the path of that object from the
// call's root (member names and array indexes as text) and the key.
struct RepeatedKey {
  std::vector<std::string> path;
  std::string key;
  bool operator==(const RepeatedKey&) const = default;
};

struct CallOrigin {
  std::string window_label;  // "main"
  bool local = false;        // the page is of the program's own origin (quorvane://localhost)
  // Sent by the link-click script from its own script world, which no page script can reach.
  bool link_click = false;
  // Keys given twice inside the call's arguments, paths from the arguments object.
  std::vector<RepeatedKey> repeated_keys{};
};
using RawBytes = std::vector<unsigned char>;

// One statement with its placeholder values, the unit of every statement command.
struct CallStatement {
  std::string sql;
  nlohmann::json params = nlohmann::json::array();  // always a JSON array
};

// The statements of a write_atomic call read straight from its text, with no JSON value built
// for a batch that can hold hundreds of thousands of them.
struct StatementBatch {
  std::vector<CallStatement> statements;
};

using Payload = std::variant<nlohmann::json, RawBytes, StatementBatch>;

}  // namespace quorvane
