// Process entry.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/embedded_assets.h"
#include "lib/run.h"
#include "platform/linux/linux_app.h"
#include "reminders/scheduler.h"

// End-to-end tests drive the program through WebDriver when it is started with this flag; only
// the test build (quorvane-e2e) honours it, the program a user runs ignores it.
#ifndef QUORVANE_AUTOMATION
#define QUORVANE_AUTOMATION 0
#endif

namespace quorvane {

int host_main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const bool automation =
      QUORVANE_AUTOMATION && std::find(args.begin(), args.end(), "--automation") != args.end();
  ReminderTiming reminders;
  if (automation) {
    // End-to-end tests shorten the scheduler's pause instead of waiting 30 s for a toast.
    constexpr std::string_view kTickFlag = "--reminder-tick-ms=";
    // And move its clock ahead by the milliseconds the named file holds (none: not at all), to
    // see a reminder snoozed to tomorrow come without waiting a day.
    constexpr std::string_view kClockFlag = "--reminder-clock-offset-file=";
    for (const std::string& arg : args) {
      if (arg.rfind(kTickFlag, 0) == 0) {
        const long ms = std::strtol(arg.c_str() + kTickFlag.size(), nullptr, 10);
        if (ms > 0) reminders.tick = std::chrono::milliseconds(ms);
      }
      if (arg.rfind(kClockFlag, 0) == 0) {
        reminders.clock = [file = arg.substr(kClockFlag.size())] {
          std::ifstream in(file);
          long long offset = 0;
          if (!(in >> offset)) offset = 0;
          return wall_clock_ms() + offset;
        };
      }
    }
  }
  platform::linux_backend::LinuxApp app(std::move(args), automation);
  std::vector<std::string> icons;
  for (const EmbeddedAsset& icon : icon_assets()) {
    if (!icon.path.ends_with(".png")) continue;
    if (Result<ServedAsset> png = serve_asset(icon_assets(), icon.path))
      icons.push_back(png.value().bytes);
  }
  app.set_icons(std::move(icons));
  return run(app, embedded_assets(), std::move(reminders));
}

}  // namespace quorvane

int main(int argc, char** argv) {
  const int status = quorvane::host_main(argc, argv);
  // Ends without running static destructors: background threads may still hold host state.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
