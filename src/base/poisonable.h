// A value behind a mutex that a failure inside it poisons for the rest of the process.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/result.h"

namespace quorvane {

// The rejection of every command that takes a lock a failure inside it has poisoned.
inline constexpr std::string_view kPoisonedLockText = "poisoned lock: another task failed inside";

// Any thread may call; calls are serialised by one mutex, which is not re-entrant.
template <typename T>
class Poisonable {
 public:
  template <typename... Args>
  explicit Poisonable(Args&&... args) : value_(std::forward<Args>(args)...) {}

  // Runs `body(T&)` under the mutex and returns its Result (a body returning nothing gives a
  // Status). When the lock is poisoned the body does not run and the answer is the poisoned
  // failure. An exception escaping the body poisons the lock (the value may have been left half
  // changed) and is rethrown to the caller's edge.
  template <typename Body>
  auto locked(Body&& body) {
    using Returned = std::invoke_result_t<Body, T&>;
    using Out = std::conditional_t<std::is_void_v<Returned>, Status, Returned>;
    std::lock_guard lock(mutex_);  // guards value_ and poisoned_
    if (poisoned_) return Out(fail(ErrorCode::poisoned, std::string(kPoisonedLockText)));
    try {
      if constexpr (std::is_void_v<Returned>) {
        std::forward<Body>(body)(value_);
        return Out(done());
      } else {
        return Out(std::forward<Body>(body)(value_));
      }
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

 private:
  std::mutex mutex_;
  T value_;
  bool poisoned_ = false;
};

}  // namespace quorvane
