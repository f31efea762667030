// A page that crashes now and then is loaded again; one that keeps crashing is not.
#include "platform/linux/crash_loop.h"

#include <gtest/gtest.h>

namespace quorvane::platform::linux_backend {
namespace {

using std::chrono::seconds;

TEST(CrashLoopGuard, ReloadsUntilThreeCrashesFallWithinAMinute) {
  struct Case {
    const char* name;
    std::initializer_list<int> crash_seconds;
    bool last_reloads;
  };
  // The window is measured between crashes, not from the first one ever seen. With 0, 10, 59 all
  // three lie within 59 seconds, so the last isn't reloaded. With 0, 40, 61 the first is 61
  // seconds old by the third crash and no longer counts. With 0, 200, 201, 202 the old crash drops
  // out, yet the last three make a loop by themselves.
  const Case cases[] = {
      {"a single crash", {0}, true},
      {"two quick crashes", {0, 1}, true},
      {"three within a minute", {0, 10, 59}, false},
      {"three spread over more than a minute", {0, 40, 61}, true},
      {"a loop long after an old crash", {0, 200, 201, 202}, false},
  };
  for (const Case& c : cases) {
    CrashLoopGuard guard;
    // The guard is handed its times, so minutes pass here without waiting.
    const auto start = CrashLoopGuard::Clock::time_point{} + seconds(1000);
    bool reloads = true;
    // The last answer is the one kept; the earlier calls just build up the guard's history.
    for (int at : c.crash_seconds) reloads = guard.reload_after_crash(start + seconds(at));
    EXPECT_EQ(reloads, c.last_reloads) << c.name;
  }
}

TEST(CrashPage, SpeaksThePagesLastLanguageAndSaysWhy) {
  const std::string english = crash_page_html("en", PageEnd::kOutOfMemory);
  EXPECT_NE(english.find("<html lang=\"en\" dir=\"ltr\">"), std::string::npos);
  EXPECT_NE(english.find("it ran out of memory, several times in a row"), std::string::npos);
  EXPECT_NE(english.find(">Try again</button>"), std::string::npos);
  // With no language known yet, the page falls back to English.
  EXPECT_EQ(crash_page_html("", PageEnd::kCrashed), crash_page_html("en", PageEnd::kCrashed));

  const std::string persian = crash_page_html("fa", PageEnd::kCrashed);
  EXPECT_NE(persian.find("<html lang=\"fa\" dir=\"rtl\">"), std::string::npos);
  EXPECT_NE(persian.find("از کار افتاد"), std::string::npos);
  EXPECT_NE(persian.find("داده‌های شما محفوظ است"), std::string::npos);
  EXPECT_NE(persian.find(">تلاش دوباره</button>"), std::string::npos);
  // Retry is worded as everywhere in the page: «دوباره تلاش کنید», never «امتحان کنید».
  EXPECT_NE(persian.find("دوباره تلاش کنید"), std::string::npos);
  EXPECT_EQ(persian.find("امتحان"), std::string::npos);
  // No English wording may be left in the translated page.
  EXPECT_EQ(persian.find("several times"), std::string::npos);
  // The reason has to reach the Persian text as well, so the two ends can't share one page.
  EXPECT_NE(crash_page_html("fa", PageEnd::kOutOfMemory), persian);
}

}  // namespace
}  // namespace quorvane::platform::linux_backend
