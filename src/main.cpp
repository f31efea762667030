// Process entry.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/embedded_assets.h"
#include "lib/run.h"
#include "platform/linux/linux_app.h"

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
  platform::linux_backend::LinuxApp app(std::move(args), automation);
  std::vector<std::string> icons;
  for (const EmbeddedAsset& icon : icon_assets()) {
    if (!icon.path.ends_with(".png")) continue;
    if (Result<ServedAsset> png = serve_asset(icon_assets(), icon.path))
      icons.push_back(png.value().bytes);
  }
  app.set_icons(std::move(icons));
  return run(app, embedded_assets());
}

}  // namespace quorvane

int main(int argc, char** argv) {
  const int status = quorvane::host_main(argc, argv);
  // Ends without running static destructors: background threads may still hold host state.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
