// The run step's order and wiring against the fake platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "answer_body.h"
#include "fakes/fake_platform.h"
#include "fakes/temp_dir.h"
#include "lib/run.h"

namespace quorvane {
namespace {

using ::testing::ElementsAre;
using testing::TempDir;

// The program as started with `args`, its data folder in a fresh temporary folder.
struct Started {
  explicit Started(std::vector<std::string> args = {"quorvane"}) : app(std::move(args)) {
    app.fake_paths.dir = dir.path() / "com.quorvane.desktop";
    status = run(app, {});
  }
  TempDir dir;
  testing::FakeApp app;
  int status = -1;
};

TEST(RunStep, RegistersTheFacilitiesInOrderThenRuns) {
  Started started;
  auto& app = started.app;
  // The window hook must be in place before anything can show the window, and setup and the
  // command routing before the loop runs.
  EXPECT_EQ(started.status, 0);
  EXPECT_THAT(app.log, ElementsAre("register.single_instance", "register.autostart --hidden",
                                   "register.window_event_hook", "register.loopback_listener",
                                   "register.url_opener link_clicks", "register.notifications",
                                   "register.setup", "register.command_handler", "run",
                                   "window.show", "window.unminimize", "window.set_focus"));
}

TEST(RunStep, StartAtLoginEntryCarriesExactlyTheHiddenArgument) {
  Started started;
  auto& app = started.app;
  EXPECT_THAT(app.autostart_args, ElementsAre("--hidden"));
}

TEST(RunStep, HandsTheBuiltInWindowToThePlatformHidden) {
  Started started;
  auto& app = started.app;
  ASSERT_TRUE(app.profile.has_value());
  EXPECT_EQ(app.profile->product_name, "Quorvane");
  EXPECT_EQ(app.profile->identifier, "com.quorvane.desktop");
  EXPECT_EQ(app.profile->window.label, "main");
  EXPECT_EQ(app.profile->window.url, "index.html");
  EXPECT_EQ(app.profile->window.title, "Quorvane");
  EXPECT_EQ(app.profile->window.width, 800.0);
  EXPECT_EQ(app.profile->window.height, 600.0);
  EXPECT_FALSE(app.profile->window.visible);
}

TEST(RunStep, PageCallsOfAnUnknownCommandAreRefusedByName) {
  Started started;
  auto& app = started.app;
  ASSERT_TRUE(app.command_handler);
  Answer answer = app.command_handler(app, CallOrigin{"main", true}, "no_such_command",
                                      Payload(nlohmann::json::object()));
  EXPECT_FALSE(answer.ok());
  EXPECT_EQ(body_of(answer), "Command no_such_command not found");
}

TEST(RunStep, AMissingAssetIsReportedWithItsPath) {
  Started started;  // an empty file table: not even index.html to fall back on
  auto& app = started.app;
  ASSERT_TRUE(app.assets);
  auto served = app.assets("/assets/missing.js");
  ASSERT_FALSE(served.ok());
  EXPECT_EQ(served.error(), "asset not found: /assets/missing.js");
}

TEST(RunStep, ASecondLaunchBringsTheWindowForwardWhateverItsArguments) {
  Started started({"quorvane", "--hidden"});
  auto& app = started.app;
  ASSERT_TRUE(app.second_instance_hook);
  app.log.clear();
  app.second_instance_hook(app, platform::Launch{{"quorvane", "--hidden"}, "/"});
  EXPECT_THAT(app.log, ElementsAre("window.show", "window.unminimize", "window.set_focus"));
}

}  // namespace
}  // namespace quorvane
