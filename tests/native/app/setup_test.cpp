// The setup step against the fake platform: the hidden argument, the database, a failed start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/app_flags.h"
#include "db/db_state.h"
#include "fakes/fake_credential_store.h"
#include "fakes/fake_platform.h"
#include "fakes/temp_dir.h"
#include "lib/run.h"
#include "lib/setup.h"
#include "secure_storage/secure_storage.h"

namespace quorvane {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::FakeApp;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::TempDir;

// Runs the setup step on a fake app whose data folder lies in a temporary folder. The
// parameterised test covers which arguments keep the window hidden; the others cover the database,
// the credential store's unlock event, a missing window and a start that fails. Most call
// setup_app directly, while the failing start goes through run(), where the exit status and the
// error text can be seen. The data folder has to be set before either call, since the database is
// opened there.
struct ArgumentCase {
  const char* name;  // the case's test name
  std::vector<std::string> args;
  bool hidden;
};

// Failure messages show the arguments, not the case's bytes.
void PrintTo(const ArgumentCase& c, std::ostream* out) {
  *out << "args:";
  // The quotes make stray spaces visible: "--hidden " and "--hidden" would otherwise look alike in
  // a failure message.
  for (const std::string& arg : c.args) *out << " \"" << arg << '"';
}

class SetupArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(SetupArguments, ShowsTheWindowUnlessExactlyHiddenIsGiven) {
  TempDir dir;
  FakeApp app(GetParam().args);
  app.fake_paths.dir = dir.path() / "com.quorvane.desktop";
  app.create_main_window();

  ASSERT_TRUE(setup_app(app).ok());

  auto* flags = app.state().get<AppFlags>();
  ASSERT_NE(flags, nullptr);
  // Reminders start switched off whatever the arguments are.
  EXPECT_FALSE(flags->reminders_enabled.load());
  if (GetParam().hidden) {
    EXPECT_THAT(app.log, IsEmpty());
    EXPECT_FALSE(flags->main_window_shown.load());
  } else {
    EXPECT_THAT(app.log, ElementsAre("window.show", "window.unminimize", "window.set_focus"));
    EXPECT_TRUE(flags->main_window_shown.load());
  }
}

// The whole argument must match, with its case, at any position. The first is not skipped as a
// program name: {"--hidden"} alone hides the window, while "--hidden=1" leaves it shown.
INSTANTIATE_TEST_SUITE_P(
    ArgumentRules, SetupArguments,
    ::testing::Values(ArgumentCase{"NoArgument", {"quorvane"}, false},
                      ArgumentCase{"AsAutostartStartsIt", {"quorvane", "--hidden"}, true},
                      ArgumentCase{"InAnyPosition", {"quorvane", "a", "--hidden", "b"}, true},
                      ArgumentCase{"EvenAsTheFirst", {"--hidden"}, true},
                      ArgumentCase{"UpperCase", {"quorvane", "--HIDDEN"}, false},
                      ArgumentCase{"MixedCase", {"quorvane", "--Hidden"}, false},
                      ArgumentCase{"TrailingSpace", {"quorvane", "--hidden "}, false},
                      ArgumentCase{"LeadingSpace", {"quorvane", " --hidden"}, false},
                      ArgumentCase{"WithAValue", {"quorvane", "--hidden=1"}, false},
                      ArgumentCase{"OneDash", {"quorvane", "-hidden"}, false},
                      ArgumentCase{"Twice", {"quorvane", "--hidden", "--hidden"}, true}),
    [](const ::testing::TestParamInfo<ArgumentCase>& param_info) {
      // The name becomes the end of the test's name, so googletest needs it to be unique and made
      // of letters, digits or underscores; hence "OneDash" rather than the argument itself.
      return std::string(param_info.param.name);
    });

TEST(Setup, OpensTheDatabaseInTheAppDataFolderAndRegistersIt) {
  TempDir dir;
  FakeApp app;
  app.fake_paths.dir = dir.path() / "com.quorvane.desktop";
  app.create_main_window();
  ASSERT_TRUE(setup_app(app).ok());
  EXPECT_NE(app.state().get<DbState>(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(app.fake_paths.dir / "quorvane.sqlite"));
}

TEST(Setup, TellsThePageWhenTheCredentialStoreIsUnlocked) {
  TempDir dir;
  FakeApp app;
  app.fake_paths.dir = dir.path() / "com.quorvane.desktop";
  testing::FakeCredentialStore* store = nullptr;
  // The raw pointer is kept because ownership of the store goes to SecureStorage; it stays usable
  // while the app's state holds that object. The factory may run on the thread of prepare(), so
  // `store` may be read only after the first command has joined that thread.
  app.credential_stores = [&store]() -> Result<std::unique_ptr<platform::CredentialStore>> {
    auto created = std::make_unique<testing::FakeCredentialStore>();
    store = created.get();
    return std::unique_ptr<platform::CredentialStore>(std::move(created));
  };
  ASSERT_TRUE(setup_app(app).ok());
  // Made beside the start, the store is given the handler at the first command.
  ASSERT_TRUE(app.state().get<SecureStorage>()->get("account").ok());
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->unlocked);
  // Plays the platform's part by running the handler directly; the event reaches the page with a
  // null payload.
  store->unlocked();
  EXPECT_THAT(app.log, Contains("emit keyring://unlocked null"));
}

TEST(Setup, WithoutAMainWindowTheFlagStaysFalse) {
  TempDir dir;
  FakeApp app;
  app.fake_paths.dir = dir.path() / "com.quorvane.desktop";
  // A missing window is no error: setup succeeds and has simply nothing to show.
  ASSERT_TRUE(setup_app(app).ok());
  EXPECT_FALSE(app.state().get<AppFlags>()->main_window_shown.load());
}

TEST(Setup, ADatabaseThatCannotBeOpenedEndsTheStartWith101AndNoWindow) {
  TempDir dir;
  // A plain file where the folder must go: the folder cannot be created.
  std::ofstream(dir.path() / "blocked") << "x";
  FakeApp app;
  app.fake_paths.dir = dir.path() / "blocked" / "com.quorvane.desktop";

  const int status = run(app, {});

  EXPECT_EQ(status, 101);
  EXPECT_THAT(app.stderr_text,
              HasSubstr("Failed to setup app: error encountered during setup hook: "));
  // The error must name the folder that could not be made, not only say that setup failed.
  EXPECT_THAT(app.stderr_text, HasSubstr("com.quorvane.desktop"));
  // The window does exist by the time setup fails, so what counts is that it was never made
  // visible.
  EXPECT_FALSE(app.main_window()->is_visible());
  EXPECT_THAT(app.log, ::testing::Not(::testing::Contains("window.show")));
  // Nothing after the database was created.
  EXPECT_EQ(app.state().get<DbState>(), nullptr);
  EXPECT_EQ(app.state().get<AppFlags>(), nullptr);
}

}  // namespace
}  // namespace quorvane
