// The list operations of the reminders state.
#include "reminders/reminders_state.h"

#include <algorithm>

namespace quorvane {

void upsert_by_id(std::vector<ScheduledToast>& list, std::span<const ScheduledToast> items) {
  for (const ScheduledToast& item : items) {
    const auto same = std::find_if(
        list.begin(), list.end(), [&](const ScheduledToast& toast) { return toast.id == item.id; });
    if (same != list.end()) {
      *same = item;
    } else {
      list.push_back(item);
    }
  }
}

void remove_by_ids(std::vector<ScheduledToast>& list, std::span<const std::int32_t> ids) {
  std::erase_if(list, [&](const ScheduledToast& toast) {
    return std::find(ids.begin(), ids.end(), toast.id) != ids.end();
  });
}

std::vector<ScheduledToast> take_due(std::vector<ScheduledToast>& pending, std::int64_t now_ms) {
  std::vector<ScheduledToast> due;
  std::vector<ScheduledToast> staying;
  for (ScheduledToast& toast : pending) {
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
