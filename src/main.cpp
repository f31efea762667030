// Process entry.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/embedded_assets.h"
#include "lib/run.h"
#include "platform/linux/linux_app.h"

// End-to-end tests drive the program through WebDriver when it is started with this flag; a
// build configured with QUORVANE_AUTOMATION=0 ignores it.
#ifndef QUORVANE_AUTOMATION
#define QUORVANE_AUTOMATION 1
#endif

namespace quorvane {

int host_main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const bool automation =
      QUORVANE_AUTOMATION && std::find(args.begin(), args.end(), "--automation") != args.end();
  platform::linux_backend::LinuxApp app(std::move(args), automation);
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
