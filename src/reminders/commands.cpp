// The host reminder commands: the lists behind their lock, and the background switch.
#include "reminders/commands.h"

#include <utility>

namespace quorvane {
namespace {

// Turns the reminder commands into answers for the page. The list commands edit or copy the lists
// inside a single `RemindersState::locked` call, and a failed Status from it becomes the answer.
// The notifier commands go straight to the platform and accept a null pointer. The background
// switch works through the flag, the tray icon, start at login and, when turned off, the pending
// list; a failure on the way ends it early and the steps already taken stay in effect.
Answer resolve_json(const nlohmann::ordered_json& value) {
  // Invalid UTF-8 in a stored text is written as U+FFFD; the library's default handler would throw
  // here instead.
  return resolve(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace

Answer reminders_schedule(RemindersState& reminders, const std::vector<ScheduledToast>& items,
                          std::string open_label) {
  const Status changed = reminders.locked([&](ReminderLists& lists) {
    // Replaced even when `items` is empty. A scheduler turn copies the label together with its due
    // toasts, so toasts already taken keep the earlier one.
    lists.open_label = std::move(open_label);
    upsert_by_id(lists.pending, items);
  });
  return changed ? resolve_null() : Answer(changed.failure());
}

// Reaches pending toasts only: one that a turn has already taken out is still shown. Unknown ids
// are ignored.
Answer reminders_cancel(RemindersState& reminders, std::span<const std::int32_t> ids) {
  const Status changed =
      reminders.locked([&](ReminderLists& lists) { remove_by_ids(lists.pending, ids); });
  return changed ? resolve_null() : Answer(changed.failure());
}

Answer reminders_remove_delivered(RemindersState& reminders, std::span<const std::int32_t> ids) {
  const Status changed =
      reminders.locked([&](ReminderLists& lists) { remove_by_ids(lists.delivered, ids); });
  return changed ? resolve_null() : Answer(changed.failure());
}

Answer reminders_list(RemindersState& reminders, std::string_view state) {
  // Copied under the lock and serialised after it, so a long list does not hold up the scheduler
  // thread. An unknown state leaves the copy empty and answers `[]`.
  std::vector<ScheduledToast> copy;
  const Status read = reminders.locked([&](ReminderLists& lists) {
    if (state == "SCHEDULED") copy = lists.pending;
    if (state == "TRIGGERED") copy = lists.delivered;
  });
  return read ? resolve_json(to_json(copy)) : Answer(read.failure());
}

Answer reminders_health(platform::Notifier* notifier) {
  // Every failure on the way counts as allowed: only an explicit "off" is reported.
  const bool allowed = notifier == nullptr || notifier->allowed();
  // The inner quotes belong to the value: the answer is JSON text, here a string.
  return resolve(allowed ? "\"granted\"" : "\"denied\"");
}

Answer reminders_open_settings(platform::Notifier* notifier) {
  if (notifier == nullptr) {
    return fail(ErrorCode::unavailable, "notification settings are not available");
  }
  if (Status opened = notifier->open_settings(); !opened) return opened.failure();
  return resolve_null();
}

Answer reminders_set_enabled(const ReminderFacilities& facilities, AppFlags& flags,
                             RemindersState& reminders, bool on, const TrayLabels& labels) {
  // First and whatever follows: a close request handled meanwhile already sees the new value.
  flags.reminders_enabled.exchange(on);
  if (on) {
    if (facilities.tray == nullptr)
      return fail(ErrorCode::unavailable, "tray icons are not available");
    const std::vector<platform::TrayMenuItem> menu = {{"open", labels.open}, {"quit", labels.quit}};
    // Switching on again only refreshes the menu and tooltip. The menu handler is passed at
    // creation alone.
    Status shown = facilities.tray->has_icon(kTrayIconId)
                       ? facilities.tray->update_icon(kTrayIconId, menu, labels.tooltip)
                       : facilities.tray->create_icon(kTrayIconId, menu, labels.tooltip,
                                                      facilities.on_tray_menu);
    if (!shown) return shown.failure();
    if (facilities.autostart == nullptr)
      return fail(ErrorCode::unavailable, "start at login is not available");
    if (Status enabled = facilities.autostart->enable(); !enabled) {
      return enabled.failure();
    }
    return resolve_null();
  }

  // A missing tray is tolerated when switching off, whereas a missing autostart still fails.
  if (facilities.tray != nullptr) facilities.tray->remove_icon(kTrayIconId);
  if (facilities.autostart == nullptr)
    return fail(ErrorCode::unavailable, "start at login is not available");
  if (Status disabled = facilities.autostart->disable(); !disabled) {
    return disabled.failure();
  }
  // Runs after start at login is off, so a failure there leaves the pending toasts in place.
  // Delivered ones are kept either way.
  if (Status cleared = reminders.locked([](ReminderLists& lists) { lists.pending.clear(); });
      !cleared) {
    return cleared.failure();
  }
  // Started hidden and never seen: nothing is left for the user, so the program ends.
  if (!flags.main_window_shown.load() && facilities.exit_app) facilities.exit_app();
  return resolve_null();
}

}  // namespace quorvane
