// The main window's behaviour against the fake platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "base/app_flags.h"
#include "fakes/fake_platform.h"
#include "main_window/main_window.h"

namespace quorvane {
namespace {

using platform::WindowEvent;
using ::testing::ElementsAre;
using testing::FakeApp;
using ::testing::IsEmpty;

// Checks how the window event handler and show_main_window work with AppFlags: when a close only
// hides the window, and when the window counts as shown. The fixture registers the handler and
// creates the window; the tests then send events through FakeApp and look at the returned event,
// the call log and the flags. The fixture itself makes no flags, so a test can also cover the time
// before they exist.
WindowEvent focus(bool gained) {
  WindowEvent event;
  event.kind = WindowEvent::Kind::kFocusChanged;
  event.focused = gained;
  return event;
}

WindowEvent close_request() {
  WindowEvent event;
  event.kind = WindowEvent::Kind::kCloseRequested;
  return event;
}

class MainWindowHandling : public ::testing::Test {
 protected:
  MainWindowHandling() {
    app.on_window_event(on_main_window_event);
    app.create_main_window();
    // Each test starts with an empty log, so IsEmpty() and ElementsAre() judge only what the test
    // itself caused.
    app.log.clear();
  }
  // Makes the flags on the first call and returns the same ones afterwards.
  AppFlags& flags() {
    if (app.state().get<AppFlags>() == nullptr) app.state().manage(std::make_unique<AppFlags>());
    return *app.state().get<AppFlags>();
  }
  FakeApp app;
};

TEST_F(MainWindowHandling, CloseWithRemindersOffLetsTheWindowClose) {
  flags().reminders_enabled = false;
  WindowEvent event = app.send_window_event(close_request());
  EXPECT_FALSE(event.prevent_close);
  EXPECT_THAT(app.log, IsEmpty());
}

TEST_F(MainWindowHandling, CloseWithRemindersOnOnlyHidesTheWindow) {
  flags().reminders_enabled = true;
  WindowEvent event = app.send_window_event(close_request());
  EXPECT_TRUE(event.prevent_close);
  EXPECT_THAT(app.log, ElementsAre("window.hide"));
}

TEST_F(MainWindowHandling, EventsBeforeTheFlagsExistAreIgnored) {
  WindowEvent event = app.send_window_event(close_request());
  EXPECT_FALSE(event.prevent_close);
  app.send_window_event(focus(true));
  EXPECT_THAT(app.log, IsEmpty());
}

TEST_F(MainWindowHandling, GainingTheFocusMarksTheWindowShownAndLosingItChangesNothing) {
  app.send_window_event(focus(false));
  EXPECT_FALSE(flags().main_window_shown.load());
  app.send_window_event(focus(true));
  EXPECT_TRUE(flags().main_window_shown.load());
  app.send_window_event(focus(false));
  // The flag goes one way: it records that the window has been shown, not that it has the focus
  // now.
  EXPECT_TRUE(flags().main_window_shown.load());
}

TEST_F(MainWindowHandling, ShowRequestsShowUnminimizeFocusInOrderAndSetsTheFlag) {
  // Called only to create the flags, so that show_main_window has somewhere to record the showing.
  flags();
  show_main_window(app);
  EXPECT_THAT(app.log, ElementsAre("window.show", "window.unminimize", "window.set_focus"));
  EXPECT_TRUE(flags().main_window_shown.load());
}

TEST(MainWindowMissing, ShowWithoutTheWindowDoesNothing) {
  FakeApp app;
  app.state().manage(std::make_unique<AppFlags>());
  show_main_window(app);
  EXPECT_THAT(app.log, IsEmpty());
  EXPECT_FALSE(app.state().get<AppFlags>()->main_window_shown.load());
}

}  // namespace
}  // namespace quorvane
