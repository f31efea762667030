// The application on GTK and WebKitGTK: start-up order, the window and the page's calls.
#include "platform/linux/linux_app.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace quorvane::platform::linux_backend {

std::string executable_path() {
  std::array<char, 4096> buffer{};
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

LinuxApp::LinuxApp(std::vector<std::string> args, bool automation)
    : args_(std::move(args)), automation_(automation) {}

LinuxApp::~LinuxApp() { end_.reset(); }

void LinuxApp::PageFirstLoop::quit(int status) {
  if (status != 0) {
    app_.loop_.quit(status);
    return;
  }
  // Posted, so a command that asks to exit still gets its reply out first.
  app_.loop_.post([&app = app_] { app.end_normally(); });
}

void LinuxApp::end_normally() {
  if (!end_) {
    loop_.quit(0);
    return;
  }
  end_->request();
}

void LinuxApp::register_single_instance(SecondInstanceHook on_second_instance) {
  on_second_instance_ = std::move(on_second_instance);
  single_instance_registered_ = true;
}

void LinuxApp::register_autostart(std::vector<std::string> args) {
  autostart_args_ = std::move(args);
  autostart_registered_ = true;
}

void LinuxApp::register_loopback_listener() {
  listener_ = std::make_unique<SoupLoopbackListener>();
}

void LinuxApp::register_url_opener(bool link_clicks) {
  opener_ = std::make_unique<GioUrlOpener>();
  link_clicks_ = link_clicks;
}

MainWindow* LinuxApp::window(std::string_view label) {
  if (window_ && window_->label() == label && window_->web_view() != nullptr) return window_.get();
  return nullptr;
}

void LinuxApp::emit(std::string_view event, const nlohmann::json& payload) {
  if (!g_main_context_is_owner(g_main_context_default())) {
    loop_.post([this, name = std::string(event), payload] { emit(name, payload); });
    return;
  }
  if (window_) window_->emit(event, payload);
}

int LinuxApp::run(const AppProfile& profile, AssetSource assets) {
  paths_ = std::make_unique<XdgPaths>(profile.identifier);

  if (single_instance_registered_) {
    // Decided before the display is opened, so a second launch hands over even without one.
    std::filesystem::path runtime_dir = xdg_dir("XDG_RUNTIME_DIR", ".cache");
    single_instance_ = std::make_unique<SocketSingleInstance>(
        runtime_dir / profile.identifier, ::flock, paths_->folder() / "instance");
    std::error_code ignored;
    Launch self{args_, std::filesystem::current_path(ignored).string()};
    auto role = single_instance_->claim(self, [this](Launch launch) {
      if (on_second_instance_) on_second_instance_(*this, std::move(launch));
    });
    if (role == SingleInstance::Role::kHandedOver) return 0;
  }

  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "error while running application: cannot open the display\n");
    return 101;
  }

  if (autostart_registered_) {
    autostart_ =
        std::make_unique<XdgAutostart>(profile.product_name, executable_path(), autostart_args_,
                                       xdg_dir("XDG_CONFIG_HOME", ".config"));
  }
  TrayIconFiles tray_icon = write_tray_icon_files(
      icons_, assets, xdg_dir("XDG_RUNTIME_DIR", ".cache") / profile.identifier);
  if (notifications_registered_) {
    // The image the tray's theme holds; the themed name when no file of it could be written.
    notifier_ = std::make_unique<LibnotifyNotifier>(
        profile.product_name, profile.identifier,
        tray_icon.largest_image.empty() ? tray_icon.icon_name : tray_icon.largest_image.string());
  }
  tray_ = std::make_unique<AppIndicatorTray>(std::move(tray_icon.icon_name),
                                             std::move(tray_icon.theme_dir));
  plugins_ = std::make_unique<LinuxPluginHost>(
      listener_.get(), opener_.get(),
      [this](std::string_view event, const nlohmann::json& payload) { emit(event, payload); });
  plugins_->set_page_event_handler([this](std::string_view event) {
    if (end_) end_->on_page_event(event);
  });

  // The loop is ready: the configured window, hidden, with its page loading. Nothing the page
  // sends is handled before the setup step below has returned, since both share this thread.
  WebWindowOptions options;
  options.profile = profile.window;
  // Made private before WebKit writes below it; a folder that cannot be made ends the start-up
  // in the setup step.
  // Without a private folder the page keeps nothing on disk: the setup step then ends the start.
  if (Result<std::filesystem::path> data_dir = paths_->app_data_dir()) {
    options.website_data_dir = data_dir.value() / "webview";
  }
  options.assets = std::move(assets);
  options.automation = automation_;
  options.icons = icons_;
  options.application_name = profile.product_name;
  options.application_version = profile.version;
  options.link_clicks = link_clicks_;
  options.content_security_policy = profile.content_security_policy;
  window_ = GtkWebWindow::create(std::move(options));
  for (std::string& script : init_scripts_) window_->add_init_script(std::move(script));
  init_scripts_.clear();
  window_->set_call_handler(
      [this](const CallOrigin& origin, std::string_view command, const Payload& payload) -> Answer {
        if (!commands_) {
          return fail(ErrorCode::not_found, "Command " + std::string(command) + " not found");
        }
        return commands_(*this, origin, command, payload);
      });
  window_->set_event_handler([this](WindowEvent& event) {
    if (window_hook_ && window_) window_hook_(*this, *window_, event);
    // A close that goes ahead ends the program, once the page has asked (while edits wait) and
    // saved what it holds.
    if (event.kind == WindowEvent::Kind::kCloseRequested && !event.prevent_close) {
      event.prevent_close = true;
      end_normally();
    }
  });
  end_ = std::make_unique<ProgramEnd>(ProgramEnd::Hooks{
      .hide = [this] { window_->hide(); },
      .raise =
          [this] {
            window_->show();
            window_->unminimize();
            window_->set_focus();
          },
      .emit = [this](std::string_view event) { window_->emit(event, nullptr); },
      .listened = [this](std::string_view event) { return plugins_->listened(event); },
      .quit = [this] { loop_.quit(0); },
  });
  // The last window gone ends the program normally.
  window_->set_destroyed_handler([this] { loop_.quit(0); });
  window_->load(profile.window.url);

  if (setup_) {
    if (Status set_up = setup_(*this); !set_up) {
      std::fprintf(stderr, "Failed to setup app: %s\n", set_up.error().c_str());
      return 101;
    }
  }
  return loop_.run();
}

}  // namespace quorvane::platform::linux_backend
