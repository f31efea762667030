// The real program (run step, setup, platform, embedded page) with one addition: a script that
// reports when the page's own scripts have run, after which it prints its figures and ends.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/embedded_assets.h"
#include "lib/run.h"
#include "platform/linux/linux_app.h"
#include "process_tree.h"

namespace {

using namespace quorvane;

constexpr const char* kReadyScript =
    "document.addEventListener('DOMContentLoaded', function () {"
    "  window.__QUORVANE_HOST__.invoke("
    "    JSON.stringify({cmd: '__startup_bench_ready', args: {}}));"
    "});";

// Waits for an interactive Today: the database opened, migrated and seeded and the shell
// rendered with it, then one frame painted.
constexpr const char* kInteractiveScript =
    "(function () {"
    "  function ready() {"
    "    return document.querySelector('#app-ready[data-database=\"ready\"]') !== null;"
    "  }"
    "  function report() {"
    "    requestAnimationFrame(function () {"
    "      window.__QUORVANE_HOST__.invoke("
    "        JSON.stringify({cmd: '__startup_bench_ready', args: {}}));"
    "    });"
    "  }"
    "  document.addEventListener('DOMContentLoaded', function () {"
    "    if (ready()) return report();"
    "    var seen = new MutationObserver(function () {"
    "      if (ready()) { seen.disconnect(); report(); }"
    "    });"
    "    seen.observe(document.documentElement, {subtree: true, childList: true, attributes: "
    "true});"
    "  });"
    "})();";

// Forwards every registration to the real application and watches the page's calls.
class Watching final : public platform::AppBuilder {
 public:
  Watching(platform::linux_backend::LinuxApp& app, const char* ready_script)
      : app_(app), ready_script_(ready_script) {}
  void register_single_instance(platform::SecondInstanceHook h) override {
    app_.register_single_instance(std::move(h));
  }
  void register_autostart(std::vector<std::string> a) override {
    app_.register_autostart(std::move(a));
  }
  void on_window_event(platform::WindowEventHook h) override { app_.on_window_event(std::move(h)); }
  void register_loopback_listener() override { app_.register_loopback_listener(); }
  void register_url_opener(bool l) override { app_.register_url_opener(l); }
  void register_notifications() override { app_.register_notifications(); }
  void set_setup(platform::SetupHook s) override { app_.set_setup(std::move(s)); }
  void set_command_handler(platform::CommandHandler handler) override {
    app_.set_command_handler([handler](platform::App& app, const CallOrigin& origin,
                                       std::string_view command, const Payload& payload) {
      if (command == "__startup_bench_ready") {
        std::fputs(ready_line(peak_memory()).c_str(), stdout);
        std::fflush(stdout);
        std::_Exit(0);
      }
      return handler(app, origin, command, payload);
    });
  }
  int run(const platform::AppProfile& profile, platform::AssetSource assets) override {
    app_.add_init_script(ready_script_);
    return app_.run(profile, std::move(assets));
  }

 private:
  platform::linux_backend::LinuxApp& app_;
  const char* ready_script_;
};

}  // namespace

// With --interactive the figures are taken at an interactive Today, else at the first script.
int main(int argc, char** argv) {
  const bool interactive = argc > 1 && std::string(argv[1]) == "--interactive";
  platform::linux_backend::LinuxApp app(std::vector<std::string>(argv, argv + argc), false);
  Watching watching(app, interactive ? kInteractiveScript : kReadyScript);
  std::_Exit(run(watching, embedded_assets()));
}
