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
  const Case cases[] = {
      {"a single crash", {0}, true},
      {"two quick crashes", {0, 1}, true},
      {"three within a minute", {0, 10, 59}, false},
      {"three spread over more than a minute", {0, 40, 61}, true},
      {"a loop long after an old crash", {0, 200, 201, 202}, false},
  };
  for (const Case& c : cases) {
    CrashLoopGuard guard;
    const auto start = CrashLoopGuard::Clock::time_point{} + seconds(1000);
    bool reloads = true;
    for (int at : c.crash_seconds) reloads = guard.reload_after_crash(start + seconds(at));
    EXPECT_EQ(reloads, c.last_reloads) << c.name;
  }
}

}  // namespace
}  // namespace quorvane::platform::linux_backend
