// The plugin commands on Linux: event ids, the sign-in listener and the opener.
#include "platform/linux/plugin_host.h"

#include <utility>
#include <vector>

namespace quorvane::platform::linux_backend {

namespace {

using nlohmann::json;

// The texts follow the command table's argument errors.
Failure missing_key(std::string_view command, std::string_view key) {
  // The command name appears twice and the key twice: a listen call without its event yields
  // "invalid args `event` for command `listen`: command listen missing required key event".
  return fail(ErrorCode::argument, "invalid args `" + std::string(key) + "` for command `" +
                                       std::string(command) + "`: command " + std::string(command) +
                                       " missing required key " + std::string(key));
}

// `found` gives only its JSON type, not its value: the string "x" as the port of cancel reads
// "invalid type: string, expected u16", and 70000 reads "invalid type: number, expected u16".
Failure wrong_type(std::string_view command, std::string_view key, std::string_view expected,
                   const json& found) {
  return fail(ErrorCode::argument,
              "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                  "`: invalid type: " + found.type_name() + ", expected " + std::string(expected));
}

// Null when `args` is not an object or lacks the key. A key holding JSON null is found, so callers
// that check the type report it as a wrong type, not as missing. The pointer leads into `args` and
// is good only as long as that lives.
const json* member(const json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// The range is tested on the full 64-bit number, before callers narrow it: 65535 passes, while
// 65536 is refused instead of wrapping to 0. Negative numbers and fractions are not unsigned and
// fail too; 0 passes.
bool is_port(const json& value) {
  return value.is_number_unsigned() && value.get<std::uint64_t>() <= 65535;
}

}  // namespace

// No answer (nullopt) means the command is not handled here. The null tests on the listener and
// the opener belong to the dispatch: the methods behind them use the pointers without looking
// again.
std::optional<Answer> LinuxPluginHost::call_plugin(std::string_view command_key, const json& args) {
  if (command_key == "plugin:event|listen") return listen(args);
  if (command_key == "plugin:event|unlisten") return unlisten(args);
  if (command_key == "plugin:event|emit") return page_emit(args);
  if (listener_ != nullptr && command_key == "plugin:oauth|start") return oauth_start(args);
  if (listener_ != nullptr && command_key == "plugin:oauth|cancel") return oauth_cancel(args);
  if (opener_ != nullptr && command_key == "plugin:opener|open_url") return open_url(args);
  return std::nullopt;
}

Answer LinuxPluginHost::listen(const json& args) {
  const json* event = member(args, "event");
  if (event == nullptr) return missing_key("listen", "event");
  if (!event->is_string()) return wrong_type("listen", "event", "a string", *event);
  // Names are only ever added, since listened() tells whether the page has listened at all.
  // Listening twice to one event keeps one name but gives two ids, say 1 and then 2.
  listened_.insert(event->get<std::string>());
  // The page keeps its handlers; the host hands out the ids it unsubscribes with.
  const std::uint32_t id = next_event_id_++;
  return resolve(json(id).dump());
}

Answer LinuxPluginHost::unlisten(const json& args) {
  const json* event = member(args, "event");
  if (event == nullptr) return missing_key("unlisten", "event");
  const json* id = member(args, "eventId");
  if (id == nullptr) return missing_key("unlisten", "eventId");
  if (!id->is_number_unsigned()) {
    return wrong_type("unlisten", "eventId", "u32", *id);
  }
  // Nothing is undone in the host: the name stays in `listened_`.
  return resolve_null();
}

Answer LinuxPluginHost::page_emit(const json& args) {
  const json* event = member(args, "event");
  if (event == nullptr) return missing_key("emit", "event");
  if (!event->is_string()) return wrong_type("emit", "event", "a string", *event);
  // The handler gets the name alone; a payload in `args` is not read. With no handler set the
  // event is dropped and the page still gets its null answer.
  if (on_page_event_) on_page_event_(event->get<std::string>());
  return resolve_null();
}

Answer LinuxPluginHost::oauth_start(const json& args) {
  const json* config = member(args, "config");
  if (config == nullptr) return missing_key("start", "config");
  const json* ports = member(*config, "ports");
  if (ports == nullptr || !ports->is_array()) {
    return wrong_type("start", "config", "struct OauthConfig", *config);
  }
  std::vector<std::uint16_t> list;
  // One bad entry refuses the whole list, before the listener is started.
  for (const json& port : *ports) {
    if (!is_port(port)) return wrong_type("start", "config", "u16", port);
    list.push_back(static_cast<std::uint16_t>(port.get<std::uint64_t>()));
  }
  // Optional: a page that does not send the waiting request's state gets every answer as before.
  std::string state;
  if (const json* given = member(*config, "state"); given != nullptr) {
    if (!given->is_string()) return wrong_type("start", "config", "a string state", *given);
    state = given->get<std::string>();
  }
  // The callback holds its own copy of `emit_`, not `this`, so it does not depend on the host
  // still being there when an address arrives.
  auto started =
      listener_->start(list, std::move(state), [emit = emit_](const std::string& address) {
        if (emit) emit(kOAuthUrlEvent, address);
      });
  if (!started) return started.failure();
  return resolve(json(started.value()).dump());
}

Answer LinuxPluginHost::oauth_cancel(const json& args) {
  const json* port = member(args, "port");
  if (port == nullptr) return missing_key("cancel", "port");
  if (!is_port(*port)) return wrong_type("cancel", "port", "u16", *port);
  listener_->cancel(static_cast<std::uint16_t>(port->get<std::uint64_t>()));
  return resolve_null();
}

Answer LinuxPluginHost::open_url(const json& args) {
  const json* url = member(args, "url");
  if (url == nullptr) return missing_key("open_url", "url");
  if (!url->is_string()) return wrong_type("open_url", "url", "a string", *url);
  if (Status opened = opener_->open_url(url->get<std::string>()); !opened) {
    return opened.failure();
  }
  return resolve_null();
}

}  // namespace quorvane::platform::linux_backend
