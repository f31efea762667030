// The reminders on the platform app: setup's part, the tray menu and toast actions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "base/app_flags.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_reminders.h"
#include "reminders/init_reminders.h"

namespace quorvane {
namespace {

using ::testing::ElementsAre;
using testing::FakeApp;

// Checks that init_reminders connects toast actions to the window and the page, that its failures
// come back as text, and what the tray menu does. The fixture supplies what the start needs: a
// window, a notifier and the flags. Tests then call the listener the notifier was given, or
// on_tray_menu_event directly, and read the log.
class RemindersWiring : public ::testing::Test {
 protected:
  RemindersWiring() {
    app.create_main_window();
    app.set_notifier(&notifier);
    app.state().manage(std::make_unique<AppFlags>());
  }
  FakeApp app;
  testing::FakeNotifier notifier;
};

TEST_F(RemindersWiring, InitCreatesTheStateAndListensToToastActions) {
  ASSERT_TRUE(init_reminders(app, {wall_clock_ms, std::chrono::hours(1)}).ok());
  ASSERT_NE(app.state().get<RemindersState>(), nullptr);
  ASSERT_TRUE(notifier.listener);

  // The payload's keys come out sorted because nlohmann::json keeps objects in key order, so "key"
  // precedes "taskId". With no snooze action in the extras, "until" is null.
  notifier.listener({"open", nlohmann::json{{"entries", {{{"taskId", "t1"}, {"key", "k"}}}}}});
  EXPECT_THAT(
      app.log,
      ElementsAre(
          "window.show", "window.unminimize", "window.set_focus",
          R"(emit reminders://action {"actionId":"open","entries":[{"key":"k","taskId":"t1"}],"until":null})"));
  // Raised for a toast action, the window is not yet counted as seen: its focus event does that.
  EXPECT_FALSE(app.state().get<AppFlags>()->main_window_shown.load());
}

TEST_F(RemindersWiring, AFailingActionRegistrationEndsTheStart) {
  notifier.listener_error = "no notification server";
  // The notifier's own text must come back unchanged as the error of the start.
  EXPECT_EQ(init_reminders(app, {wall_clock_ms, std::chrono::hours(1)}).error(),
            "no notification server");
}

TEST(RemindersWiringWithoutNotifier, TheStartEndsWithAClearText) {
  FakeApp app;
  app.set_notifier(nullptr);
  EXPECT_EQ(init_reminders(app, {wall_clock_ms, std::chrono::hours(1)}).error(),
            "the notification facility is not registered");
}

TEST_F(RemindersWiring, TheTrayMenuOpensTheWindowOrQuitsWithZero) {
  on_tray_menu_event(app, "open");
  EXPECT_THAT(app.log, ElementsAre("window.show", "window.unminimize", "window.set_focus"));
  // Unlike a toast action, opening from the tray sets the flag at once, without a focus event.
  EXPECT_TRUE(app.state().get<AppFlags>()->main_window_shown.load());
  EXPECT_FALSE(app.fake_loop.quit_status.has_value());
  on_tray_menu_event(app, "settings");
  EXPECT_FALSE(app.fake_loop.quit_status.has_value());
  on_tray_menu_event(app, "quit");
  // An empty optional is not equal to 0, so this also proves that a quit was requested.
  EXPECT_EQ(app.fake_loop.quit_status, 0);
}

}  // namespace
}  // namespace quorvane
