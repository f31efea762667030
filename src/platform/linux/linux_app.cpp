// The application on GTK and WebKitGTK: start-up order, the window and the page's calls.
#include "platform/linux/linux_app.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace quorvane::platform::linux_backend {

const char* const kLinkClickScript = R"JS((function () {
  var protocols = ['http:', 'https:', 'mailto:', 'tel:'];
  // On the window in the bubbling phase: runs after the page's own handlers.
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    var start = event.target;
    if (!start || typeof start.closest !== 'function') start = start && start.parentElement;
    var link = start && start.closest ? start.closest('a[href]') : null;
    if (!link || typeof link.href !== 'string') return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try { url = new URL(link.href, document.baseURI); } catch (e) { return; }
    if (protocols.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvane;
    if (!handler) return;
    var args = { url: url.href };
    // A user's own click on a link the page lists as user-written (comments): the host then
    // lets any web address through, not only the sign-in page.
    if (event.isTrusted && link.closest('[data-user-links]')) args.via = 'user-link-click';
    handler.postMessage(JSON.stringify({ cmd: 'plugin:opener|open_url', args: args }))
      .catch(function () {});
  });
})();)JS";

std::string executable_path() {
  std::array<char, 4096> buffer{};
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

LinuxApp::LinuxApp(std::vector<std::string> args, bool automation)
    : args_(std::move(args)), automation_(automation) {}

LinuxApp::~LinuxApp() = default;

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
  if (link_clicks) add_init_script(kLinkClickScript);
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
    single_instance_ = std::make_unique<SocketSingleInstance>(runtime_dir / profile.identifier);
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
  if (notifications_registered_) {
    notifier_ = std::make_unique<LibnotifyNotifier>(profile.product_name, profile.identifier);
  }
  TrayIconFiles tray_icon = write_tray_icon_files(
      icons_, assets, xdg_dir("XDG_RUNTIME_DIR", ".cache") / profile.identifier);
  tray_ = std::make_unique<AppIndicatorTray>(std::move(tray_icon.icon_name),
                                             std::move(tray_icon.theme_dir));
  plugins_ = std::make_unique<LinuxPluginHost>(
      listener_.get(), opener_.get(),
      [this](std::string_view event, const nlohmann::json& payload) { emit(event, payload); });

  // The loop is ready: the configured window, hidden, with its page loading. Nothing the page
  // sends is handled before the setup step below has returned, since both share this thread.
  WebWindowOptions options;
  options.profile = profile.window;
  // Made private before WebKit writes below it; a folder that cannot be made ends the start-up
  // in the setup step.
  (void)paths_->app_data_dir();
  options.website_data_dir = paths_->folder() / "webview";
  options.assets = std::move(assets);
  options.automation = automation_;
  options.icons = icons_;
  options.application_name = profile.product_name;
  options.application_version = profile.version;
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
