// The end of the program against a fake window and page, on the real GLib loop: the page's
// save first, and, while it says edits wait on a refused save, its question before anything.
#include "platform/linux/program_end.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "linux/main_context.h"

namespace quorvane::platform::linux_backend {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr guint kWaitMs = 40;

// What the host did to the window, the page and the loop, in order.
struct Recorder {
  std::vector<std::string> log;
  std::set<std::string, std::less<>> listened{std::string(ProgramEnd::kFlushEvent),
                                              std::string(ProgramEnd::kQuitAskedEvent)};
  bool quit = false;

  ProgramEnd::Hooks hooks() {
    return {
        .hide = [this] { log.emplace_back("hide"); },
        .raise = [this] { log.emplace_back("raise"); },
        .emit = [this](std::string_view event) { log.emplace_back(event); },
        .listened = [this](std::string_view event) { return listened.contains(event); },
        .quit =
            [this] {
              log.emplace_back("quit");
              quit = true;
            },
    };
  }
};

// Lets the loop run for a few page waits: a timer that should fire has by then.
void let_time_pass() {
  (void)testing::spin_until([] { return false; }, std::chrono::milliseconds(kWaitMs * 4));
}

TEST(ProgramEnd, WithNothingWaitingHidesLetsThePageSaveAndEndsOnItsAnswerOrAfterTheWait) {
  for (const bool answers : {true, false}) {
    Recorder page;
    ProgramEnd end(page.hooks(), kWaitMs);
    end.request();
    EXPECT_THAT(page.log, ElementsAre("hide", "app://flush")) << answers;
    if (answers) end.on_page_event(ProgramEnd::kFlushedEvent);
    EXPECT_TRUE(testing::spin_until([&] { return page.quit; }));
    EXPECT_THAT(page.log, ElementsAre("hide", "app://flush", "quit")) << answers;
    // A second request while ending changes nothing.
    end.request();
    EXPECT_EQ(page.log.size(), 3U);
  }
}

TEST(ProgramEnd, APageThatNeverListenedEndsAtOnce) {
  Recorder page;
  page.listened.clear();
  ProgramEnd end(page.hooks(), kWaitMs);
  end.on_page_event(ProgramEnd::kEditsWaitingEvent);
  end.request();
  EXPECT_THAT(page.log, ElementsAre("quit"));
}

TEST(ProgramEnd, WhileEditsWaitAsksFirstAndWaitsForTheUsersAnswerHoweverLong) {
  Recorder page;
  ProgramEnd end(page.hooks(), kWaitMs);
  end.on_page_event(ProgramEnd::kEditsWaitingEvent);
  end.request();
  // The window comes forward (also from the tray) and is not hidden; nothing is saved yet.
  EXPECT_THAT(page.log, ElementsAre("raise", "app://quit-asked"));
  end.on_page_event(ProgramEnd::kQuitHeldEvent);
  let_time_pass();
  EXPECT_FALSE(page.quit);

  // "Keep the window open": the program runs on, and the next close asks again.
  end.on_page_event(ProgramEnd::kQuitKeptEvent);
  let_time_pass();
  end.request();
  EXPECT_THAT(page.log, ElementsAre("raise", "app://quit-asked", "raise", "app://quit-asked"));

  // "Quit and lose them": the page's save, then the end.
  end.on_page_event(ProgramEnd::kQuitHeldEvent);
  end.on_page_event(ProgramEnd::kQuitConfirmedEvent);
  EXPECT_THAT(page.log, ElementsAre("raise", "app://quit-asked", "raise", "app://quit-asked",
                                    "hide", "app://flush"));
  end.on_page_event(ProgramEnd::kFlushedEvent);
  EXPECT_TRUE(page.quit);
}

TEST(ProgramEnd, APageThatDoesNotAnswerTheQuestionStillLetsTheProgramEnd) {
  Recorder page;
  ProgramEnd end(page.hooks(), kWaitMs);
  end.on_page_event(ProgramEnd::kEditsWaitingEvent);
  end.request();
  EXPECT_TRUE(testing::spin_until([&] { return page.quit; }));
  EXPECT_THAT(page.log, ElementsAre("raise", "app://quit-asked", "hide", "app://flush", "quit"));
}

TEST(ProgramEnd, EditsSavedMeanwhileEndAtOnceAndStrayAnswersChangeNothing) {
  Recorder page;
  ProgramEnd end(page.hooks(), kWaitMs);
  end.on_page_event(ProgramEnd::kEditsWaitingEvent);
  end.on_page_event(ProgramEnd::kEditsSavedEvent);
  EXPECT_FALSE(end.edits_waiting());
  // Answers to a question nobody asked, and a save nobody asked for, are ignored.
  for (std::string_view stray : {ProgramEnd::kQuitConfirmedEvent, ProgramEnd::kQuitHeldEvent,
                                 ProgramEnd::kFlushedEvent, std::string_view("app://other")}) {
    end.on_page_event(stray);
  }
  let_time_pass();
  EXPECT_THAT(page.log, IsEmpty());
  end.request();
  EXPECT_THAT(page.log, ElementsAre("hide", "app://flush"));
}

}  // namespace
}  // namespace quorvane::platform::linux_backend
