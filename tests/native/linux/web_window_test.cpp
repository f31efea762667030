// The real web view under Xvfb: the answers of the page's calls, what its own context menu offers
// on a right-click, and that no download it starts goes through.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/capabilities.h"
#include "linux/main_context.h"
#include "platform/linux/web_window.h"

namespace quorvane::platform::linux_backend {
namespace {

using quorvane::testing::spin_until;

constexpr const char* kPage = R"(<!doctype html><html><body style="margin:0">
<a id="link" href="https://example.invalid/file.zip"
   style="position:absolute;left:10px;top:10px;width:200px;height:40px;display:block">a link</a>
<textarea id="field" style="position:absolute;left:10px;top:100px;width:300px;height:80px">
some text</textarea>
<p style="position:absolute;left:10px;top:250px">plain text</p>
<script>
var menus = 0;
addEventListener('contextmenu', function () { document.title = 'menus ' + ++menus; });
document.title = 'ready';
</script>
</body></html>)";

// Runs `script` as an async function body in the page and waits for its answer as text (empty
// when it threw); false when no answer came.
bool run_async_script(WebKitWebView* view, const std::string& script, std::string& got) {
  bool done = false;
  struct Out {
    std::string* got;
    bool* done;
  } out{&got, &done};
  webkit_web_view_call_async_javascript_function(
      view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* answer = static_cast<Out*>(data);
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value != nullptr) {
          gchar* read = jsc_value_to_string(value);
          *answer->got = read != nullptr ? read : "";
          g_free(read);
          g_object_unref(value);
        }
        *answer->done = true;
      },
      &out);
  return spin_until([&] { return done; });
}

// The actions of one menu as the web view would show it after the window's filter.
struct Seen {
  std::vector<WebKitContextMenuAction> actions;
  std::vector<bool> separators;
  std::vector<std::string> labels;
  GtkTextDirection direction = GTK_TEXT_DIR_NONE;  // the one GTK lays the menu out in
};

// The text an entry shows; WebKitGTK gives it only through the entry's GtkAction.
std::string label_of(WebKitContextMenuItem* item) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkAction* action = webkit_context_menu_item_get_action(item);
  const gchar* label = action != nullptr ? gtk_action_get_label(action) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  return label != nullptr ? label : "";
}

gboolean record_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                     gpointer data) {
  Seen seen;
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    seen.separators.push_back(webkit_context_menu_item_is_separator(item) != FALSE);
    seen.actions.push_back(webkit_context_menu_item_get_stock_action(item));
    seen.labels.push_back(webkit_context_menu_item_is_separator(item) ? "" : label_of(item));
  }
  seen.direction = gtk_widget_get_default_direction();
  static_cast<std::vector<Seen>*>(data)->push_back(std::move(seen));
  return TRUE;  // the test only looks; no popup
}

class WebWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (gtk_init_check(nullptr, nullptr) == FALSE) GTEST_SKIP() << "no display";
    WebWindowOptions options;
    options.profile = {"main", "index.html", "Quorvane", 640, 480, true};
    options.assets = [](std::string_view path) -> Result<ServedAsset> {
      if (path == "/index.html") return ServedAsset{"text/html", kPage};
      if (path == "/report.bin") return ServedAsset{"application/x-stuff", std::string(4096, 'x')};
      return fail(ErrorCode::not_found, "asset not found");
    };
    window_ = GtkWebWindow::create(std::move(options));
    g_signal_connect(window_->web_view(), "context-menu", G_CALLBACK(record_menu), &seen_);
    window_->load("index.html");
    ASSERT_TRUE(spin_until([&] {
      const char* title = webkit_web_view_get_title(window_->web_view());
      return title != nullptr && std::string(title) == "ready";
    }));
  }

  // A right-click at a point of the view, as the pointer gives it; done once the page saw it
  // and the web view had its chance to offer a menu.
  void right_click(double x, double y) {
    ++clicks_;
    GtkWidget* view = GTK_WIDGET(window_->web_view());
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
      event->button.send_event = TRUE;
      event->button.time = GDK_CURRENT_TIME;
      event->button.x = x;
      event->button.y = y;
      event->button.button = GDK_BUTTON_SECONDARY;
      gdk_event_set_device(event, gdk_seat_get_pointer(seat));
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
    const std::string title = "menus " + std::to_string(clicks_);
    ASSERT_TRUE(spin_until([&] {
      const char* now = webkit_web_view_get_title(window_->web_view());
      return now != nullptr && now == title;
    }));
    // The web process sends the menu before it answers a script asked after the page's event.
    bool answered = false;
    webkit_web_view_evaluate_javascript(
        window_->web_view(), "0", -1, nullptr, nullptr, nullptr,
        +[](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; },
        &answered);
    ASSERT_TRUE(spin_until([&] { return answered; }));
  }

  // Runs a script in the page and waits for its answer.
  void run(const char* script) {
    bool answered = false;
    webkit_web_view_evaluate_javascript(
        window_->web_view(), script, -1, nullptr, nullptr, nullptr,
        +[](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; },
        &answered);
    ASSERT_TRUE(spin_until([&] { return answered; }));
  }

  int clicks_ = 0;
  std::vector<Seen> seen_;
  std::unique_ptr<GtkWebWindow> window_;
};

const std::set<WebKitContextMenuAction> kEditing = {
    WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
    WEBKIT_CONTEXT_MENU_ACTION_DELETE,
    WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
    WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
    WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
};

void expect_only_editing(const Seen& seen, const char* where) {
  for (std::size_t i = 0; i < seen.actions.size(); ++i) {
    if (seen.separators[i]) {
      EXPECT_TRUE(i > 0 && i + 1 < seen.actions.size() && !seen.separators[i - 1])
          << where << ": a separator at an end or twice";
      continue;
    }
    EXPECT_TRUE(kEditing.contains(seen.actions[i]))
        << where << ": entry with action " << seen.actions[i];
  }
}

// The page's calls and their answers through the view's message channel: texts in ASCII, in
// Persian, beyond the Basic Multilingual Plane, repaired invalid bytes, and a long one, each
// arrive as the host wrote them.
TEST_F(WebWindowTest, AnswersReachThePageAsTheHostWroteThem) {
  const std::map<std::string, std::string> texts = {
      {"ascii", "plain text"},
      {"persian", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xE2\x80\x8F \xDB\xB1\xDB\xB2"},
      {"emoji", "\xF0\x9F\x98\x80 done"},
      {"invalid",
       "a\xFF"
       "b"},
      {"empty", ""},
      {"long", std::string(3'000'000, 'x') + "\xD8\xB3"},
  };
  window_->set_call_handler(
      [&texts](const CallOrigin&, std::string_view command, const Payload&) -> Answer {
        return resolve(nlohmann::json(texts.at(std::string(command)))
                           .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      });
  for (const auto& [command, text] : texts) {
    const std::string script = "return window.__QUORVANE_HOST__.invoke(JSON.stringify({cmd: '" +
                               command +
                               "', args: {}})).then(function (reply) {"
                               "  var value = JSON.parse(reply).ok;"
                               "  return value.length < 100 ? value : value.length + ':' +"
                               "    value.slice(-2);"
                               "});";
    std::string got;
    ASSERT_TRUE(run_async_script(window_->web_view(), script, got)) << command;
    const std::string expected = command == "long"      ? "3000001:x\xD8\xB3"
                                 : command == "invalid" ? "a\xEF\xBF\xBD"
                                                          "b"
                                                        : text;
    EXPECT_EQ(got, expected) << command;
  }
}

// A key the call's own object gives twice is refused before any command runs; one inside the
// arguments reaches the command table, its path taken from the arguments.
TEST_F(WebWindowTest, AKeyGivenTwiceInTheCallIsRefusedAndOneInItsArgumentsIsPassedOn) {
  std::vector<std::string> commands;
  std::vector<RepeatedKey> repeated;
  window_->set_call_handler(
      [&](const CallOrigin& origin, std::string_view command, const Payload&) -> Answer {
        commands.emplace_back(command);
        repeated = origin.repeated_keys;
        return resolve_null();
      });
  const auto reply_to = [&](const std::string& text) {
    const std::string script =
        "return window.__QUORVANE_HOST__.invoke(" + nlohmann::json(text).dump() + ");";
    std::string got;
    EXPECT_TRUE(run_async_script(window_->web_view(), script, got)) << text;
    return nlohmann::json::parse(got, nullptr, false);
  };
  const std::pair<const char*, const char*> refused[] = {
      {R"({"cmd":"sqlite_select","cmd":"nope","args":{}})", "cmd"},
      {R"({"cmd":"sqlite_select","args":{"sql":"a"},"args":{}})", "args"},
  };
  for (const auto& [text, key] : refused) {
    const nlohmann::json reply = reply_to(text);
    ASSERT_TRUE(reply.is_object()) << text;
    EXPECT_FALSE(reply.contains("ok")) << text;
    EXPECT_EQ(reply.value("err", ""),
              std::string("malformed host call: duplicate field `") + key + "`")
        << text;
  }
  EXPECT_TRUE(commands.empty());
  const nlohmann::json passed =
      reply_to(R"({"cmd":"write_atomic","args":{"statements":[{"sql":"a","sql":"b"}]}})");
  EXPECT_TRUE(passed.contains("ok"));
  ASSERT_EQ(commands, std::vector<std::string>{"write_atomic"});
  EXPECT_EQ(repeated, (std::vector<RepeatedKey>{{{"statements", "0"}, "sql"}}));
}

TEST_F(WebWindowTest, ARightClickOffersOnlyEditingEntriesAndCopyingALink) {
  right_click(40, 25);
  right_click(60, 130);
  // On the page itself WebKit offers only back, forward, reload and the like: no menu at all.
  right_click(400, 400);
  right_click(40, 25);
  ASSERT_EQ(seen_.size(), 3u);
  for (const Seen* on_link : {&seen_[0], &seen_[2]}) {
    expect_only_editing(*on_link, "on a link");
    EXPECT_NE(std::find(on_link->actions.begin(), on_link->actions.end(),
                        WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD),
              on_link->actions.end());
  }
  const Seen& in_field = seen_[1];
  expect_only_editing(in_field, "in a text field");
  for (const WebKitContextMenuAction action :
       {WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}) {
    EXPECT_NE(std::find(in_field.actions.begin(), in_field.actions.end(), action),
              in_field.actions.end())
        << "missing action " << action;
  }
}

TEST_F(WebWindowTest, TheKeptEntriesShowThePagesTextsAndKeepTheirActions) {
  ContextMenuLabels labels;
  labels.cut = "برش";
  labels.copy = "کپی";
  labels.paste = "جای‌گذاری";
  labels.paste_as_plain_text = "جای‌گذاری به‌صورت متن ساده";
  labels.delete_text = "حذف";
  labels.select_all = "انتخاب همه";
  labels.copy_link_address = "کپی نشانی پیوند";
  labels.no_guesses_found = "پیشنهادی نیست";
  labels.ignore_spelling = "نادیده گرفتن املا";
  labels.learn_spelling = "افزودن به واژه‌نامه";
  labels.ignore_grammar = "نادیده گرفتن دستور زبان";
  const std::map<WebKitContextMenuAction, std::string> expected = {
      {WEBKIT_CONTEXT_MENU_ACTION_CUT, labels.cut},
      {WEBKIT_CONTEXT_MENU_ACTION_COPY, labels.copy},
      {WEBKIT_CONTEXT_MENU_ACTION_PASTE, labels.paste},
      {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, labels.paste_as_plain_text},
      {WEBKIT_CONTEXT_MENU_ACTION_DELETE, labels.delete_text},
      {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, labels.select_all},
      {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, labels.copy_link_address},
      {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, labels.no_guesses_found},
      {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, labels.ignore_spelling},
      {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, labels.learn_spelling},
      {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR, labels.ignore_grammar},
  };

  // Before the page gives its texts the entries keep WebKit's own.
  right_click(40, 25);
  ASSERT_EQ(seen_.size(), 1u);
  const auto own = std::find(seen_[0].actions.begin(), seen_[0].actions.end(),
                             WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD);
  ASSERT_NE(own, seen_[0].actions.end());
  const std::string webkit_text =
      seen_[0].labels[static_cast<std::size_t>(own - seen_[0].actions.begin())];
  EXPECT_FALSE(webkit_text.empty());
  EXPECT_NE(webkit_text, labels.copy_link_address);

  window_->set_context_menu_labels(labels);
  right_click(40, 25);
  right_click(60, 130);
  ASSERT_EQ(seen_.size(), 3u);
  std::set<WebKitContextMenuAction> shown;
  for (const Seen* seen : {&seen_[1], &seen_[2]}) {
    expect_only_editing(*seen, "with the page's texts");
    for (std::size_t i = 0; i < seen->actions.size(); ++i) {
      if (seen->separators[i]) continue;
      const auto it = expected.find(seen->actions[i]);
      if (it == expected.end()) continue;  // a spelling guess shows the guessed word
      EXPECT_EQ(seen->labels[i], it->second) << "entry with action " << seen->actions[i];
      shown.insert(seen->actions[i]);
    }
  }
  for (const WebKitContextMenuAction action :
       {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}) {
    EXPECT_TRUE(shown.contains(action)) << "missing action " << action;
  }
}

// The menu is laid out in the page's direction, read again whenever the page gives its texts
// (it does when its language changes), whatever GTK's own direction is.
TEST_F(WebWindowTest, TheMenuFollowsThePagesDirection) {
  gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR);
  ContextMenuLabels persian;
  persian.copy = "کپی";
  run("document.documentElement.dir = 'rtl'");
  window_->set_context_menu_labels(persian);
  run("0");
  right_click(40, 25);
  ContextMenuLabels english;
  english.copy = "Copy";
  run("document.documentElement.dir = 'ltr'");
  window_->set_context_menu_labels(english);
  run("0");
  right_click(40, 25);
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].direction, GTK_TEXT_DIR_RTL);
  EXPECT_EQ(seen_[1].direction, GTK_TEXT_DIR_LTR);
}

TEST_F(WebWindowTest, EveryDownloadTheViewStartsIsCancelled) {
  struct Outcome {
    bool cancelled = false;
    bool finished = false;
  } outcome;
  // A download asked of the view itself, as "Download Linked File" would.
  WebKitDownload* download =
      webkit_web_view_download_uri(window_->web_view(), "quorvane://localhost/report.bin");
  const auto destination = std::filesystem::temp_directory_path() / "quorvane-download-probe.bin";
  std::filesystem::remove(destination);
  const std::string destination_uri = "file://" + destination.string();
  webkit_download_set_destination(download, destination_uri.c_str());
  g_signal_connect(
      download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer data) {
        static_cast<Outcome*>(data)->cancelled =
            g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
      }),
      &outcome);
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                     static_cast<Outcome*>(data)->finished = true;
                   }),
                   &outcome);
  EXPECT_TRUE(spin_until([&] { return outcome.finished; }));
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_FALSE(std::filesystem::exists(destination));
  g_object_unref(download);
}

// A page that keeps crashing leaves the crash page; asking for the window (as a second launch
// does) and the crash page's own button each load the app's page again.
TEST_F(WebWindowTest, AfterACrashLoopShowingTheWindowOrItsButtonLoadsTheAppAgain) {
  WebKitWebView* view = window_->web_view();
  const auto title_is = [&](const std::string& expected) {
    return spin_until([&] {
      const char* title = webkit_web_view_get_title(view);
      return title != nullptr && title == expected;
    });
  };
  const auto crash = [&] {
    // The title shows when the next page is there: the crashing one is marked first.
    webkit_web_view_evaluate_javascript(view, "document.title = 'crashing'", -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    ASSERT_TRUE(title_is("crashing"));
    webkit_web_view_terminate_web_process(view);
  };
  // Two crashes within the minute: the page is loaded again by itself.
  for (int i = 0; i < 2; ++i) {
    crash();
    ASSERT_TRUE(title_is("ready")) << "crash " << i + 1;
  }
  // The third: the crash page, with its button, and no reload.
  crash();
  ASSERT_TRUE(title_is("Quorvane"));
  EXPECT_STREQ(webkit_web_view_get_uri(view), "quorvane://localhost/crashed");

  window_->show();
  ASSERT_TRUE(title_is("ready"));
  EXPECT_STREQ(webkit_web_view_get_uri(view), "quorvane://localhost/index.html");

  // Still within the minute: the next crash shows the crash page at once; its button brings
  // the app back.
  crash();
  ASSERT_TRUE(title_is("Quorvane"));
  webkit_web_view_evaluate_javascript(view, "document.querySelector('button').click()", -1, nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(title_is("ready"));
  EXPECT_STREQ(webkit_web_view_get_uri(view), "quorvane://localhost/index.html");
}

// A page that tries what the policy forbids and lists, in its title, each refusal it was told
// (the inline script and style come before its listener: what they did shows instead).
constexpr const char* kPolicyPage = R"(<!doctype html><html><head>
<script>window.inlineRan = true;</script>
<style>#styled { color: rgb(255, 0, 0); }</style>
<script src="/probe.js"></script></head><body><p id="styled">text</p></body></html>)";

constexpr const char* kProbe = R"JS(
var state = { refused: [], inline: window.inlineRan === true };
function show() { document.title = JSON.stringify(state); }
document.addEventListener('securitypolicyviolation', function (e) {
  state.refused.push(e.effectiveDirective);
  show();
});
addEventListener('DOMContentLoaded', async function () {
  var p = document.getElementById('styled');
  state.styleElement = getComputedStyle(p).color;
  p.style.color = 'rgb(0, 0, 255)';  // the page's own styles, through the object model
  state.styleObject = getComputedStyle(p).color;
  try { await fetch('/probe.js'); state.own = 'read'; } catch (e) { state.own = 'refused'; }
  try { await fetch('http://127.0.0.1:9/x'); state.other = 'read'; } catch (e) { state.other = 'refused'; }
  var frame = document.createElement('iframe');
  frame.src = '/index.html';
  document.body.appendChild(frame);
  var object = document.createElement('object');
  object.data = '/probe.js';
  document.body.appendChild(object);
  var script = document.createElement('script');
  script.src = 'http://127.0.0.1:9/x.js';
  document.head.appendChild(script);
  state.done = true;
  show();
});
)JS";

TEST(WebWindowPolicy, TheAppPagesPolicyKeepsEveryOtherOriginOut) {
  if (gtk_init_check(nullptr, nullptr) == FALSE) GTEST_SKIP() << "no display";
  WebWindowOptions options;
  options.profile = {"main", "index.html", "Quorvane", 640, 480, true};
  options.content_security_policy = content_security_policy();
  options.assets = [](std::string_view path) -> Result<ServedAsset> {
    if (path == "/index.html") return ServedAsset{"text/html", kPolicyPage};
    if (path == "/probe.js") return ServedAsset{"text/javascript", kProbe};
    return fail(ErrorCode::not_found, "asset not found");
  };
  auto window = GtkWebWindow::create(std::move(options));
  window->load("index.html");
  nlohmann::json state;
  const auto refused = [&](const std::string& directive) {
    for (const auto& seen : state.value("refused", nlohmann::json::array())) {
      if (seen.get<std::string>().starts_with(directive)) return true;
    }
    return false;
  };
  const bool settled = spin_until([&] {
    const char* title = webkit_web_view_get_title(window->web_view());
    state = nlohmann::json::parse(title != nullptr ? title : "", nullptr, false);
    return state.is_object() && state.value("done", false) && refused("connect-src") &&
           refused("frame-src") && refused("object-src") && refused("script-src");
  });
  ASSERT_TRUE(settled) << state.dump();
  EXPECT_FALSE(state["inline"].get<bool>()) << "an inline script ran";
  EXPECT_EQ(state["styleElement"], "rgb(0, 0, 0)") << "an inline style element applied";
  EXPECT_EQ(state["styleObject"], "rgb(0, 0, 255)");
  EXPECT_EQ(state["own"], "read");
  EXPECT_EQ(state["other"], "refused");
}

}  // namespace
}  // namespace quorvane::platform::linux_backend
