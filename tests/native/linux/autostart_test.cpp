// The XDG autostart entry on a real file system.
#include "platform/linux/autostart.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fakes/temp_dir.h"
#include "platform/linux/gobject.h"

namespace quorvane::platform::linux_backend {
namespace {

using quorvane::testing::TempDir;
using ::testing::ElementsAre;

struct Entry {
  std::string type, name, exec;
  bool enabled = false;
  std::string try_exec{};
};

// Reads back the keys the tests check, through GLib's key file parser rather than by comparing
// text, so key order and spacing don't matter.
Entry read_entry(const std::filesystem::path& path) {
  GKeyFilePtr file(g_key_file_new());
  // A file that fails to load marks the test failed but doesn't stop it: the fields then come back
  // empty and enabled comes back false.
  EXPECT_TRUE(g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr));
  auto text = [&](const char* key) {
    // This call already undoes the key file's own backslash escapes, so exec_arguments has just
    // the shell quoting and the doubled percent signs left to undo. A missing key becomes an empty
    // string.
    GCharPtr value(g_key_file_get_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, key, nullptr));
    return std::string(value ? value.get() : "");
  };
  // GLib answers FALSE for a missing key as well, so true here proves that the key is present and
  // set to true.
  return {text("Type"), text("Name"), text("Exec"),
          g_key_file_get_boolean(file.get(), G_KEY_FILE_DESKTOP_GROUP, "X-GNOME-Autostart-enabled",
                                 nullptr) != FALSE,
          text("TryExec")};
}

// Splits an Exec line the way a session starts it: shell-like quoting, then "%%" as "%".
std::vector<std::string> exec_arguments(const std::string& exec) {
  // Stays null when the line can't be parsed. The loop and g_strfreev both accept that, and the
  // caller gets an empty list.
  gchar** argv = nullptr;
  EXPECT_TRUE(g_shell_parse_argv(exec.c_str(), nullptr, &argv, nullptr)) << exec;
  std::vector<std::string> args;
  for (gchar** arg = argv; arg != nullptr && *arg != nullptr; ++arg) {
    std::string value = *arg;
    // Searching on from at + 1 steps over the percent sign just kept, so each pair is collapsed
    // once: "%%%%" becomes "%%", not "%".
    for (std::size_t at = value.find("%%"); at != std::string::npos;
         at = value.find("%%", at + 1)) {
      value.erase(at, 1);
    }
    args.push_back(value);
  }
  g_strfreev(argv);
  return args;
}

TEST(Autostart, TheEntryStartsTheExecutableWithExactlyTheHiddenArgument) {
  const char* paths[] = {
      "/usr/bin/quorvane",
      "/opt/Quorvane App/bin/quorvane",    // a blank must not split the path
      "/home/u/100% \"odd\" $HOME `x`/q",  // every character the Exec quoting escapes
      "/home/u/back\\slash/quorvane",
  };
  for (const char* path : paths) {
    // A fresh folder for each path, so no entry left by the previous path can satisfy the checks.
    TempDir config;
    XdgAutostart autostart("Quorvane", path, {"--hidden"}, config.path());
    ASSERT_TRUE(autostart.enable().ok());
    EXPECT_EQ(autostart.entry_path(), config.path() / "autostart" / "Quorvane.desktop");

    Entry entry = read_entry(autostart.entry_path());
    EXPECT_EQ(entry.type, "Application");
    EXPECT_EQ(entry.name, "Quorvane");
    EXPECT_TRUE(entry.enabled);
    EXPECT_EQ(entry.exec.front(), '"') << "the path is always quoted";
    // ElementsAre also fixes the number of arguments: "/opt/Quorvane App/bin/quorvane" has to come
    // back as one argument followed by --hidden, not as three.
    EXPECT_THAT(exec_arguments(entry.exec), ElementsAre(path, "--hidden"));
    // A session skips the entry once the program it names is gone.
    EXPECT_EQ(entry.try_exec, path);
  }
}

TEST(Autostart, DisablingRemovesTheEntryAndAMissingEntryIsNoError) {
  TempDir config;
  XdgAutostart autostart("Quorvane", "/usr/bin/quorvane", {"--hidden"}, config.path());
  EXPECT_TRUE(autostart.disable().ok());  // never enabled
  ASSERT_TRUE(autostart.enable().ok());
  EXPECT_TRUE(autostart.is_enabled());
  EXPECT_TRUE(autostart.disable().ok());
  EXPECT_FALSE(autostart.is_enabled());
  EXPECT_FALSE(std::filesystem::exists(autostart.entry_path()));
  EXPECT_TRUE(autostart.disable().ok());
}

TEST(Autostart, EnablingOverwritesAnEntryTheUserSwitchedOff) {
  TempDir config;
  XdgAutostart autostart("Quorvane", "/usr/bin/quorvane", {"--hidden"}, config.path());
  // An ofstream doesn't create missing folders, and enable() hasn't run yet to make this one.
  std::filesystem::create_directories(autostart.entry_path().parent_path());
  // The stream is a temporary, closed at the end of the statement, so the old entry is complete on
  // disk before enable() runs.
  std::ofstream(autostart.entry_path())
      << "[Desktop Entry]\nType=Application\nName=Quorvane\nExec=/old/path\n"
         "X-GNOME-Autostart-enabled=false\n";
  ASSERT_TRUE(autostart.enable().ok());
  Entry entry = read_entry(autostart.entry_path());
  EXPECT_TRUE(entry.enabled);
  // The old Exec path must be gone too: enabling rewrites the command and doesn't just flip the
  // flag.
  EXPECT_THAT(exec_arguments(entry.exec), ElementsAre("/usr/bin/quorvane", "--hidden"));
}

TEST(Autostart, AConfigFolderThatCannotBeCreatedIsReported) {
  TempDir config;
  // A regular file stands where the config folder should be, so creating "autostart" below it
  // fails even for root, which missing permissions wouldn't ensure.
  std::ofstream(config.path() / "file") << "x";
  XdgAutostart autostart("Quorvane", "/usr/bin/quorvane", {"--hidden"}, config.path() / "file");
  const Status enabled = autostart.enable();
  ASSERT_FALSE(enabled.ok());
  EXPECT_THAT(enabled.error(), ::testing::HasSubstr("autostart"));
}

}  // namespace
}  // namespace quorvane::platform::linux_backend
