// The XDG data folder: where it is and how it is made.
#include "platform/linux/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "fakes/temp_dir.h"

namespace quorvane::platform::linux_backend {
namespace {

using quorvane::testing::TempDir;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // A null `value` removes the variable, which is not the same as setting it to "". The old value
  // is copied before the change, because setenv may invalidate the pointer getenv returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Not copied: the name must outlive this object, as the string literals used here do.
  const char* name_;
  // Empty when the variable was not set, so the destructor can tell that from a variable set to
  // "".
  std::optional<std::string> old_;
};

// Permission bits only, without the file type. If stat fails, the zeroed struct gives 0, so a
// comparison with 0700 fails as well.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(Paths, AppDataFolderIsTheIdentifierUnderXdgDataHomeAndPrivate) {
  TempDir dir;
  ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
  XdgPaths paths("com.quorvane.desktop");
  // The call creates the folder as well as naming it, so it has to come before the mode check.
  EXPECT_EQ(paths.app_data_dir().value(), dir.path() / "com.quorvane.desktop");
  EXPECT_EQ(mode_of(dir.path() / "com.quorvane.desktop"), 0700u);
}

TEST(Paths, AnExistingFolderOpenToOthersIsClosedAndOneOfAnotherUserRefused) {
  TempDir dir;
  ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
  const auto folder = dir.path() / "com.quorvane.desktop";
  std::filesystem::create_directory(folder);
  // Set explicitly because the mode create_directory gives depends on the umask. The call below
  // must narrow 0755 to 0700.
  chmod(folder.c_str(), 0755);
  XdgPaths paths("com.quorvane.desktop");
  ASSERT_TRUE(paths.app_data_dir());
  EXPECT_EQ(mode_of(folder), 0700u);

  // The part above runs for any user; only giving the folder away needs root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  const auto refused = paths.app_data_dir();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the folder " + folder.string() + " belongs to another user");
  // The direct check must give the same message, so both callers report the problem alike.
  EXPECT_EQ(verify_private_folder(folder).error(), refused.error());
}

TEST(Paths, WithoutAnAbsoluteXdgDataHomeTheFolderIsUnderLocalShare) {
  // Unset, relative and empty must all lead to the same default. The cast gives the list a single
  // element type, which a bare nullptr beside string literals would prevent.
  for (const char* value : {static_cast<const char*>(nullptr), "relative/dir", ""}) {
    TempDir home;
    ScopedEnv home_env("HOME", home.path().c_str());
    ScopedEnv data("XDG_DATA_HOME", value);
    XdgPaths paths("com.quorvane.desktop");
    // The temporary home starts empty, so .local and share have to be created on the way.
    EXPECT_EQ(paths.app_data_dir().value(), home.path() / ".local/share/com.quorvane.desktop");
    EXPECT_EQ(mode_of(home.path() / ".local/share/com.quorvane.desktop"), 0700u);
  }
}

// Two ways to fail with a regular file in the way: in the first case it sits where the folder
// should be, in the second where its parent should be.
TEST(Paths, AFolderThatCannotBeMadeIsReportedWithItsName) {
  TempDir dir;
  std::filesystem::path file = dir.path() / "file";
  FILE* handle = fopen(file.c_str(), "w");
  fclose(handle);
  struct Case {
    std::filesystem::path data_home;
    const char* identifier;
    std::string error;
  };
  const Case cases[] = {
      {dir.path(), "file",
       "the application data folder " + file.string() + " exists but is not a folder"},
      {file, "com.quorvane.desktop",
       "unable to create the application data folder " + file.string() +
           "/com.quorvane.desktop: Not a directory"},
  };
  for (const auto& c : cases) {
    ScopedEnv data("XDG_DATA_HOME", c.data_home.c_str());
    XdgPaths paths(c.identifier);
    const Result<std::filesystem::path> made = paths.app_data_dir();
    ASSERT_FALSE(made.ok()) << c.error;
    EXPECT_EQ(made.error(), c.error);
    // folder() still names the intended path after the failure.
    EXPECT_EQ(paths.folder(), c.data_home / c.identifier);
  }
  // Looking below a regular file counts as not found, so this answers false instead of throwing.
  EXPECT_FALSE(std::filesystem::exists(file / "com.quorvane.desktop"));
}

}  // namespace
}  // namespace quorvane::platform::linux_backend
