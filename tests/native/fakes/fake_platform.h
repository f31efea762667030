// A fake of the platform layer that records what the host asks of it, for the app suites.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_reminders.h"
#include "platform/app.h"
#include "platform/notifier.h"
#include "platform/tray.h"

namespace quorvane::testing {

class FakeWindow final : public platform::MainWindow {
 public:
  FakeWindow(std::string label, CallLog& log) : label_(std::move(label)), log_(log) {}
  const std::string& label() const override { return label_; }
  void show() override {
    log("show");
    visible_ = true;
  }
  void unminimize() override { log("unminimize"); }
  void set_focus() override { log("set_focus"); }
  void hide() override {
    log("hide");
    visible_ = false;
  }
  bool is_visible() const override { return visible_; }
  void set_context_menu_labels(platform::ContextMenuLabels labels) override {
    log("set_context_menu_labels");
    menu_labels = std::move(labels);
  }
  platform::ContextMenuLabels menu_labels;

 private:
  void log(const char* what) { log_.push_back("window." + std::string(what)); }
  std::string label_;
  CallLog& log_;
  bool visible_ = false;
};

class FakePaths final : public platform::Paths {
 public:
  std::filesystem::path dir;
  // Made like the real one, so the database finds its folder.
  Result<std::filesystem::path> app_data_dir() override {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail("unable to create the application data folder " + dir.string());
    return dir;
  }
};

class FakeHostName final : public platform::HostName {
 public:
  std::optional<std::string> name = "fake-desk";
  std::optional<std::string> host_name() const override { return name; }
};

class FakeLoop final : public platform::AppLoop {
 public:
  std::vector<std::function<void()>> posted;
  std::optional<int> quit_status;
  void post(std::function<void()> task) override { posted.push_back(std::move(task)); }
  void quit(int status) override { quit_status = status; }
};

// The platform's builder and application handle. run() plays the framework: it creates the
// configured window hidden, calls the setup hook and reports a failure as the real one does.
class FakeApp final : public platform::AppBuilder, public platform::App {
 public:
  explicit FakeApp(std::vector<std::string> args = {"quorvane"}) : args_(std::move(args)) {}

  CallLog log;
  FakePaths fake_paths;
  FakeHostName fake_host_name;
  FakeLoop fake_loop;
  std::string stderr_text;
  // What run() received and registered.
  std::optional<platform::AppProfile> profile;
  platform::AssetSource assets;
  platform::SecondInstanceHook second_instance_hook;
  platform::WindowEventHook window_hook;
  platform::SetupHook setup_hook;
  platform::CommandHandler command_handler;
  std::vector<std::string> autostart_args;

  // AppBuilder
  void register_single_instance(platform::SecondInstanceHook hook) override;
  void register_autostart(std::vector<std::string> args) override;
  void on_window_event(platform::WindowEventHook hook) override;
  void register_loopback_listener() override { log.push_back("register.loopback_listener"); }
  void register_url_opener(bool link_clicks) override;
  void register_notifications() override { log.push_back("register.notifications"); }
  void set_setup(platform::SetupHook setup) override;
  void set_command_handler(platform::CommandHandler handler) override;
  int run(const platform::AppProfile& app_profile, platform::AssetSource asset_source) override;

  // App
  StateRegistry& state() override { return state_; }
  platform::MainWindow* window(std::string_view label) override;
  const std::vector<std::string>& args() const override { return args_; }
  platform::Paths& paths() override { return fake_paths; }
  const platform::HostName& host_name() override { return fake_host_name; }
  platform::AppLoop& loop() override { return fake_loop; }
  platform::Autostart* autostart() override { return nullptr; }
  PluginHost* plugins() override { return nullptr; }
  platform::Notifier* notifier() override { return notifier_; }
  platform::Tray* tray() override { return tray_; }
  // A notifier that shows everything unless a test gives its own; no tray unless given.
  FakeNotifier fake_notifier;
  void set_notifier(platform::Notifier* notifier) { notifier_ = notifier; }
  void set_tray(platform::Tray* tray) { tray_ = tray; }
  // No credential store unless a test gives its factory.
  platform::CredentialStoreFactory credential_stores;
  platform::CredentialStoreFactory credential_store_factory() override { return credential_stores; }
  void emit(std::string_view event, const nlohmann::json& payload) override;

  // Creates the window "main" as the framework does before setup (run() does it too).
  FakeWindow& create_main_window();
  FakeWindow* main_window() { return window_.get(); }
  // Delivers a window event through the registered hook.
  platform::WindowEvent send_window_event(platform::WindowEvent event);

 private:
  StateRegistry state_;
  std::vector<std::string> args_;
  std::unique_ptr<FakeWindow> window_;
  platform::Notifier* notifier_ = &fake_notifier;
  platform::Tray* tray_ = nullptr;
};

}  // namespace quorvane::testing
