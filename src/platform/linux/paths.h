// The data folder under the XDG base directories, made private to the user.
#pragma once

#include <filesystem>
#include <string>

#include "platform/paths.h"

namespace quorvane::platform::linux_backend {

// $XDG_DATA_HOME/<identifier> (~/.local/share when the variable is unset or not absolute),
// created with mode 0700 (missing parents too); refused when it belongs to another user.
class XdgPaths final : public Paths {
 public:
  explicit XdgPaths(std::string identifier) : identifier_(std::move(identifier)) {}
  Result<std::filesystem::path> app_data_dir() override;
  // The folder app_data_dir() makes, without making it.
  std::filesystem::path folder() const;

 private:
  std::string identifier_;
};

// Makes `dir` and its missing parents with mode 0700 unless it is a folder already; an existing
// folder of this user is closed to others (0700). Fails for a folder of another user.
Status make_private_folder(const std::filesystem::path& dir);
// Done when `dir` is a folder of this user that no other user may enter, else why not.
Status verify_private_folder(const std::filesystem::path& dir);

// The directory named by `variable` when it holds an absolute path, else $HOME/`fallback`.
// Read at every call (GLib's own lookups are cached for the process).
std::filesystem::path xdg_dir(const char* variable, const char* fallback);

}  // namespace quorvane::platform::linux_backend
