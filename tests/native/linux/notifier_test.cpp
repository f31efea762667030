// The libnotify notifier against python3-dbusmock's notification daemon on a private bus: what
// the server receives, and an invoked action arriving as the page's reminder event.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <new>
#include <string>
#include <vector>

#include "linux/dbus_session.h"
#include "platform/linux/notifier.h"
#include "reminders/commands.h"
#include "reminders/scheduler.h"
#include "reminders/toast_actions.h"

namespace quorvane {
namespace {

using ::testing::ElementsAre;

// The mock service owns this name on the private bus. The helpers also pass it as the interface of
// the signals they have the mock emit.
constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// The arguments of one Notify call that the tests compare. The application name, replaced id and
// timeout are not kept.
struct NotifyCall {
  std::string app_icon;
  std::string summary;
  std::string body;
  // Flat, as on the wire: a key, then its label. So actions[1] labels the first action and
  // actions[3] the second.
  std::vector<std::string> actions;
  // Stays empty when the call had no such hint, or had one that is not a string.
  std::string desktop_entry;
};

// The bus daemon is shared by the suite, while the mock server lives for one test at most: start()
// brings it up and TearDown stops it. A test that never calls start() therefore runs with no
// notification server on the bus.
class NotifierOnTheBus : public ::testing::Test {
 protected:
  // Runs before the first fixture object is built, which matters because `session` binds to *bus_
  // during construction.
  static void SetUpTestSuite() { bus_ = new testing::DbusSession(); }
  static void TearDownTestSuite() {
    delete bus_;
    bus_ = nullptr;
  }
  // Dropping the mock also drops its call log and its id counter, so the counts and the ids 1 and
  // 2 used below hold whatever test ran before.
  void TearDown() override { session.stop_mocks(); }

  // `capabilities` is a space-separated list, such as "body actions", that the mock reports as its
  // own. The notifier's choice to escape texts or not is tested through it.
  void start(const std::string& capabilities) {
    ASSERT_TRUE(session.ready()) << "dbus-daemon did not start";
    ASSERT_TRUE(session.start_mock({"--template", "notification_daemon", "--parameters",
                                    nlohmann::json{{"capabilities", capabilities}}.dump()},
                                   kBusName));
  }

  // Counts the CloseNotification calls the mock has logged. A failed query also gives 0, so a
  // caller polling for a count simply asks again.
  std::size_t close_calls() {
    GVariant* reply =
        session.call(kBusName, kPath, "org.freedesktop.DBus.Mock", "GetMethodCalls",
                     g_variant_new("(s)", "CloseNotification"), G_VARIANT_TYPE("(a(tav))"));
    if (reply == nullptr) return 0;
    // The reply is a tuple holding one array, so child 0 is the list of calls. The child comes
    // with its own reference, and both are released below.
    GVariant* calls = g_variant_get_child_value(reply, 0);
    const std::size_t count = g_variant_n_children(calls);
    g_variant_unref(calls);
    g_variant_unref(reply);
    return count;
  }

  // Reads back the Notify calls from the mock's log, oldest first. A log entry is a timestamp and
  // the arguments, with each argument boxed in a variant. The result is empty when the query
  // fails, so tests check its size before indexing.
  std::vector<NotifyCall> notify_calls() {
    std::vector<NotifyCall> calls;
    GVariant* reply = session.call(kBusName, kPath, "org.freedesktop.DBus.Mock", "GetMethodCalls",
                                   g_variant_new("(s)", "Notify"), G_VARIANT_TYPE("(a(tav))"));
    if (reply == nullptr) return calls;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a(tav))", &iter);
    guint64 time = 0;
    GVariantIter* args = nullptr;
    // g_variant_iter_next hands out a new `args` iterator on each pass and does not free the last
    // one, hence the free at the end of the body.
    while (g_variant_iter_next(iter, "(tav)", &time, &args)) {
      std::vector<GVariant*> values;
      GVariant* value = nullptr;
      while ((value = g_variant_iter_next_value(args)) != nullptr) {
        // Takes the argument out of its box. The inner value has its own reference, so the box can
        // go at once while the value stays until the strings are copied.
        values.push_back(g_variant_get_variant(value));
        g_variant_unref(value);
      }
      NotifyCall call;
      // Positions follow Notify's signature: 0 application name, 1 replaced id, 2 icon, 3 summary,
      // 4 body, 5 actions, 6 hints, 7 timeout.
      call.app_icon = g_variant_get_string(values[2], nullptr);
      call.summary = g_variant_get_string(values[3], nullptr);
      call.body = g_variant_get_string(values[4], nullptr);
      gsize count = 0;
      // Only the array is allocated here; the strings still belong to values[5]. That is why
      // g_free is enough, and why they are copied before the values are released.
      const gchar** actions = g_variant_get_strv(values[5], &count);
      for (gsize i = 0; i < count; ++i) call.actions.emplace_back(actions[i]);
      g_free(actions);
      const gchar* entry = nullptr;
      // "&s" borrows the string from the hints, so it is copied while values[6] is still held.
      if (g_variant_lookup(values[6], "desktop-entry", "&s", &entry)) call.desktop_entry = entry;
      calls.push_back(call);
      for (GVariant* v : values) g_variant_unref(v);
      g_variant_iter_free(args);
    }
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return calls;
  }

  // Has the mock emit ActionInvoked, as if the user had clicked. The signal reaches the notifier
  // through the main context, so callers must spin afterwards before checking its effects.
  void invoke(guint32 id, const char* action) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&builder, "v", g_variant_new_uint32(id));
    g_variant_builder_add(&builder, "v", g_variant_new_string(action));
    GVariant* reply =
        session.call(kBusName, kPath, "org.freedesktop.DBus.Mock", "EmitSignal",
                     g_variant_new("(sssav)", kBusName, "ActionInvoked", "us", &builder), nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }

  // The server closes notification `id` by itself, as when it expires.
  void expire(guint32 id) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&builder, "v", g_variant_new_uint32(id));
    // The reason for closing; 1 stands for expired in the desktop notification specification.
    g_variant_builder_add(&builder, "v", g_variant_new_uint32(1));
    GVariant* reply = session.call(
        kBusName, kPath, "org.freedesktop.DBus.Mock", "EmitSignal",
        g_variant_new("(sssav)", kBusName, "NotificationClosed", "uu", &builder), nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }

  // Title and body hold both "&" and tags, so escaped and plain texts differ visibly. There are
  // five snooze choices although four are expected on the wire, which shows the limit at work.
  // Choice i ends on 2025-02-2i: "snooze_3" means 2025-02-23.
  ScheduledToast toast() {
    ScheduledToast t;
    t.id = 29000000;
    t.title = "Tom & <b>Jerry</b>";
    t.body = "Due <i>now</i> & then";
    t.entries = {{"t1", "2025-02-19T21:20:00.000Z"}};
    for (int i = 0; i < 5; ++i) {
      t.snooze_actions.push_back({"snooze_" + std::to_string(i), "Later " + std::to_string(i),
                                  "2025-02-2" + std::to_string(i) + "T07:30:00.000Z"});
    }
    return t;
  }

  static testing::DbusSession* bus_;
  // Evaluated for each fixture object, so bus_ must already be set by then.
  testing::DbusSession& session = *bus_;
};

testing::DbusSession* NotifierOnTheBus::bus_ = nullptr;

// With "body-markup" among the capabilities, summary and body must arrive escaped: "&" as "&amp;"
// and "<b>" as "&lt;b&gt;". Action labels stay as written.
TEST_F(NotifierOnTheBus, EscapesTheTextsForAServerThatReadsMarkupAndSendsTheButtonsInOrder) {
  start("body body-markup actions");
  platform::linux_backend::LibnotifyNotifier notifier("Quorvane", "com.quorvane.desktop",
                                                      "/run/icons/quorvane.png");
  ASSERT_TRUE(notifier.show(reminder_notification(toast(), "Open")).ok());
  const std::vector<NotifyCall> calls = notify_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].summary, "Tom &amp; &lt;b&gt;Jerry&lt;/b&gt;");
  EXPECT_EQ(calls[0].body, "Due &lt;i&gt;now&lt;/i&gt; &amp; then");
  // The click on the notification itself is labelled too, for a server that lists it: with the
  // title as it reads (an action's label is plain text), not as a second "Open".
  EXPECT_THAT(calls[0].actions,
              ElementsAre("default", "Tom & <b>Jerry</b>", "open", "Open", "snooze_0", "Later 0",
                          "snooze_1", "Later 1", "snooze_2", "Later 2", "snooze_3", "Later 3"));
  EXPECT_EQ(calls[0].desktop_entry, "com.quorvane.desktop");
  EXPECT_EQ(calls[0].app_icon, "/run/icons/quorvane.png");
}

// The same toast without "body-markup": escaping here would show the user a literal "&amp;". The
// Persian label checks that text outside ASCII arrives unchanged.
TEST_F(NotifierOnTheBus, SendsTheTextsAsTheyAreToAServerOfPlainText) {
  start("body actions");
  platform::linux_backend::LibnotifyNotifier notifier("Quorvane", "com.quorvane.desktop");
  ASSERT_TRUE(notifier.show(reminder_notification(toast(), "باز کن")).ok());
  const std::vector<NotifyCall> calls = notify_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].summary, "Tom & <b>Jerry</b>");
  EXPECT_EQ(calls[0].body, "Due <i>now</i> & then");
  // The click on the notification reads as its title; the button as the page labels it.
  EXPECT_EQ(calls[0].actions[1], "Tom & <b>Jerry</b>");
  EXPECT_EQ(calls[0].actions[3], "باز کن");
}

// Follows a click all the way: the mock's signal, the notifier's listener, on_notification_action,
// then the event for the page. A snooze must not raise the window, while a click on the
// notification itself must.
TEST_F(NotifierOnTheBus, AnInvokedActionReachesThePageAsTheReminderEvent) {
  start("body body-markup actions");
  platform::linux_backend::LibnotifyNotifier notifier("Quorvane", "com.quorvane.desktop");
  int raised = 0;
  std::vector<std::string> events;
  ASSERT_TRUE(notifier
                  .set_action_listener([&](const platform::NotificationAction& action) {
                    on_notification_action(
                        action, [&] { ++raised; },
                        [&](std::string_view event, const nlohmann::json& payload) {
                          events.push_back(std::string(event) + " " + payload.dump());
                        });
                  })
                  .ok());
  ASSERT_TRUE(notifier.show(reminder_notification(toast(), "Open")).ok());

  // The fresh mock numbers its notifications from 1, so this is the toast just shown.
  invoke(1, "snooze_3");
  ASSERT_TRUE(testing::spin_until([&] { return !events.empty(); }));
  EXPECT_EQ(raised, 0);
  // Snoozed: the notification is closed, not left on the screen.
  EXPECT_TRUE(testing::spin_until([&] { return close_calls() == 1; }));
  // `until` comes from the fourth snooze choice, and `key` is the second field of the toast's
  // entry. Comparing whole text works because nlohmann::json writes object keys in sorted order.
  EXPECT_EQ(
      events[0],
      R"(reminders://action {"actionId":"snooze_3","entries":[{"key":"2025-02-19T21:20:00.000Z","taskId":"t1"}],"until":"2025-02-23T07:30:00.000Z"})");

  // Another toast: the server's second notification.
  ScheduledToast next = toast();
  next.id += 1;
  ASSERT_TRUE(notifier.show(reminder_notification(next, "Open")).ok());
  invoke(2, "default");
  ASSERT_TRUE(testing::spin_until([&] { return events.size() == 2; }));
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(testing::spin_until([&] { return close_calls() == 2; }));
  // The wire key "default" reaches the page under the name "tap".
  EXPECT_THAT(events[1], ::testing::HasSubstr(R"("actionId":"tap")"));
}

TEST_F(NotifierOnTheBus, ANotifierGoneRightAfterTheServerClosedItsNotificationIsNotTouchedAgain) {
  start("body actions");
  bool closed = false;
  // Subscribed before the toast is shown, so the close cannot be missed. The callback has no
  // captures, as a C function pointer requires, and gets at `closed` through the user data.
  const guint subscription = g_dbus_connection_signal_subscribe(
      session.bus(), nullptr, kBusName, "NotificationClosed", kPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         gpointer flag) { *static_cast<bool*>(flag) = true; },
      &closed, nullptr);
  // Storage scribbled over once the notifier has gone, so a late touch cannot pass unseen by
  // reading what the notifier left there.
  using platform::linux_backend::LibnotifyNotifier;
  // The bytes belong to the test and outlive the notifier, so they can be overwritten after its
  // destructor. A plain byte array needs the explicit alignment to hold the object.
  alignas(LibnotifyNotifier) std::array<unsigned char, sizeof(LibnotifyNotifier)> storage{};
  auto* notifier = new (storage.data()) LibnotifyNotifier("Quorvane", "com.quorvane.desktop");
  ASSERT_TRUE(notifier->show(reminder_notification(toast(), "Open")).ok());

  expire(1);
  // Stops in the pass that delivered the close, before anything it left for later has run.
  ASSERT_TRUE(testing::spin_until([&] { return closed; }));
  // Ends the subscription while `closed`, which it points to, still exists.
  g_dbus_connection_signal_unsubscribe(session.bus(), subscription);
  // Placement new has no matching delete here, so the destructor is called by hand, and exactly
  // once.
  notifier->~LibnotifyNotifier();
  storage.fill(0xa5);
  // Runs the loop until nothing is pending, which gives work queued by the close its chance to
  // reach the overwritten bytes.
  EXPECT_TRUE(testing::spin_until([] { return g_main_context_pending(nullptr) == FALSE; }));
}

// start() is left out on purpose: the bus runs but nobody owns the notification name. Only the
// presence of an error text is checked, not its wording.
TEST_F(NotifierOnTheBus, WithoutAServerTheToastIsRefusedWithTheBusError) {
  ASSERT_TRUE(session.ready());
  platform::linux_backend::LibnotifyNotifier notifier("Quorvane", "com.quorvane.desktop");
  const Status refused = notifier.show(reminder_notification(toast(), "Open"));
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(refused.error().empty());
}

TEST_F(NotifierOnTheBus, NotificationsAreAllowedOnlyWhileAServerIsOnTheBus) {
  ASSERT_TRUE(session.ready());
  platform::linux_backend::LibnotifyNotifier notifier("Quorvane", "com.quorvane.desktop");
  // No server, and none the bus could start: nothing would show, so the page is told.
  EXPECT_FALSE(notifier.allowed());
  // The value is JSON text, so the quotation marks are part of it.
  EXPECT_EQ(reminders_health(&notifier).value(), "\"denied\"");
  start("body actions");
  EXPECT_TRUE(notifier.allowed());
  EXPECT_EQ(reminders_health(&notifier).value(), "\"granted\"");
  session.stop_mocks();
  // Polled rather than checked once, since the name may leave the bus a moment after the mock is
  // stopped.
  EXPECT_TRUE(testing::spin_until([&] { return !notifier.allowed(); }));
}

}  // namespace
}  // namespace quorvane
