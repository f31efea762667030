// The Linux application: the builder and handle the run step drives, over GTK and WebKitGTK.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/linux/app_loop.h"
#include "platform/linux/autostart.h"
#include "platform/linux/host_name.h"
#include "platform/linux/loopback_listener.h"
#include "platform/linux/notifier.h"
#include "platform/linux/paths.h"
#include "platform/linux/plugin_host.h"
#include "platform/linux/program_end.h"
#include "platform/linux/secret_credential_store.h"
#include "platform/linux/single_instance.h"
#include "platform/linux/tray.h"
#include "platform/linux/tray_icon_files.h"
#include "platform/linux/url_opener.h"
#include "platform/linux/web_window.h"

namespace quorvane::platform::linux_backend {

// The application on GTK 3 and WebKitGTK: builder and application handle in one. Main thread.
class LinuxApp final : public AppBuilder, public App {
 public:
  // `args` are all process arguments, the executable path first. With `automation` the main
  // view accepts a WebDriver session.
  LinuxApp(std::vector<std::string> args, bool automation);
  ~LinuxApp() override;

  // AppBuilder
  void register_single_instance(SecondInstanceHook on_second_instance) override;
  void register_autostart(std::vector<std::string> args) override;
  void on_window_event(WindowEventHook hook) override { window_hook_ = std::move(hook); }
  void register_loopback_listener() override;
  void register_url_opener(bool link_clicks) override;
  void register_notifications() override { notifications_registered_ = true; }
  void set_setup(SetupHook setup) override { setup_ = std::move(setup); }
  void set_command_handler(CommandHandler handler) override { commands_ = std::move(handler); }
  int run(const AppProfile& profile, AssetSource assets) override;

  // App
  StateRegistry& state() override { return state_; }
  MainWindow* window(std::string_view label) override;
  const std::vector<std::string>& args() const override { return args_; }
  Paths& paths() override { return *paths_; }
  const HostName& host_name() override { return host_name_; }
  AppLoop& loop() override { return page_first_loop_; }
  Autostart* autostart() override { return autostart_.get(); }
  PluginHost* plugins() override { return plugins_.get(); }
  Notifier* notifier() override { return notifier_.get(); }
  Tray* tray() override { return tray_.get(); }
  CredentialStoreFactory credential_store_factory() override { return SecretCredentialStore::open; }
  void emit(std::string_view event, const nlohmann::json& payload) override;

  // A script for the top frame of every page, at document start. Before run() only.
  void add_init_script(std::string source) { init_scripts_.push_back(std::move(source)); }

  // The program's icon, PNG images at several sizes, for the window and the tray. Before run()
  // only; without them the window has the desktop's default icon.
  void set_icons(std::vector<std::string> pngs) { icons_ = std::move(pngs); }

 private:
  // The loop as the host's parts see it: a normal end goes through the page first (ProgramEnd).
  class PageFirstLoop final : public AppLoop {
   public:
    explicit PageFirstLoop(LinuxApp& app) : app_(app) {}
    void post(std::function<void()> task) override { app_.loop_.post(std::move(task)); }
    void quit(int status) override;

   private:
    LinuxApp& app_;
  };

  // A close that goes ahead, or a quit: through the page's question and save. Main thread.
  void end_normally();

  GlibLoop loop_;
  PageFirstLoop page_first_loop_{*this};
  StateRegistry state_;
  std::vector<std::string> args_;
  bool automation_;
  std::vector<std::string> icons_;
  std::unique_ptr<XdgPaths> paths_;
  SystemHostName host_name_;

  SecondInstanceHook on_second_instance_;
  std::unique_ptr<SocketSingleInstance> single_instance_;
  bool single_instance_registered_ = false;
  std::vector<std::string> autostart_args_;
  bool autostart_registered_ = false;
  std::unique_ptr<XdgAutostart> autostart_;
  WindowEventHook window_hook_;
  std::unique_ptr<SoupLoopbackListener> listener_;
  std::unique_ptr<GioUrlOpener> opener_;
  bool notifications_registered_ = false;
  std::unique_ptr<LibnotifyNotifier> notifier_;
  std::unique_ptr<AppIndicatorTray> tray_;
  SetupHook setup_;
  CommandHandler commands_;
  std::unique_ptr<LinuxPluginHost> plugins_;
  std::vector<std::string> init_scripts_;
  bool link_clicks_ = false;
  std::unique_ptr<GtkWebWindow> window_;
  // Made with the window; destroyed before it.
  std::unique_ptr<ProgramEnd> end_;
};

// The running executable's full path (empty when it cannot be read).
std::string executable_path();

// The link-click rule: a primary click (no Alt or Meta, not handled by the page) on a link with
// target "_blank", or with Ctrl or Shift held, for http, https, mailto and tel addresses, goes to
// the opener instead of navigating.

}  // namespace quorvane::platform::linux_backend
