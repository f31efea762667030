#include "platform/linux/paths.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>

namespace quorvane::platform::linux_backend {

std::filesystem::path xdg_dir(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  std::filesystem::path base = (home != nullptr && home[0] == '/') ? home : g_get_home_dir();
  return base / fallback;
}

std::filesystem::path XdgPaths::app_data_dir() {
  std::filesystem::path dir = xdg_dir("XDG_DATA_HOME", ".local/share") / identifier_;
  // The tasks and notes are the user's alone. Failure is left to whoever opens a file here.
  g_mkdir_with_parents(dir.c_str(), 0700);
  return dir;
}

}  // namespace quorvane::platform::linux_backend
