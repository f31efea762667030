// Fakes of the notifier, tray and start-at-login facilities, recording what they were asked.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/autostart.h"
#include "platform/notifier.h"
#include "platform/tray.h"

namespace quorvane::testing {

// Every call on the fakes, in order, as short texts ("window.show", "tray.create reminders").
using CallLog = std::vector<std::string>;

// Keeps in memory what the host asks of notifications, tray icons and start at login, so a test
// can set failures beforehand and read the resulting state afterwards. The tray and autostart
// fakes log each requested change before they decide whether it fails; the notifier writes no log
// and keeps only what succeeded. A failure that a test sets stays in force until the test clears
// it.
class FakeNotifier final : public platform::Notifier {
 public:
  std::vector<platform::Notification> shown;
  ActionListener listener;
  // Notifications with these ids are refused with "server refused".
  std::vector<std::int32_t> refuse_ids;
  std::optional<std::string> listener_error;
  bool is_allowed = true;
  std::optional<std::string> settings_error;
  int settings_opened = 0;

  Status set_action_listener(ActionListener next) override {
    // Returning before the move leaves an earlier listener in place.
    if (listener_error) return fail(*listener_error);
    listener = std::move(next);
    return done();
  }
  Status show(const platform::Notification& notification) override {
    // A refused notification is not recorded: with refuse_ids {7}, showing 7 fails and leaves
    // shown as it was, while 8 is appended. Showing the same id twice gives two entries.
    for (std::int32_t id : refuse_ids) {
      if (id == notification.id) return fail("server refused");
    }
    shown.push_back(notification);
    return done();
  }
  // Independent of show(), which does not look at is_allowed.
  bool allowed() override { return is_allowed; }
  Status open_settings() override {
    if (settings_error) return fail(*settings_error);
    // Counts successful openings only.
    ++settings_opened;
    return done();
  }
};

class FakeTray final : public platform::Tray {
 public:
  struct Icon {
    std::vector<platform::TrayMenuItem> menu;
    std::string tooltip;
    MenuHandler handler;
  };
  explicit FakeTray(CallLog& log) : log_(log) {}
  // std::less<> lets find() take a string_view without building a std::string.
  std::map<std::string, Icon, std::less<>> icons;
  std::optional<std::string> fail_with;

  bool has_icon(std::string_view id) const override { return icons.find(id) != icons.end(); }
  Status create_icon(std::string_view id, const std::vector<platform::TrayMenuItem>& menu,
                     const std::string& tooltip, MenuHandler handler) override {
    // Logged before the failure check, so a test sees the attempt even when no icon results.
    log_.push_back("tray.create " + std::string(id));
    if (fail_with) return fail(*fail_with);
    // Creating an id that already exists replaces its menu, tooltip and handler.
    icons[std::string(id)] = Icon{menu, tooltip, std::move(handler)};
    return done();
  }
  Status update_icon(std::string_view id, const std::vector<platform::TrayMenuItem>& menu,
                     const std::string& tooltip) override {
    log_.push_back("tray.update " + std::string(id));
    if (fail_with) return fail(*fail_with);
    auto it = icons.find(id);
    // The handler given to create_icon stays; only the menu and tooltip change.
    it->second.menu = menu;
    it->second.tooltip = tooltip;
    return done();
  }
  void remove_icon(std::string_view id) override {
    log_.push_back("tray.remove " + std::string(id));
    // An unknown id is logged but changes nothing. This call returns no status, so fail_with has
    // no effect on it.
    if (auto it = icons.find(id); it != icons.end()) icons.erase(it);
  }

 private:
  // Held by reference, so the log must outlive the fake.
  CallLog& log_;
};

class FakeAutostart final : public platform::Autostart {
 public:
  explicit FakeAutostart(CallLog& log) : log_(log) {}
  std::optional<std::string> fail_with;
  bool enabled = false;

  Status enable() override {
    log_.push_back("autostart.enable");
    // A failure leaves enabled as it was: starting from false, the attempt is logged and
    // is_enabled() still gives false.
    if (fail_with) return fail(*fail_with);
    enabled = true;
    return done();
  }
  Status disable() override {
    log_.push_back("autostart.disable");
    if (fail_with) return fail(*fail_with);
    enabled = false;
    return done();
  }
  bool is_enabled() const override { return enabled; }

 private:
  CallLog& log_;
};

}  // namespace quorvane::testing
