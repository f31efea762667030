// The reminder commands through the real command table, from the case table the page's suite
// runs through quorvane-bridge too; then the background switch against fakes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "answer_body.h"
#include "base/app_flags.h"
#include "base/call_text.h"
#include "fakes/fake_reminders.h"
#include "lib/ipc_router.h"
#include "reminders/commands.h"
#include "reminders/reminders_state.h"

namespace quorvane {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;

// A file that is absent or not JSON makes json::parse throw, so the test fails there instead of
// running on an empty table.
json read_fixture(const std::string& name) {
  std::ifstream in(std::string(QUORVANE_TEST_FIXTURES) + "/reminders/" + name);
  return json::parse(in);
}

// A host with the reminders state, the flags and fake facilities, as setup leaves them.
struct ReminderHost {
  // The facilities hold pointers to this object's own fakes, and the two callbacks capture this,
  // so a host must stay where it was built for as long as commands use it.
  ReminderHost() {
    state.manage(std::make_unique<RemindersState>());
    state.manage(std::make_unique<AppFlags>());
    facilities.tray = &tray;
    facilities.autostart = &autostart;
    facilities.notifier = &notifier;
    // Ending the program is only logged, in the same log the tray and autostart fakes write to, so
    // a test can check where the exit falls among the other calls.
    facilities.exit_app = [this] { log.push_back("exit 0"); };
    facilities.on_tray_menu = [this](std::string_view id) {
      log.push_back("menu " + std::string(id));
    };
    app.reminders = &facilities;
  }
  // The arguments come already parsed and the origin carries no repeated keys; a test about
  // duplicate keys has to go through call_text.
  Answer call(const std::string& command, const json& args) {
    return route_call(state, app, CallOrigin{"main", true}, command, args);
  }
  RemindersState& reminders() { return *state.get<RemindersState>(); }
  AppFlags& flags() { return *state.get<AppFlags>(); }

  // Declared before the fakes because members are built in declaration order and the tray and
  // autostart fakes are given this log when they are built.
  testing::CallLog log;
  testing::FakeTray tray{log};
  testing::FakeAutostart autostart{log};
  testing::FakeNotifier notifier;
  ReminderFacilities facilities;
  StateRegistry state;
  AppHandle app;
};

TEST(ReminderCommands, TheSharedCaseTableGivesItsExactAnswers) {
  const json fixture = read_fixture("commands.json");
  // With no cases the loop below would check nothing and the test would still pass.
  ASSERT_FALSE(fixture["cases"].empty());
  for (const json& c : fixture["cases"]) {
    // Each case gets a fresh host, while the calls within one case share it, so a later call sees
    // what an earlier one left in the lists.
    ReminderHost host;
    const std::string name = c["name"];
    int step = 0;
    for (const json& call : c["calls"]) {
      const Answer answer = host.call(call["cmd"], call["args"]);
      const std::string where = name + ", call " + std::to_string(step++);
      // An expected error is compared as raw text and ends the checks for that call; the ones
      // below are for answers that succeeded.
      if (call.contains("err")) {
        EXPECT_FALSE(answer.ok()) << where << ": " << body_of(answer);
        EXPECT_EQ(body_of(answer), call["err"].get<std::string>()) << where;
        continue;
      }
      ASSERT_TRUE(answer.ok()) << where << ": " << body_of(answer);
      // okText pins the exact characters of the answer, while ok compares parsed JSON, where
      // spacing and key order don't matter. A call with neither only has to succeed.
      if (call.contains("okText")) {
        EXPECT_EQ(body_of(answer), call["okText"].get<std::string>()) << where;
      }
      if (call.contains("ok")) {
        EXPECT_EQ(json::parse(body_of(answer)), call["ok"]) << where;
      }
    }
  }
}

// If the lock can't be taken, the count stays 0 and the failed expectation tells that apart from
// an empty list.
std::size_t pending_count(ReminderHost& host) {
  std::size_t count = 0;
  EXPECT_TRUE(host.reminders().locked([&](ReminderLists& lists) { count = lists.pending.size(); }));
  return count;
}

// A call read from its text as the web view's bridge and quorvane-bridge read it.
Answer call_text(ReminderHost& host, const std::string& command, const std::string& args_text) {
  auto parsed = parse_call_text(args_text);
  if (!parsed) return fail(ErrorCode::argument, "not JSON");
  CallOrigin origin{"main", true};
  // The parsed value alone can't show that a key came twice, so the parser's list of repeated keys
  // travels to the router in the origin.
  origin.repeated_keys = parsed->repeated_keys;
  return route_call(host.state, host.app, origin, command, parsed->value);
}

TEST(ReminderCommands, AKeyGivenTwiceInARecordIsRefusedWithItsDuplicateFieldError) {
  // The fields of a toast without its id and without braces, so a case can put a second id after
  // them, and other cases can close the object themselves.
  const std::string toast =
      R"("atMs":1,"expiresAtMs":2,"title":"t","body":"b","lines":[],"entries":[],)"
      R"("fingerprint":"f","snoozeActions":[])";
  struct Case {
    const char* name;
    std::string command;
    std::string args;
    std::string refusal;
  };
  // Each refusal names the top-level argument and the repeated key, not the path between them: a
  // key repeated in items[1].entries[0] is reported as `items` and `key`.
  const std::vector<Case> cases = {
      {"a toast's id", "reminders_schedule",
       R"({"openLabel":"Open","items":[{"id":5,)" + toast + R"(,"id":6}]})",
       "invalid args `items` for command `reminders_schedule`: duplicate field `id`"},
      {"an entry's key inside a later toast", "reminders_schedule",
       R"({"openLabel":"Open","items":[{"id":5,)" + toast +
           R"(},{"id":7,"atMs":1,"expiresAtMs":2,"title":"t","body":"b","lines":[],)"
           R"("entries":[{"taskId":"a","key":"k","key":"l"}],"fingerprint":"f","snoozeActions":[]}]})",
       "invalid args `items` for command `reminders_schedule`: duplicate field `key`"},
      {"a snooze action's until", "reminders_schedule",
       R"({"openLabel":"Open","items":[{"id":5,"atMs":1,"expiresAtMs":2,"title":"t","body":"b",)"
       R"("lines":[],"entries":[],"fingerprint":"f","snoozeActions":[{"actionId":"a",)"
       R"("label":"l","until":null,"until":"2026-01-01T00:00:00.000Z"}]}]})",
       "invalid args `items` for command `reminders_schedule`: duplicate field `until`"},
      {"a tray label", "reminders_set_enabled",
       R"({"on":true,"labels":{"open":"Open","quit":"Quit","tooltip":"a","open":"Show"}})",
       "invalid args `labels` for command `reminders_set_enabled`: duplicate field `open`"},
  };
  for (const auto& c : cases) {
    ReminderHost host;
    const Answer answer = call_text(host, c.command, c.args);
    EXPECT_FALSE(answer) << c.name;
    EXPECT_EQ(answer.error(), c.refusal) << c.name;
    // The body did not run.
    EXPECT_EQ(pending_count(host), 0u) << c.name;
    // Matters for the tray label case, which would have created an icon had the switch run; the
    // pending count covers the scheduling cases.
    EXPECT_TRUE(host.tray.icons.empty()) << c.name;
  }
  // The same records with each key once are taken.
  ReminderHost host;
  const Answer taken = call_text(host, "reminders_schedule",
                                 R"({"openLabel":"Open","items":[{"id":5,)" + toast + "}]}");
  EXPECT_TRUE(taken) << taken.error();
  EXPECT_EQ(pending_count(host), 1u);
}

TEST(ReminderCommands, WithoutTheRemindersStateTheCommandsNameTheField) {
  StateRegistry state;
  AppHandle app;
  const Answer answer = route_call(state, app, CallOrigin{"main", true}, "reminders_list",
                                   json{{"state", "SCHEDULED"}});
  EXPECT_EQ(body_of(answer),
            "state not managed for field `reminders` on command `reminders_list`. You must call "
            "`.manage()` before using this command");
}

TEST(ReminderCommands, APoisonedLockFailsEveryListCommandWithItsText) {
  ReminderHost host;
  // An exception leaving the callback passes through locked to the caller and leaves the lists
  // refusing every later lock, which the loop below relies on.
  EXPECT_THROW(host.reminders().locked([](ReminderLists&) { throw std::runtime_error("x"); }),
               std::runtime_error);
  const json labels = {{"open", "Open"}, {"quit", "Quit"}, {"tooltip", "Reminders"}};
  // The arguments are well formed, so the lock is what fails. One host serves all the commands,
  // which also shows that a refused call doesn't clear the poisoning.
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"reminders_schedule", {{"items", json::array()}, {"openLabel", "Open"}}},
           {"reminders_cancel", {{"ids", {1}}}},
           {"reminders_remove_delivered", {{"ids", {1}}}},
           {"reminders_list", {{"state", "TRIGGERED"}}},
           {"reminders_set_enabled", {{"on", false}, {"labels", labels}}}}) {
    const Answer answer = host.call(command, args);
    EXPECT_FALSE(answer.ok()) << command;
    EXPECT_EQ(body_of(answer), "poisoned lock: another task failed inside") << command;
  }
}

TEST(ReminderCommands, HealthAndSettingsFollowTheDesktop) {
  ReminderHost host;
  host.notifier.is_allowed = false;
  // A successful answer is JSON text, hence the quotes inside the string; the error further down
  // is compared as plain text.
  EXPECT_EQ(body_of(host.call("reminders_health", json::object())), "\"denied\"");
  EXPECT_EQ(body_of(host.call("reminders_open_settings", json::object())), "null");
  EXPECT_EQ(host.notifier.settings_opened, 1);
  host.notifier.settings_error = "no notification settings are installed on this desktop";
  const Answer refused = host.call("reminders_open_settings", json::object());
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(body_of(refused), "no notification settings are installed on this desktop");
}

class BackgroundSwitch : public ::testing::Test {
 protected:
  // Calls the switch directly, without the router, so these tests are about its steps and their
  // order, not about reading arguments.
  Answer set(bool on, const TrayLabels& labels = {"Open", "Quit", "Reminders"}) {
    return reminders_set_enabled(host.facilities, host.flags(), host.reminders(), on, labels);
  }
  // Puts a toast straight into one of the lists, with only its id set, without going through the
  // schedule command.
  void schedule(std::int32_t id, bool delivered) {
    EXPECT_TRUE(host.reminders()
                    .locked([&](ReminderLists& lists) {
                      ScheduledToast toast;
                      toast.id = id;
                      (delivered ? lists.delivered : lists.pending).push_back(toast);
                    })
                    .ok());
  }
  // Copies the lists under the lock so that the expectations run after it is released.
  ReminderLists lists() {
    ReminderLists copy;
    EXPECT_TRUE(host.reminders().locked([&](ReminderLists& l) { copy = l; }).ok());
    return copy;
  }
  ReminderHost host;
};

TEST_F(BackgroundSwitch, OnTwiceLeavesOneIconWithTheNewerTextsAndStartsAtLogin) {
  ASSERT_TRUE(set(true).ok());
  ASSERT_TRUE(set(true, {"باز کردن", "خروج", "یادآورها"}).ok());
  // The second switch-on updates the icon already there instead of creating another, yet enables
  // start at login again.
  EXPECT_THAT(host.log, ElementsAre("tray.create reminders", "autostart.enable",
                                    "tray.update reminders", "autostart.enable"));
  ASSERT_EQ(host.tray.icons.size(), 1u);
  const auto& icon = host.tray.icons.at("reminders");
  ASSERT_EQ(icon.menu.size(), 2u);
  EXPECT_EQ(icon.menu[0].id, "open");
  EXPECT_EQ(icon.menu[0].text, "باز کردن");
  EXPECT_EQ(icon.menu[1].id, "quit");
  EXPECT_EQ(icon.menu[1].text, "خروج");
  EXPECT_EQ(icon.tooltip, "یادآورها");
  EXPECT_TRUE(host.flags().reminders_enabled.load());
  icon.handler("quit");
  EXPECT_THAT(host.log.back(), "menu quit");
}

TEST_F(BackgroundSwitch, OffWithoutAnIconStillStopsStartAtLoginAndClearsOnlyPending) {
  // Without this the switch-off would also log "exit 0", and the exact log below would not match.
  host.flags().main_window_shown = true;
  schedule(1, false);
  schedule(2, true);
  ASSERT_TRUE(set(false).ok());
  // The removal is asked for even though no icon was ever created.
  EXPECT_THAT(host.log, ElementsAre("tray.remove reminders", "autostart.disable"));
  EXPECT_TRUE(lists().pending.empty());
  ASSERT_EQ(lists().delivered.size(), 1u);
  EXPECT_FALSE(host.flags().reminders_enabled.load());
}

TEST_F(BackgroundSwitch, OffBeforeTheWindowWasEverShownEndsTheProgramButAnswersNull) {
  const Answer answer = set(false);
  EXPECT_TRUE(answer.ok());
  EXPECT_EQ(host.log.back(), "exit 0");
  // Cleared so that the next check sees only the second switch-off, which has the window marked as
  // shown and so must not log an exit.
  host.log.clear();
  host.flags().main_window_shown = true;
  ASSERT_TRUE(set(false).ok());
  EXPECT_THAT(host.log, ElementsAre("tray.remove reminders", "autostart.disable"));
}

TEST_F(BackgroundSwitch, AFailingStartAtLoginFailsTheSwitchAndKeepsPending) {
  host.flags().main_window_shown = true;
  schedule(1, false);
  host.autostart.fail_with = "Permission denied";
  const Answer off = set(false);
  EXPECT_FALSE(off.ok());
  EXPECT_EQ(body_of(off), "Permission denied");
  // Pending toasts are dropped only once start at login has been turned off, so a failure there
  // leaves toast 1 in the list.
  EXPECT_EQ(lists().pending.size(), 1u);
  EXPECT_FALSE(host.flags().reminders_enabled.load());  // changed before anything could fail
  // The fake is still set to fail, so switching on is refused as well, but the flag already has
  // its new value.
  const Answer on = set(true);
  EXPECT_EQ(body_of(on), "Permission denied");
  EXPECT_TRUE(host.flags().reminders_enabled.load());
}

TEST_F(BackgroundSwitch, AFailingTrayStopsBeforeStartAtLogin) {
  host.tray.fail_with = "no tray";
  const Answer on = set(true);
  EXPECT_EQ(body_of(on), "no tray");
  // The tray call is logged although it fails, and the missing "autostart.enable" shows that the
  // switch stopped there.
  EXPECT_THAT(host.log, ElementsAre("tray.create reminders"));
  EXPECT_TRUE(host.flags().reminders_enabled.load());
}

}  // namespace
}  // namespace quorvane
