// The application handle and builder the host is written against; the backends implement them.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/answer.h"
#include "base/call.h"
#include "base/embedded_assets.h"
#include "base/plugin_host.h"
#include "base/result.h"
#include "base/state_registry.h"
#include "platform/app_loop.h"
#include "platform/autostart.h"
#include "platform/credential_store.h"
#include "platform/host_name.h"
#include "platform/main_window.h"
#include "platform/notifier.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "platform/tray.h"

namespace quorvane::platform {

// The one configured window and the identity the platform needs to set it up.
struct WindowProfile {
  std::string label;  // "main"
  std::string url;    // an application file, e.g. "index.html"
  std::string title;
  double width = 0;
  double height = 0;
  bool visible = false;
};

struct AppProfile {
  std::string product_name;
  std::string identifier;
  std::string version;
  WindowProfile window;
  // Sent with every page of the app origin as its Content-Security-Policy; empty: none.
  std::string content_security_policy;
};

// Answers a request path of the application's own pages.
using AssetSource = std::function<Result<ServedAsset>(std::string_view path)>;

// The application handle that the setup step, the window handlers and the command bodies get.
// Main thread, except where a member says otherwise.
class App {
 public:
  virtual ~App() = default;
  virtual StateRegistry& state() = 0;
  // The window with this label, or nullptr.
  virtual MainWindow* window(std::string_view label) = 0;
  // Every process argument, the executable path first.
  virtual const std::vector<std::string>& args() const = 0;
  virtual Paths& paths() = 0;
  virtual const HostName& host_name() = 0;
  virtual AppLoop& loop() = 0;  // thread-safe
  // The start-at-login entry; nullptr until registered.
  virtual Autostart* autostart() = 0;
  // The plugin commands the page may call (event, oauth, opener).
  virtual PluginHost* plugins() = 0;
  // The notification facility; nullptr until registered.
  virtual Notifier* notifier() = 0;
  // The notification-area icons.
  virtual Tray* tray() = 0;
  // Connects to the desktop's credential store (called at most once per process, on any thread).
  virtual CredentialStoreFactory credential_store_factory() = 0;
  // Emits an event to every page. Thread-safe.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
};

// A second launch of the program, handed to the running instance.
using SecondInstanceHook = std::function<void(App&, Launch)>;
using WindowEventHook = std::function<void(App&, MainWindow&, WindowEvent&)>;
// A failure's text ends the start-up.
using SetupHook = std::function<Status(App&)>;
using CommandHandler =
    std::function<Answer(App&, const CallOrigin&, std::string_view command, const Payload&)>;

// Assembles the application on the platform, then runs it. Main thread; the run step calls the
// registrations once each, in its own order, then run().
class AppBuilder {
 public:
  virtual ~AppBuilder() = default;
  virtual void register_single_instance(SecondInstanceHook on_second_instance) = 0;
  // The start-at-login entry starts the program with `args`. Registering switches nothing.
  virtual void register_autostart(std::vector<std::string> args) = 0;
  // Receives the events of every window.
  virtual void on_window_event(WindowEventHook hook) = 0;
  virtual void register_loopback_listener() = 0;
  // With `link_clicks`, every page gets the start-up script that sends new-window link clicks
  // to the opener.
  virtual void register_url_opener(bool link_clicks) = 0;
  virtual void register_notifications() = 0;
  virtual void set_setup(SetupHook setup) = 0;
  virtual void set_command_handler(CommandHandler handler) = 0;
  // Runs the event loop on the calling (main) thread. When the loop is ready the configured
  // window is created, hidden, with its web view loading `profile.window.url` from `assets`; then
  // the setup hook runs before any page call is handled. Returns the exit status: 0 when the
  // loop ends normally (also for a launch handed to a running instance), 101 when the start-up
  // fails ("Failed to setup app: <text>" on stderr; no window is shown).
  virtual int run(const AppProfile& profile, AssetSource assets) = 0;
};

}  // namespace quorvane::platform
