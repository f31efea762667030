// The host's reminders state: pending and delivered toasts and the open label behind one lock
// that a failure inside it poisons for the rest of the process.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/poisonable.h"
#include "reminders/records.h"

namespace quorvane {

struct ReminderLists {
  std::vector<ScheduledToast> pending;    // waiting to be shown; ids unique, insertion order
  std::vector<ScheduledToast> delivered;  // shown; ids unique, insertion order
  std::string open_label;                 // the "open" button of toasts shown from now on
};

// Any thread may call. Hold the lock only for list operations: nothing slow (no toast, no
// window call) runs under it. Copies share one state, so the scheduler thread, which is never
// joined, keeps it alive for as long as it runs.
class RemindersState {
 public:
  // Runs `body(ReminderLists&)` under the lock; see Poisonable::locked.
  template <typename Body>
  auto locked(Body&& body) {
    return shared_->locked(std::forward<Body>(body));
  }

 private:
  std::shared_ptr<Poisonable<ReminderLists>> shared_ =
      std::make_shared<Poisonable<ReminderLists>>();
};

// Replaces the element with the same id in place, else appends; item by item, in order.
void upsert_by_id(std::vector<ScheduledToast>& list, std::span<const ScheduledToast> items);
// Keeps the elements whose id is not among `ids`, in their order.
void remove_by_ids(std::vector<ScheduledToast>& list, std::span<const std::int32_t> ids);
// Sorts `pending` at `now_ms`: a toast whose expiry has come is dropped, else one whose time has
// come is due, else it stays. Answers the due toasts in order; `pending` keeps the staying ones.
std::vector<ScheduledToast> take_due(std::vector<ScheduledToast>& pending, std::int64_t now_ms);

}  // namespace quorvane
