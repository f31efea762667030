// quorvane-bridge --data-dir DIR [--reminder-tick-ms N]
// Opens the database in DIR like the program's setup does, then answers one JSON request per
// line on stdin, {"id":N,"cmd":"...","args":{...}}, with {"id":N,"ok":value} or
// {"id":N,"err":"text","code":"kind"} on stdout (the web view's reply with the id in front); host
// events come as {"event":"...","payload":...}. The reminder scheduler runs as in the program (a
// turn every N ms, 100 by default); its toasts go to a stand-in notifier that reports each as the
// event "bridge://notification". The request "bridge:notification_action" {"id": toast id,
// "actionId": "..."} acts on a shown toast as the user would; "bridge:max_page_count" {"pages": n}
// limits the database's size, as a full disk would. Ends with 0 at the end of input.
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/app_flags.h"
#include "base/call_text.h"
#include "base/json_text.h"
#include "base/report_failure.h"
#include "base/state_registry.h"
#include "db/database.h"
#include "db/sqlite/connection.h"  // the test limits the page size through SQLite itself
#include "lib/ipc_router.h"
#include "platform/app_loop.h"
#include "platform/linux/host_name.h"
#include "platform/linux/paths.h"
#include "platform/linux/secret_credential_store.h"
#include "reminders/commands.h"
#include "reminders/scheduler.h"
#include "reminders/toast_actions.h"
#include "secure_storage/secure_storage.h"

namespace {

using nlohmann::json;

// Stands in for the program's plugins: listeners get increasing ids; nothing else exists here.
class BridgePlugins : public quorvane::PluginHost {
 public:
  std::optional<quorvane::Answer> call_plugin(std::string_view command_key, const json&) override {
    if (command_key == "plugin:event|listen") {
      return quorvane::resolve(std::to_string(++last_listener_id_));
    }
    if (command_key == "plugin:event|unlisten") return quorvane::resolve_null();
    return std::nullopt;
  }

 private:
  long long last_listener_id_ = 0;
};

void write_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void emit_event(std::string_view event, const json& payload) {
  std::string out = "{\"event\":";
  quorvane::append_json_string(out, event);
  out += ",\"payload\":" + payload.dump(-1, ' ', false, json::error_handler_t::replace) + "}";
  write_line(out);
}

// The bridge's main thread: stdin lines and posted tasks run here one at a time, in order.
class BridgeLoop final : public quorvane::platform::AppLoop {
 public:
  void post(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }
  // The bridge has no window to close: an exit request is reported as an event.
  void quit(int status) override {
    post([status] { emit_event("bridge://exit", json{{"status", status}}); });
  }
  // Runs tasks until `stop()` has run.
  void run() {
    while (!stopped_) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  void stop() { stopped_ = true; }  // main thread only

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;  // guarded by mutex_
  bool stopped_ = false;
};

// Stands in for the desktop's notification server: every shown toast is reported as an event
// and kept, so that a test can act on it.
class BridgeNotifier final : public quorvane::platform::Notifier {
 public:
  quorvane::Status set_action_listener(ActionListener listener) override {
    listener_ = std::move(listener);
    return quorvane::done();
  }
  quorvane::Status show(const quorvane::platform::Notification& notification) override {
    json buttons = json::array();
    for (const auto& button : notification.buttons) {
      buttons.push_back({{"actionId", button.action_id}, {"label", button.label}});
    }
    emit_event("bridge://notification", {{"id", notification.id},
                                         {"title", notification.title},
                                         {"text", notification.text},
                                         {"actionGroup", notification.action_group},
                                         {"buttons", buttons},
                                         {"extras", notification.extras}});
    shown_[notification.id] = notification.extras;
    return quorvane::done();
  }
  bool allowed() override { return true; }
  quorvane::Status open_settings() override { return quorvane::done(); }

  // The user's action on the shown toast `id`; false when no such toast was shown.
  bool act(std::int32_t id, const std::string& action_id) {
    const auto it = shown_.find(id);
    if (it == shown_.end() || !listener_) return false;
    listener_({action_id, it->second});
    return true;
  }

 private:
  ActionListener listener_;
  std::map<std::int32_t, json> shown_;
};

// Tray and start at login without a desktop: the switch works on them, nothing shows.
class BridgeTray final : public quorvane::platform::Tray {
 public:
  bool has_icon(std::string_view id) const override { return icons_.count(std::string(id)) > 0; }
  quorvane::Status create_icon(std::string_view id,
                               const std::vector<quorvane::platform::TrayMenuItem>&,
                               const std::string&, MenuHandler) override {
    icons_[std::string(id)] = true;
    return quorvane::done();
  }
  quorvane::Status update_icon(std::string_view,
                               const std::vector<quorvane::platform::TrayMenuItem>&,
                               const std::string&) override {
    return quorvane::done();
  }
  void remove_icon(std::string_view id) override { icons_.erase(std::string(id)); }

 private:
  std::map<std::string, bool> icons_;
};

class BridgeAutostart final : public quorvane::platform::Autostart {
 public:
  quorvane::Status enable() override {
    enabled_ = true;
    return quorvane::done();
  }
  quorvane::Status disable() override {
    enabled_ = false;
    return quorvane::done();
  }
  bool is_enabled() const override { return enabled_; }

 private:
  bool enabled_ = false;
};

struct Bridge {
  quorvane::StateRegistry state;
  quorvane::AppHandle app;
  BridgeNotifier* notifier = nullptr;
};

// The id of a request that did not parse, read from its leading {"id":N so the caller still
// learns which call failed. Only a JSON integer counts, ended where a JSON value may end: a
// leading zero, a fraction or an exponent gives null, and the answer stays JSON.
std::string salvage_id(std::string_view line) {
  constexpr std::string_view kPrefix = "{\"id\":";
  if (line.substr(0, kPrefix.size()) != kPrefix) return "null";
  const std::string_view rest = line.substr(kPrefix.size());
  std::size_t end = rest.starts_with('-') ? 1 : 0;
  const std::size_t first_digit = end;
  while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
  const std::size_t digits = end - first_digit;
  if (digits == 0 || (digits > 1 && rest[first_digit] == '0')) return "null";
  if (end < rest.size() &&
      std::string_view(" \t\r\n,}").find(rest[end]) == std::string_view::npos) {
    return "null";
  }
  return std::string(rest.substr(0, end));
}

// The web view's reply with the request's id in front, so both hosts answer alike.
std::string reply(const std::string& id, const quorvane::Answer& answer) {
  std::string out = "{\"id\":" + id + ",";
  quorvane::append_reply_members(out, answer);
  out += '}';
  return out;
}

std::string handle_line(Bridge& bridge, const std::string& line) {
  if (quorvane::json_nesting_depth(line, quorvane::kMaxRequestNesting) >
      quorvane::kMaxRequestNesting) {
    return reply(salvage_id(line),
                 quorvane::fail(quorvane::ErrorCode::argument, quorvane::nesting_refusal()));
  }
  if (std::optional<quorvane::BatchCall> batch = quorvane::read_batch_call(line)) {
    const quorvane::CallOrigin origin{"main", true};
    return reply(batch->id, quorvane::route_call(bridge.state, bridge.app, origin, "write_atomic",
                                                 quorvane::Payload(std::move(batch->batch))));
  }
  std::optional<quorvane::ParsedCall> parsed = quorvane::parse_call_text(line);
  if (!parsed || !parsed->value.is_object()) {
    return reply(salvage_id(line), quorvane::fail(quorvane::ErrorCode::argument,
                                                  "invalid request: not a JSON object"));
  }
  json& request = parsed->value;
  const auto id_it = request.find("id");
  const std::string id = id_it == request.end() ? "null" : id_it->dump();
  if (std::optional<std::string> twice = quorvane::repeated_call_key(*parsed)) {
    return reply(id, quorvane::fail(quorvane::ErrorCode::argument,
                                    "invalid request: " + quorvane::duplicate_field(*twice)));
  }
  const auto cmd_it = request.find("cmd");
  if (cmd_it == request.end() || !cmd_it->is_string()) {
    return reply(id, quorvane::fail(quorvane::ErrorCode::argument,
                                    "invalid request: `cmd` must be a string"));
  }
  const auto args_it = request.find("args");
  json args = args_it == request.end() ? json::object() : std::move(*args_it);
  if (*cmd_it == "bridge:notification_action") {
    const bool acted =
        args.is_object() && args.value("id", json()).is_number_integer() &&
        args.value("actionId", json()).is_string() &&
        bridge.notifier->act(args["id"].get<std::int32_t>(), args["actionId"].get<std::string>());
    return reply(id, acted
                         ? quorvane::resolve_null()
                         : quorvane::fail(quorvane::ErrorCode::not_found, "no such notification"));
  }
  if (*cmd_it == "bridge:max_page_count") {
    // A full disk for a test: the page's own statements may not set the limit.
    const json pages = args.is_object() ? args.value("pages", json()) : json();
    if (!pages.is_number_unsigned()) {
      return reply(id, quorvane::fail(quorvane::ErrorCode::argument,
                                      "invalid request: `pages` must be a whole number"));
    }
    const std::string sql = "PRAGMA max_page_count = " + std::to_string(pages.get<std::uint64_t>());
    return reply(id,
                 bridge.state.get<quorvane::DbState>()->with_connection(
                     [&](sqlite3* db) -> quorvane::Answer {
                       if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
                         return quorvane::fail(sqlite3_errmsg(db));
                       }
                       return quorvane::resolve_null();
                     }));
  }
  quorvane::CallOrigin origin{"main", true};
  origin.repeated_keys = quorvane::repeated_argument_keys(*parsed);
  return reply(
      id, quorvane::route_call(bridge.state, bridge.app, origin, cmd_it->get<std::string>(), args));
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> data_dir;
  std::chrono::milliseconds tick{100};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--data-dir" && i + 1 < argc) data_dir = argv[++i];
    if (arg == "--reminder-tick-ms" && i + 1 < argc) {
      tick = std::chrono::milliseconds(std::strtol(argv[++i], nullptr, 10));
    }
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
  Bridge bridge;
  bridge.state.manage(std::move(opened.value()));
  // The same credential store as the program's: the desktop's Secret Service.
  bridge.state.manage(std::make_unique<quorvane::SecureStorage>(
      quorvane::platform::linux_backend::SecretCredentialStore::open));
  BridgePlugins plugins;
  BridgeLoop loop;
  BridgeNotifier notifier;
  BridgeTray tray;
  BridgeAutostart autostart;
  bridge.notifier = &notifier;

  // The reminders as the program's setup starts them, on the stand-ins above.
  bridge.state.manage(std::make_unique<quorvane::RemindersState>());
  bridge.state.manage(std::make_unique<quorvane::AppFlags>());
  quorvane::RemindersState& reminders = *bridge.state.get<quorvane::RemindersState>();
  // The stand-in's registration cannot fail.
  static_cast<void>(
      notifier.set_action_listener([](const quorvane::platform::NotificationAction& action) {
        quorvane::on_notification_action(
            action, [] {}, emit_event);
      }));
  quorvane::ReminderFacilities facilities;
  facilities.tray = &tray;
  facilities.autostart = &autostart;
  facilities.notifier = &notifier;
  facilities.exit_app = [&loop] { loop.quit(0); };
  const quorvane::platform::linux_backend::SystemHostName host_name;
  bridge.app.plugins = &plugins;
  bridge.app.host_name = &host_name;
  bridge.app.reminders = &facilities;
  if (quorvane::Status started = quorvane::start_reminder_scheduler(
          quorvane::ReminderScheduler{reminders, notifier, loop, quorvane::wall_clock_ms, {}},
          tick);
      !started) {
    std::cerr << started.error() << '\n';
    return 101;
  }

  std::ios::sync_with_stdio(false);
  // Requests are read on a thread of their own and answered on the main thread, in order, between
  // the scheduler's hand-offs.
  std::thread([&loop, &bridge] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      loop.post([&bridge, line] {
        std::string out;
        try {
          out = handle_line(bridge, line);
        } catch (...) {
          quorvane::report_failure("a request line could not be read");
          out = reply(salvage_id(line), quorvane::fail(quorvane::ErrorCode::argument,
                                                       "invalid request: it could not be read"));
        }
        write_line(out);
      });
    }
    loop.post([&loop] { loop.stop(); });
  }).detach();
  loop.run();
  // Ends without static destructors: the scheduler thread still holds the stand-ins above.
  std::fflush(stdout);
  std::_Exit(0);
}
