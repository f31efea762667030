// Prints how long the reminder commands take for many toasts: one whole call as the web view's
// bridge makes it (the call's text read, the records read, the lists changed). Asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/call_text.h"
#include "base/state_registry.h"
#include "budget.h"
#include "lib/ipc_router.h"
#include "platform/notifier.h"
#include "reminders/records.h"
#include "reminders/reminders_state.h"
#include "reminders/scheduler.h"

namespace {

using namespace quorvane;
using Clock = std::chrono::steady_clock;

// Builds JSON call texts for a run of consecutive toast ids and times them in three stages,
// printing the median of seven runs. The first sends whole calls: schedule, the same schedule
// again, then cancel, all on one state, so each call depends on what the one before left behind.
// The second times the list helpers alone on 40,000 toasts. The third hands toasts already read to
// show_due_reminders, with a notifier that accepts everything at once. Trouble goes to stderr, and
// only toasts that can't be read end the program early.
std::string toast_text(int id) {
  // The id doubles as the due minute: 29000000 gives atMs 1740000000000, with expiry 600000 ms
  // (ten minutes) later. The LL suffix keeps the product out of int, which it would overflow.
  // Adding the id to 100000000000 keeps the last group of taskId at twelve digits.
  return R"({"id":)" + std::to_string(id) + R"(,"atMs":)" + std::to_string(id * 60000LL) +
         R"(,"expiresAtMs":)" + std::to_string(id * 60000LL + 600000) +
         R"(,"title":"Write the report","body":"Today 09:00","lines":[],"entries":[{"taskId":")" +
         "0190d5e4-7a1b-7c2d-8e3f-" + std::to_string(100000000000 + id) +
         R"(","key":"2026-12-16T09:00:00.000Z"}],"fingerprint":"f)" + std::to_string(id) +
         R"(","snoozeActions":[{"actionId":"snooze_tomorrow","label":"Tomorrow","until":)"
         R"("2026-12-17T07:30:00.000Z"},{"actionId":"pick_time","label":"Pick a time"}]})";
}

// Covers the ids from `first` to `first + count - 1`; cancel_text must get the same two numbers to
// name the same toasts. A count of 0 gives an empty items array.
std::string schedule_text(int first, int count) {
  std::string text = R"({"cmd":"reminders_schedule","args":{"openLabel":"Open","items":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += toast_text(first + i);
  }
  return text + "]}}";
}

std::string cancel_text(int first, int count) {
  std::string text = R"({"cmd":"reminders_cancel","args":{"ids":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += std::to_string(first + i);
  }
  return text + "]}}";
}

// One call read from its text, as the web view's bridge does; answers its time in ms.
double timed_call(StateRegistry& state, AppHandle& app, const std::string& text) {
  // The clock covers reading the text as well as routing the call; building the text is left to
  // the caller, outside it.
  const auto start = Clock::now();
  auto parsed = parse_call_text(text);
  CallOrigin origin{"main", true};
  origin.repeated_keys = std::move(parsed->repeated_keys);
  const std::string command = parsed->value["cmd"].get<std::string>();
  const Answer answer = route_call(state, app, origin, command, parsed->value["args"]);
  // Taken before the answer is looked at, so printing a refusal costs no measured time. A refused
  // call still returns its time.
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!answer) std::fprintf(stderr, "refused: %s\n", answer.error().c_str());
  return ms;
}

// Takes every notification as a desktop's server would, without drawing any.
class AcceptingNotifier : public platform::Notifier {
 public:
  Status set_action_listener(ActionListener) override { return done(); }
  // Succeeds without reaching a desktop, so the last stage measures the program's own work and not
  // a notification server's.
  Status show(const platform::Notification&) override { return done(); }
  bool allowed() override { return true; }
  Status open_settings() override { return done(); }
};

// Sorts its own copy, so the caller's order stays. Needs at least one value; with seven it picks
// index 3, the fourth smallest.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  constexpr int kRuns = 7;
  std::printf("toasts   schedule new ms   schedule again ms   cancel all ms   (median of %d)\n",
              kRuns);
  for (int count : {1000, 10000, 40000}) {
    const int first = 29000000;  // minutes since 1970: late 2025
    const std::string schedule = schedule_text(first, count);
    const std::string cancel = cancel_text(first, count);
    std::vector<double> fresh, again, cancelled;
    for (int run = 0; run < kRuns; ++run) {
      // A new state for each run, so the first schedule meets no toasts left by an earlier run.
      StateRegistry state;
      state.manage(std::make_unique<RemindersState>());
      AppHandle app;
      fresh.push_back(timed_call(state, app, schedule));
      // The same text again: every id in it was sent just before, so this times scheduling over
      // toasts already there.
      again.push_back(timed_call(state, app, schedule));
      cancelled.push_back(timed_call(state, app, cancel));
      // Starts at 1 so that a lock which never runs the lambda isn't mistaken for an empty list;
      // only a real size of 0 passes the check below.
      std::size_t left = 1;
      if (!state.get<RemindersState>()->locked(
              [&](ReminderLists& lists) { left = lists.pending.size(); })) {
        std::fprintf(stderr, "the reminders lock is poisoned\n");
      }
      if (left != 0) std::fprintf(stderr, "%zu toasts were not cancelled\n", left);
    }
    std::printf("%6d   %15.1f   %17.1f   %13.1f\n", count, median(fresh), median(again),
                median(cancelled));
    // Only the largest size has a budget; the smaller ones show how the time grows. 100 ms for
    // 40,000 toasts is 2.5 µs each.
    if (count == 40000) {
      // The window waits for each call: 40,000 toasts must not freeze it.
      const auto report = [](const char* what, const std::vector<double>& times) {
        bench::report_budget(what, median(times), *std::min_element(times.begin(), times.end()),
                             *std::max_element(times.begin(), times.end()), "ms", 100);
      };
      report("reminders_cancel of 40,000 toasts (whole call)", cancelled);
    }
  }
  // The lists alone, without the call's text: what indexing by id changed.
  std::vector<ScheduledToast> toasts(40000);
  // Only the id is set, and the ids are distinct, so the 40,000 toasts never collide with each
  // other.
  for (int i = 0; i < 40000; ++i) toasts[i].id = 29000000 + i;
  std::vector<std::int32_t> ids;
  for (const ScheduledToast& toast : toasts) ids.push_back(toast.id);
  std::vector<double> upsert_new, upsert_again, remove_all;
  for (int run = 0; run < kRuns; ++run) {
    // Shared by the three timings below, whose order matters: fill an empty list, upsert the ids
    // it now holds, then remove them all.
    std::vector<ScheduledToast> pending;
    const auto timed = [](auto&& work) {
      const auto start = Clock::now();
      work();
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    upsert_new.push_back(timed([&] { upsert_by_id(pending, toasts); }));
    upsert_again.push_back(timed([&] { upsert_by_id(pending, toasts); }));
    remove_all.push_back(timed([&] { remove_by_ids(pending, ids); }));
  }
  std::printf("lists of 40,000: upsert new %.1f ms, upsert again %.1f ms, remove all %.1f ms\n",
              median(upsert_new), median(upsert_again), median(remove_all));
  bench::report_budget("the pending list: 40,000 toasts upserted by id", median(upsert_again),
                       *std::min_element(upsert_again.begin(), upsert_again.end()),
                       *std::max_element(upsert_again.begin(), upsert_again.end()), "ms", 100);
  // Toasts that fall due in one turn, shown on the main thread and recorded as delivered.
  std::printf("toasts due at once   shown and recorded ms   (median of %d)\n", kRuns);
  for (const int count : {2500, 5000, 10000, 20000}) {
    std::vector<ScheduledToast> due;
    std::string items = "[";
    for (int i = 0; i < count; ++i) items += (i > 0 ? "," : "") + toast_text(29000000 + i);
    // The toasts are read once, outside the clock, and the same `due` list serves every run of
    // this size.
    if (!read_scheduled_toasts(nlohmann::json::parse(items + "]"), due)) {
      std::fprintf(stderr, "the toasts were not read\n");
      return 1;
    }
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
      // New for each run, so deliveries recorded by one run can't affect the next.
      RemindersState reminders;
      AcceptingNotifier notifier;
      const auto start = Clock::now();
      show_due_reminders(reminders, notifier, due, "Open", {});
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("%18d   %21.1f\n", count, median(times));
    // 500 ms for 20,000 toasts allows 25 µs for each one shown and recorded.
    if (count == 20000) {
      bench::report_budget("20,000 due toasts shown and recorded in one turn", median(times),
                           *std::min_element(times.begin(), times.end()),
                           *std::max_element(times.begin(), times.end()), "ms", 500);
    }
  }
  std::printf("(the text of 40,000 toasts is %.1f MB)\n",
              static_cast<double>(schedule_text(0, 40000).size()) / 1e6);
  return 0;
}
