// The XDG data folder and its creation.
#include "platform/linux/paths.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace quorvane::platform::linux_backend {

std::filesystem::path xdg_dir(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  std::filesystem::path base = (home != nullptr && home[0] == '/') ? home : g_get_home_dir();
  return base / fallback;
}

Status verify_private_folder(const std::filesystem::path& dir) {
  struct stat info {};
  if (stat(dir.c_str(), &info) != 0) {
    return fail("the folder " + dir.string() + " cannot be read: " + std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode)) return fail("the folder " + dir.string() + " is not a folder");
  if (info.st_uid != geteuid()) {
    return fail("the folder " + dir.string() + " belongs to another user");
  }
  if ((info.st_mode & 077) != 0) {
    return fail("the folder " + dir.string() + " is open to other users");
  }
  return done();
}

Status make_private_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) {
    // The tasks and notes are the user's alone.
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
      return fail("unable to create the application data folder " + dir.string() + ": " +
                  std::strerror(errno));
    }
  } else if (!std::filesystem::is_directory(dir, ec)) {
    return fail("the application data folder " + dir.string() + " exists but is not a folder");
  }
  // A folder made by an older version, or by hand, may be open to others; ours is closed, one
  // of another user is never used (they could read or swap what is written there).
  struct stat info {};
  if (stat(dir.c_str(), &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 077) != 0) {
    chmod(dir.c_str(), 0700);
  }
  return verify_private_folder(dir);
}

std::filesystem::path XdgPaths::folder() const {
  return xdg_dir("XDG_DATA_HOME", ".local/share") / identifier_;
}

Result<std::filesystem::path> XdgPaths::app_data_dir() {
  std::filesystem::path dir = folder();
  if (Status made = make_private_folder(dir); !made) return made.failure();
  return dir;
}

}  // namespace quorvane::platform::linux_backend
