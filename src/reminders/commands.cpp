// The host reminder commands: the lists behind their lock, and the background switch.
#include "reminders/commands.h"

#include <utility>

namespace quorvane {
namespace {

Answer poisoned() { return fail(std::string(kPoisonedLockText)); }

Answer resolve_json(const nlohmann::ordered_json& value) {
  return resolve(
      value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace

Answer reminders_schedule(RemindersState& reminders, const std::vector<ScheduledToast>& items,
                          std::string open_label) {
  const bool done = reminders.locked([&](ReminderLists& lists) {
    lists.open_label = std::move(open_label);
    upsert_by_id(lists.pending, items);
  });
  return done ? resolve_null() : poisoned();
}

Answer reminders_cancel(RemindersState& reminders, std::span<const std::int32_t> ids) {
  const bool done =
      reminders.locked([&](ReminderLists& lists) { remove_by_ids(lists.pending, ids); });
  return done ? resolve_null() : poisoned();
}

Answer reminders_remove_delivered(RemindersState& reminders, std::span<const std::int32_t> ids) {
  const bool done =
      reminders.locked([&](ReminderLists& lists) { remove_by_ids(lists.delivered, ids); });
  return done ? resolve_null() : poisoned();
}

Answer reminders_list(RemindersState& reminders, std::string_view state) {
  std::vector<ScheduledToast> copy;
  const bool done = reminders.locked([&](ReminderLists& lists) {
    if (state == "SCHEDULED") copy = lists.pending;
    if (state == "TRIGGERED") copy = lists.delivered;
  });
  return done ? resolve_json(to_json(copy)) : poisoned();
}

Answer reminders_health(platform::Notifier* notifier) {
  // Every failure on the way counts as allowed: only an explicit "off" is reported.
  const bool allowed = notifier == nullptr || notifier->allowed();
  return resolve(allowed ? "\"granted\"" : "\"denied\"");
}

Answer reminders_open_settings(platform::Notifier* notifier) {
  if (notifier == nullptr) return fail("notification settings are not available");
  if (Status opened = notifier->open_settings(); !opened) return fail(opened.error());
  return resolve_null();
}

Answer reminders_set_enabled(const ReminderFacilities& facilities, AppFlags& flags,
                             RemindersState& reminders, bool on, const TrayLabels& labels) {
  // First and whatever follows: a close request handled meanwhile already sees the new value.
  flags.reminders_enabled.exchange(on);
  if (on) {
    if (facilities.tray == nullptr) return fail("tray icons are not available");
    const std::vector<platform::TrayMenuItem> menu = {{"open", labels.open}, {"quit", labels.quit}};
    Status shown = facilities.tray->has_icon(kTrayIconId)
                       ? facilities.tray->update_icon(kTrayIconId, menu, labels.tooltip)
                       : facilities.tray->create_icon(kTrayIconId, menu, labels.tooltip,
                                                      facilities.on_tray_menu);
    if (!shown) return fail(shown.error());
    if (facilities.autostart == nullptr) return fail("start at login is not available");
    if (Status enabled = facilities.autostart->enable(); !enabled) {
      return fail(enabled.error());
    }
    return resolve_null();
  }

  if (facilities.tray != nullptr) facilities.tray->remove_icon(kTrayIconId);
  if (facilities.autostart == nullptr) return fail("start at login is not available");
  if (Status disabled = facilities.autostart->disable(); !disabled) {
    return fail(disabled.error());
  }
  if (!reminders.locked([](ReminderLists& lists) { lists.pending.clear(); })) return poisoned();
  // Started hidden and never seen: nothing is left for the user, so the program ends.
  if (!flags.main_window_shown.load() && facilities.exit_app) facilities.exit_app();
  return resolve_null();
}

}  // namespace quorvane
