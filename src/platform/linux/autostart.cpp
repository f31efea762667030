// The XDG autostart desktop entry behind Autostart.
#include "platform/linux/autostart.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/linux/gobject.h"

namespace quorvane::platform::linux_backend {

namespace {
constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;
}  // namespace

std::string quote_exec_argument(const std::string& argument) {
  // Always quoted: a path with a blank must never split into two arguments.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

XdgAutostart::XdgAutostart(std::string product_name, std::filesystem::path executable,
                           std::vector<std::string> args, const std::filesystem::path& config_dir)
    : product_name_(std::move(product_name)),
      executable_(std::move(executable)),
      args_(std::move(args)),
      entry_path_(config_dir / "autostart" / (product_name_ + ".desktop")) {}

Status XdgAutostart::enable() {
  std::string exec = quote_exec_argument(executable_.string());
  for (const std::string& arg : args_) exec += " " + quote_exec_argument(arg);

  GKeyFilePtr file(g_key_file_new());
  g_key_file_set_string(file.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE,
                        G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
  g_key_file_set_string(file.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_NAME, product_name_.c_str());
  // set_string adds the string-level escapes (a backslash becomes two) on top of the quoting.
  g_key_file_set_string(file.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, exec.c_str());
  // A login after the program was removed runs nothing rather than failing to start it.
  g_key_file_set_string(file.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, executable_.c_str());
  g_key_file_set_boolean(file.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
  // Overwrites a copy the user switched off in the session settings.
  g_key_file_set_boolean(file.get(), kGroup, "X-GNOME-Autostart-enabled", TRUE);

  std::filesystem::path dir = entry_path_.parent_path();
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
    return fail("cannot create " + dir.string() + ": " + std::strerror(errno));
  }
  gsize length = 0;
  GCharPtr text(g_key_file_to_data(file.get(), &length, nullptr));
  GError* raw_error = nullptr;
  // Written to a temporary file and renamed, so a crash leaves the old entry or the new one.
  if (!g_file_set_contents(entry_path_.c_str(), text.get(), static_cast<gssize>(length),
                           &raw_error)) {
    GErrorPtr error(raw_error);
    return fail(error->message);
  }
  return done();
}

Status XdgAutostart::disable() {
  if (g_unlink(entry_path_.c_str()) == 0 || errno == ENOENT) return done();
  return fail("cannot remove " + entry_path_.string() + ": " + std::strerror(errno));
}

bool XdgAutostart::is_enabled() const {
  return g_file_test(entry_path_.c_str(), G_FILE_TEST_IS_REGULAR);
}

}  // namespace quorvane::platform::linux_backend
