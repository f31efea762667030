// The scheduler's turn with an injected clock and a fake notifier, and toast actions to events.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "fakes/fake_platform.h"
#include "fakes/fake_reminders.h"
#include "reminders/commands.h"
#include "reminders/scheduler.h"
#include "reminders/toast_actions.h"

namespace quorvane {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the reminder scheduler one turn at a time, with a clock the test sets and a loop that only
// collects posted tasks. Toasts enter the pending list through reminders_schedule, a turn takes
// out the due and the expired ones, and the posted task shows the due ones and records them as
// delivered. Because the turn and the main thread's share run separately, a test can change the
// state between them. The later tests need no scheduler: they check the notification built from a
// toast, the wall clock, and how a toast action becomes an event.
constexpr std::int64_t kNow = 1'740'000'000'000;

// Every text is derived from the id, so toast 7 has the title "Task 7" and the fingerprint "f7",
// and an expectation can be traced back to its toast. Lines and snooze actions stay unset; a test
// that needs them adds them.
ScheduledToast toast(std::int32_t id, std::int64_t at_ms, std::int64_t expires_at_ms) {
  ScheduledToast t;
  t.id = id;
  t.at_ms = at_ms;
  t.expires_at_ms = expires_at_ms;
  t.title = "Task " + std::to_string(id);
  t.body = "body " + std::to_string(id);
  t.entries = {{"task-" + std::to_string(id), "2025-02-19T21:20:00.000Z"}};
  t.fingerprint = "f" + std::to_string(id);
  return t;
}

// Keeps the list's order, so ElementsAre on the result checks positions as well as membership.
std::vector<std::int32_t> ids(const std::vector<ScheduledToast>& list) {
  std::vector<std::int32_t> out;
  for (const auto& t : list) out.push_back(t.id);
  return out;
}

class SchedulerTurn : public ::testing::Test {
 protected:
  // Each call builds a new scheduler over the same fixture members, so whatever must last from one
  // turn to the next has to live in `reminders`. The clock reads `now` when it is called, so a
  // test moves time by assigning to it.
  ReminderScheduler scheduler() {
    return ReminderScheduler{reminders, notifier, loop, [this] { return now; },
                             [this](const std::string& text) { warnings.push_back(text); }};
  }
  // A failed ASSERT in here leaves only this helper; the calling test goes on with its next line.
  void schedule(std::vector<ScheduledToast> items, std::string label = "Open") {
    ASSERT_TRUE(reminders_schedule(reminders, items, std::move(label)).ok());
  }
  // The turn, then the main thread's share of it.
  void turn() {
    // The temporary scheduler is gone at the end of this statement, so the tasks it posted run
    // without it and must not refer to it.
    scheduler().turn();
    run_main_thread();
  }
  void run_main_thread() {
    // The tasks are moved out first, so one that posts again adds to `loop.posted` for a later run
    // and does not grow the vector being iterated.
    auto tasks = std::move(loop.posted);
    loop.posted.clear();
    for (auto& task : tasks) task();
  }
  // Copies both lists under the state's lock, so the matchers look at a snapshot.
  ReminderLists lists() {
    ReminderLists copy;
    EXPECT_TRUE(reminders.locked([&](ReminderLists& l) { copy = l; }).ok());
    return copy;
  }
  std::vector<std::int32_t> shown_ids() const {
    std::vector<std::int32_t> out;
    for (const auto& n : notifier.shown) out.push_back(n.id);
    return out;
  }

  RemindersState reminders;
  testing::FakeNotifier notifier;
  testing::FakeLoop loop;
  std::int64_t now = kNow;
  std::vector<std::string> warnings;
};

// A toast is due when its time is not after now, and expired when its expiry is not after now;
// expiry is decisive when both hold.
TEST_F(SchedulerTurn, SortsPendingIntoDueEarlyAndExpired) {
  schedule({
      toast(1, kNow, kNow + 600'000),            // due at exactly now
      toast(2, kNow + 1, kNow + 600'000),        // one millisecond early
      toast(3, kNow - 5, kNow),                  // expiry now: dropped although due
      toast(4, kNow - 700'000, kNow - 100'000),  // slept past its expiry
      toast(5, kNow + 60'000, kNow + 60'000),    // expiry not after its time
      toast(6, kNow - 1, kNow + 1),
  });
  turn();
  EXPECT_THAT(shown_ids(), ElementsAre(1, 6));
  // Toasts 3 and 4 are in neither list: an expired toast is removed without being delivered. Toast
  // 5 stays, since its expiry is still 60,000 ms ahead.
  EXPECT_THAT(ids(lists().pending), ElementsAre(2, 5));
  EXPECT_THAT(ids(lists().delivered), ElementsAre(1, 6));

  now = kNow + 60'000;  // toast 5 reaches its time and its expiry at once: never shown
  turn();
  // Toast 2 was due from kNow + 1 and lasts until kNow + 600,000, so this turn shows it. The
  // fake's list keeps growing across turns, hence 1 and 6 in front.
  EXPECT_THAT(shown_ids(), ElementsAre(1, 6, 2));
  EXPECT_THAT(ids(lists().pending), IsEmpty());
  // Dropping an expired toast is silent; only a refused one gives a warning.
  EXPECT_THAT(warnings, IsEmpty());
}

TEST_F(SchedulerTurn, AToastShownAgainReplacesItsDeliveredCopyInPlace) {
  schedule({toast(1, kNow, kNow + 10), toast(2, kNow, kNow + 10)});
  turn();
  ScheduledToast again = toast(1, kNow + 5, kNow + 10);
  again.title = "again";
  schedule({again});
  // Five milliseconds on, the new copy is due and still short of its expiry at kNow + 10.
  now = kNow + 5;
  turn();
  // The order 1, 2 shows that the old entry was overwritten where it stood; removing and appending
  // would give 2, 1.
  ASSERT_THAT(ids(lists().delivered), ElementsAre(1, 2));
  EXPECT_EQ(lists().delivered[0].title, "again");
}

TEST_F(SchedulerTurn, ACancelAfterTheTurnTookTheToastCannotStopIt) {
  schedule({toast(1, kNow, kNow + 10)});
  scheduler().turn();  // taken as due; the main thread has not shown it yet
  // The cancel succeeds although the toast has already left the pending list.
  ASSERT_TRUE(reminders_cancel(reminders, std::vector<std::int32_t>{1}).ok());
  run_main_thread();
  EXPECT_THAT(shown_ids(), ElementsAre(1));
  EXPECT_THAT(ids(lists().delivered), ElementsAre(1));
}

TEST_F(SchedulerTurn, ARefusedToastIsDroppedWithAWarningAndTheNextStillShows) {
  notifier.refuse_ids = {7};
  schedule({toast(7, kNow, kNow + 10), toast(8, kNow, kNow + 10)});
  turn();
  EXPECT_THAT(warnings, ElementsAre("reminder toast 7 not shown: server refused"));
  EXPECT_THAT(shown_ids(), ElementsAre(8));
  // The refused toast is in neither list afterwards, so a later turn has nothing to retry.
  EXPECT_THAT(ids(lists().pending), IsEmpty());
  EXPECT_THAT(ids(lists().delivered), ElementsAre(8));
}

TEST_F(SchedulerTurn, TheOpenLabelIsTheOneCopiedAtTheStartOfTheTurn) {
  schedule({toast(1, kNow, kNow + 10)}, "Open");
  scheduler().turn();
  schedule({}, "باز کن");  // an empty schedule still replaces the label
  // Toast 1 is shown only now, after the label in the state has changed, yet its button must still
  // read "Open".
  run_main_thread();
  schedule({toast(2, kNow, kNow + 10)}, "باز کن");
  turn();
  ASSERT_EQ(notifier.shown.size(), 2u);
  EXPECT_EQ(notifier.shown[0].buttons[0].label, "Open");
  EXPECT_EQ(notifier.shown[1].buttons[0].label, "باز کن");
}

TEST_F(SchedulerTurn, APoisonedLockSkipsTheTurnAndNothingIsPosted) {
  schedule({toast(1, kNow, kNow + 10)});
  // An exception thrown while the lock is held poisons it and still reaches the caller. Toast 1 is
  // due, so without the poisoning the next turn would post a task.
  EXPECT_THROW(reminders.locked([](ReminderLists&) { throw 1; }), int);
  scheduler().turn();
  EXPECT_THAT(loop.posted, IsEmpty());
  EXPECT_THAT(notifier.shown, IsEmpty());
}

TEST_F(SchedulerTurn, AnEmptyPendingListPostsNothing) {
  scheduler().turn();
  EXPECT_THAT(loop.posted, IsEmpty());
}

TEST(ReminderNotification, ShowsOpenAndFourSnoozeButtonsAndCarriesEveryActionInItsExtras) {
  ScheduledToast t = toast(29000000, kNow, kNow + 600'000);
  // Six actions are more than the four that become buttons. Only the first has a time, so the
  // extras are checked with both a text and a null `until`.
  for (int i = 0; i < 6; ++i) {
    t.snooze_actions.push_back(
        {"snooze_" + std::to_string(i), "Snooze " + std::to_string(i),
         i == 0 ? std::optional<std::string>("2025-02-20T07:30:00.000Z") : std::nullopt});
  }
  t.lines = {"Call Sara", "یادداشت جلسه"};
  const platform::Notification n = reminder_notification(t, "Open");
  EXPECT_EQ(n.id, 29000000);
  EXPECT_EQ(n.title, "Task 29000000");
  EXPECT_EQ(n.text, "Call Sara\nیادداشت جلسه");  // the lines, whatever the body says
  EXPECT_EQ(n.action_group, "reminder-29000000");
  std::vector<std::string> buttons;
  for (const auto& b : n.buttons) buttons.push_back(b.action_id + "=" + b.label);
  EXPECT_THAT(buttons, ElementsAre("open=Open", "snooze_0=Snooze 0", "snooze_1=Snooze 1",
                                   "snooze_2=Snooze 2", "snooze_3=Snooze 3"));
  EXPECT_EQ(n.extras["id"], 29000000);
  EXPECT_EQ(n.extras["entries"], json::parse(R"([{"taskId":"task-29000000",
                                                  "key":"2025-02-19T21:20:00.000Z"}])"));
  ASSERT_EQ(n.extras["snoozeActions"].size(), 6u);
  EXPECT_EQ(n.extras["snoozeActions"][0]["until"], "2025-02-20T07:30:00.000Z");
  // The sixth action has no button but is still carried, with its absent time written as null.
  EXPECT_TRUE(n.extras["snoozeActions"][5]["until"].is_null());

  // Without lines the text falls back to the body.
  t.lines.clear();
  EXPECT_EQ(reminder_notification(t, "Open").text, "body 29000000");
}

TEST(ReminderClock, IsTheWallClockInWholeMilliseconds) {
  const std::int64_t before = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
  const std::int64_t now = wall_clock_ms();
  EXPECT_GE(now, before);
  // The wide margin allows for a slow machine but still catches a wrong unit: seconds would fall
  // below `before`, microseconds far above it.
  EXPECT_LT(now - before, 5'000);
}

struct ActionCase {
  const char* name;
  const char* action_id;
  const char* extras;
  bool raises;
  const char* event;  // the emitted payload, or nullptr for none
};

TEST(ToastActions, BecomeTheActionEventWithTheMatchingUntil) {
  // The list holds entries that must not mislead the lookup: an actionId that is a number, a
  // second "snooze_tomorrow" whose `until` must lose to the first, and an `until` that is a
  // number.
  const char* kExtras = R"({"id":5,"entries":[{"taskId":"t1","key":"k1"}],"snoozeActions":[
      {"actionId":7,"until":"wrong"},
      {"actionId":"snooze_tomorrow","label":"Tomorrow","until":"2025-02-20T07:30:00.000Z"},
      {"actionId":"snooze_tomorrow","label":"Again","until":"later"},
      {"actionId":"pick_time","label":"Pick","until":null},
      {"actionId":"snooze_unblocked","label":"Unblocked","until":3}]})";
  const ActionCase cases[] = {
      {"a snooze button gives its until and raises nothing", "snooze_tomorrow", kExtras, false,
       R"({"actionId":"snooze_tomorrow","entries":[{"taskId":"t1","key":"k1"}],"until":"2025-02-20T07:30:00.000Z"})"},
      {"pick_time raises the window and has no until", "pick_time", kExtras, true,
       R"({"actionId":"pick_time","entries":[{"taskId":"t1","key":"k1"}],"until":null})"},
      {"an until that is not text reads as null", "snooze_unblocked", kExtras, false,
       R"({"actionId":"snooze_unblocked","entries":[{"taskId":"t1","key":"k1"}],"until":null})"},
      {"a click on the toast raises it", "tap", kExtras, true,
       R"({"actionId":"tap","entries":[{"taskId":"t1","key":"k1"}],"until":null})"},
      {"open without entries raises but emits nothing", "open", R"({"id":5})", true, nullptr},
      {"unreadable entries emit nothing", "snooze_tomorrow", R"({"entries":[{"taskId":1}]})", false,
       nullptr},
      {"a toast without data emits nothing", "open", "null", true, nullptr},
  };
  for (const auto& c : cases) {
    int raised = 0;
    // Collecting every emission, not just the last, makes a duplicate event fail the test.
    std::vector<std::string> emitted;
    on_notification_action(
        {c.action_id, json::parse(c.extras)}, [&] { ++raised; },
        [&](std::string_view event, const json& payload) {
          emitted.push_back(std::string(event) + " " + payload.dump());
        });
    EXPECT_EQ(raised, c.raises ? 1 : 0) << c.name;
    if (c.event == nullptr) {
      EXPECT_THAT(emitted, IsEmpty()) << c.name;
    } else {
      // Both sides go through dump(), which writes object keys in sorted order, so the key order
      // in the table's text does not matter.
      EXPECT_THAT(emitted, ElementsAre("reminders://action " + json::parse(c.event).dump()))
          << c.name;
    }
  }
}

}  // namespace
}  // namespace quorvane
