// Autostart as an XDG autostart desktop entry.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/autostart.h"

namespace quorvane::platform::linux_backend {

// An XDG autostart entry, <config dir>/autostart/<product name>.desktop, whose Exec line starts
// the executable with the given arguments.
class XdgAutostart final : public Autostart {
 public:
  // `config_dir` is $XDG_CONFIG_HOME (or ~/.config); `executable` the program's full path.
  XdgAutostart(std::string product_name, std::filesystem::path executable,
               std::vector<std::string> args, const std::filesystem::path& config_dir);

  Status enable() override;
  Status disable() override;
  bool is_enabled() const override;

  const std::filesystem::path& entry_path() const { return entry_path_; }

 private:
  std::string product_name_;
  std::filesystem::path executable_;
  std::vector<std::string> args_;
  std::filesystem::path entry_path_;
};

// One argument of an Exec line: quoted when it holds anything but plain characters, with the
// Desktop Entry escapes inside the quotes and every "%" doubled.
std::string quote_exec_argument(const std::string& argument);

}  // namespace quorvane::platform::linux_backend
