// The list operations of the reminders state.
#include "reminders/reminders_state.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace quorvane {

// Edits the toast lists in place for the commands and the scheduler. None of these functions
// locks: callers run them on the shared lists inside `RemindersState::locked`. Ids identify
// toasts, and the kept elements stay in order.
void upsert_by_id(std::vector<ScheduledToast>& list, std::span<const ScheduledToast> items) {
  // One index per call keeps a whole schedule linear: the page may send tens of thousands.
  std::unordered_map<std::int32_t, std::size_t> position;
  position.reserve(list.size() + items.size());
  for (std::size_t i = 0; i < list.size(); ++i) position.emplace(list[i].id, i);
  for (const ScheduledToast& item : items) {
    // `list.size()` is the index a new item is about to get. With ids 7, 9 in the list and items
    // 9, 11, 11, the 9 replaces index 1, the first 11 lands at index 2 and the second replaces it.
    const auto [it, added] = position.emplace(item.id, list.size());
    if (added) {
      list.push_back(item);
    } else {
      list[it->second] = item;
    }
  }
}

void remove_by_ids(std::vector<ScheduledToast>& list, std::span<const std::int32_t> ids) {
  const std::unordered_set<std::int32_t> gone(ids.begin(), ids.end());
  std::erase_if(list, [&](const ScheduledToast& toast) { return gone.contains(toast.id); });
}

std::vector<ScheduledToast> take_due(std::vector<ScheduledToast>& pending, std::int64_t now_ms) {
  std::vector<ScheduledToast> due;
  std::vector<ScheduledToast> staying;
  for (ScheduledToast& toast : pending) {
    // Expiry is tested first, so an overdue toast that has also expired is not shown. At exactly
    // `expires_at_ms` it is already dropped.
    if (now_ms >= toast.expires_at_ms) continue;
    if (toast.at_ms <= now_ms) {
      due.push_back(std::move(toast));
    } else {
      staying.push_back(std::move(toast));
    }
  }
  pending = std::move(staying);
  return due;
}

}  // namespace quorvane
