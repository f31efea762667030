// Whether a crashed page is loaded again: a page that keeps crashing as it starts would
// otherwise be reloaded for ever, so after a few crashes in a short time it is not.
#pragma once

#include <chrono>
#include <deque>

namespace quorvane::platform::linux_backend {

class CrashLoopGuard {
 public:
  using Clock = std::chrono::steady_clock;

  // Three crashes within a minute count as a loop.
  static constexpr int kMaxCrashes = 3;
  static constexpr std::chrono::seconds kWindow{60};

  // Records a crash at `now`; true when the page may be loaded again.
  bool reload_after_crash(Clock::time_point now) {
    while (!crashes_.empty() && now - crashes_.front() >= kWindow) crashes_.pop_front();
    crashes_.push_back(now);
    return static_cast<int>(crashes_.size()) < kMaxCrashes;
  }

 private:
  std::deque<Clock::time_point> crashes_;
};

}  // namespace quorvane::platform::linux_backend
