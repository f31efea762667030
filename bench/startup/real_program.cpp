// The real program (run step, setup, platform, embedded page) with one addition: a script that
// reports when the page's own scripts have run, after which it prints its figures and ends.
#include <algorithm>
#include <chrono>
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

// With --trace: every host call from the page, its start and length since main() began, on
// stderr; at the end the page's navigation, paint and mark timings on the same clock. For
// profiling where start-up time goes, not for figures.
bool tracing = false;
const auto main_start = std::chrono::steady_clock::now();
const auto main_start_wall = std::chrono::system_clock::now();
double since_main() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - main_start)
      .count();
}

constexpr const char* kTraceScript =
    "window.__QUORVANE_TRACE__ = function () {"
    "  var out = {origin: performance.timeOrigin, now: performance.now(), entries: []};"
    "  var nav = performance.getEntriesByType('navigation')[0];"
    "  if (nav) ['responseEnd', 'domInteractive', 'domContentLoadedEventStart',"
    "    'domContentLoadedEventEnd', 'loadEventEnd'].forEach(function (k) {"
    "      out.entries.push(['navigation', k, nav[k], 0, 0]);"
    "    });"
    "  performance.getEntries().forEach(function (e) {"
    "    out.entries.push([e.entryType, e.name.slice(-60), e.startTime, e.duration,"
    "      e.responseEnd || 0]);"
    "  });"
    "  return out;"
    "};";

constexpr const char* kReadyScript =
    "document.addEventListener('DOMContentLoaded', function () {"
    "  var trace = window.__QUORVANE_TRACE__ ? window.__QUORVANE_TRACE__() : {};"
    "  window.__QUORVANE_HOST__.invoke("
    "    JSON.stringify({cmd: '__startup_bench_ready', args: {trace: trace}}));"
    "});";

// Waits for an interactive Today: the database opened, migrated and seeded, the shell rendered
// with it and the Today pane showing its day (no longer a loading line, nor a broken screen), then
// one frame painted.
constexpr const char* kInteractiveScript =
    "(function () {"
    "  function ready() {"
    "    return document.querySelector("
    "      '#app-ready[data-database=\"ready\"] .today-pane > :not(.shell-block, .loading-view, "
    ".screen-error)')"
    "      !== null;"
    "  }"
    "  function report() {"
    "    performance.mark('quorvane:today-seen');"
    "    requestAnimationFrame(function () {"
    "      var trace = window.__QUORVANE_TRACE__ ? window.__QUORVANE_TRACE__() : {};"
    "      window.__QUORVANE_HOST__.invoke("
    "        JSON.stringify({cmd: '__startup_bench_ready', args: {trace: trace}}));"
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

// The page's timings on the host's clock: the page's origin is wall time.
void trace_page(const Payload& payload) {
  const auto* args = std::get_if<nlohmann::json>(&payload);
  if (args == nullptr || !args->contains("trace") || !args->at("trace").contains("origin")) return;
  const nlohmann::json& trace = args->at("trace");
  const double wall_start =
      std::chrono::duration<double, std::milli>(main_start_wall.time_since_epoch()).count();
  const double origin = trace.at("origin").get<double>() - wall_start;
  std::fprintf(stderr, "%9.1f         page time origin; ready at %.1f\n", origin,
               origin + trace.at("now").get<double>());
  for (const auto& e : trace.at("entries")) {
    std::fprintf(stderr, "%9.1f %7.1f page %s %s (response end %.1f)\n",
                 origin + e[2].get<double>(), e[3].get<double>(), e[0].get<std::string>().c_str(),
                 e[1].get<std::string>().c_str(),
                 e[4].get<double>() > 0 ? origin + e[4].get<double>() : 0.0);
  }
}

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
  void set_setup(platform::SetupHook s) override {
    app_.set_setup([s](platform::App& app) {
      const double begun = since_main();
      Status status = s(app);
      if (tracing) std::fprintf(stderr, "%9.1f %7.1f setup\n", begun, since_main() - begun);
      return status;
    });
  }
  void set_command_handler(platform::CommandHandler handler) override {
    app_.set_command_handler([handler](platform::App& app, const CallOrigin& origin,
                                       std::string_view command, const Payload& payload) {
      if (command == "__startup_bench_ready") {
        if (tracing) {
          std::fprintf(stderr, "%9.1f         ready reported\n", since_main());
          trace_page(payload);
        }
        std::fputs(ready_line(peak_memory()).c_str(), stdout);
        std::fflush(stdout);
        std::_Exit(0);
      }
      if (!tracing) return handler(app, origin, command, payload);
      const double begun = since_main();
      Answer answer = handler(app, origin, command, payload);
      std::string what(command);
      if (const auto* args = std::get_if<nlohmann::json>(&payload)) {
        if (args->contains("sql")) what += " " + args->at("sql").get<std::string>().substr(0, 70);
        if (args->contains("statements")) {
          what += " x" + std::to_string(args->at("statements").size());
        }
      }
      std::fprintf(stderr, "%9.1f %7.1f %s\n", begun, since_main() - begun, what.c_str());
      return answer;
    });
  }
  int run(const platform::AppProfile& profile, platform::AssetSource assets) override {
    if (tracing) app_.add_init_script(kTraceScript);
    app_.add_init_script(ready_script_);
    return app_.run(profile, std::move(assets));
  }

 private:
  platform::linux_backend::LinuxApp& app_;
  const char* ready_script_;
};

}  // namespace

// With --interactive the figures are taken at an interactive Today, else at the first script.
// --trace (see above) profiles one start: run it on fresh XDG folders, as the driver does.
int main(int argc, char** argv) {
  const std::vector<std::string> flags(argv + 1, argv + argc);
  const auto given = [&flags](const char* flag) {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
  };
  const bool interactive = given("--interactive");
  tracing = given("--trace");
  platform::linux_backend::LinuxApp app(std::vector<std::string>(argv, argv + argc), false);
  Watching watching(app, interactive ? kInteractiveScript : kReadyScript);
  std::_Exit(run(watching, embedded_assets()));
}
