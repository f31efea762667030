// quorvane-bridge --data-dir DIR
// Opens the database in DIR like the program's setup does, then answers one JSON request per
// line on stdin, {"id":N,"cmd":"...","args":{...}}, with {"id":N,"ok":value} or
// {"id":N,"err":"text"} on stdout. Ends with 0 at the end of input.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_text.h"
#include "base/state_registry.h"
#include "db/database.h"
#include "lib/ipc_router.h"
#include "platform/linux/host_name.h"
#include "platform/linux/paths.h"

namespace {

using nlohmann::json;

// Stands in for the program's plugins: listeners get increasing ids; nothing else exists here.
class BridgePlugins : public quorvane::PluginHost {
 public:
  std::optional<quorvane::Answer> call_plugin(std::string_view command_key, const json&) override {
    if (command_key == "plugin:event|listen") {
      return quorvane::Answer::resolve(std::to_string(++last_listener_id_));
    }
    if (command_key == "plugin:event|unlisten") return quorvane::Answer::resolve("null");
    return std::nullopt;
  }

 private:
  long long last_listener_id_ = 0;
};

// The id of a request that did not parse, read from its leading {"id":N so the caller still
// learns which call failed.
std::string salvage_id(std::string_view line) {
  constexpr std::string_view kPrefix = "{\"id\":";
  if (line.substr(0, kPrefix.size()) != kPrefix) return "null";
  std::size_t end = kPrefix.size();
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  return end == kPrefix.size() ? "null"
                               : std::string(line.substr(kPrefix.size(), end - kPrefix.size()));
}

std::string reply(const std::string& id, const quorvane::Answer& answer) {
  std::string out = "{\"id\":" + id;
  if (answer.ok) {
    out += ",\"ok\":";
    out += answer.body;
  } else {
    out += ",\"err\":";
    quorvane::append_json_string(out, answer.body);
  }
  out += '}';
  return out;
}

std::string handle_line(quorvane::StateRegistry& state, quorvane::AppHandle& app,
                        const std::string& line) {
  if (quorvane::json_nesting_depth(line, quorvane::kMaxRequestNesting) >
      quorvane::kMaxRequestNesting) {
    return reply(salvage_id(line), quorvane::Answer::reject(quorvane::nesting_refusal()));
  }
  json request = json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object()) {
    return reply(salvage_id(line), quorvane::Answer::reject("invalid request: not a JSON object"));
  }
  const auto id_it = request.find("id");
  const std::string id = id_it == request.end() ? "null" : id_it->dump();
  const auto cmd_it = request.find("cmd");
  if (cmd_it == request.end() || !cmd_it->is_string()) {
    return reply(id, quorvane::Answer::reject("invalid request: `cmd` must be a string"));
  }
  const auto args_it = request.find("args");
  const quorvane::Payload payload = args_it == request.end() ? json::object() : *args_it;
  const quorvane::CallOrigin origin{"main", true};
  return reply(id, quorvane::route_call(state, app, origin, cmd_it->get<std::string>(), payload));
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> data_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--data-dir" && i + 1 < argc) data_dir = argv[++i];
  }
  if (!data_dir) {
    std::cerr << "usage: quorvane-bridge --data-dir DIR\n";
    return 2;
  }

  // Made as the program's paths make it, then opened like its setup does.
  if (quorvane::Status made = quorvane::platform::linux_backend::make_private_folder(*data_dir);
      !made) {
    std::cerr << made.error() << '\n';
    return 101;
  }
  auto opened = quorvane::open_database(*data_dir);
  if (!opened) {
    std::cerr << opened.error() << '\n';
    return 101;
  }
  quorvane::StateRegistry state;
  state.manage(std::move(opened.value()));
  BridgePlugins plugins;
  const quorvane::platform::linux_backend::SystemHostName host_name;
  quorvane::AppHandle app{&plugins, &host_name};

  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    std::string out;
    try {
      out = handle_line(state, app, line);
    } catch (...) {
      out = reply(salvage_id(line),
                  quorvane::Answer::reject("invalid request: it could not be read"));
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  return 0;
}
