// The host command table through the router: names, state and argument checks, device label.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "answer_body.h"
#include "db/database.h"
#include "device_label/device_label.h"
#include "lib/command_table.h"
#include "lib/ipc_router.h"
#include "platform/linux/host_name.h"
#include "platform/main_window.h"

namespace quorvane {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Kept by hand: a command added to the host table is covered by the routing test only once its
// name is added here too.
const std::vector<std::string> kHostCommands = {
    "sqlite_execute",          "sqlite_select",          "write_atomic",
    "secure_storage_get",      "secure_storage_set",     "secure_storage_remove",
    "reminders_schedule",      "reminders_cancel",       "reminders_remove_delivered",
    "reminders_list",          "reminders_supported",    "reminders_health",
    "reminders_open_settings", "reminders_set_enabled",  "device_label",
    "database_path",           "context_menu_set_labels"};

// Every command has its body now; a command routed before its body lands would be listed here.
const std::vector<std::string> kAbsentBodies = {};

// One host with its own registry and handle, reached through the router as a page would reach it.
// Without a database nothing is put in the registry, which is what brings out the "state not
// managed" answers.
class TableHost {
 public:
  explicit TableHost(bool with_database) {
    // The handle points at a member of this same object, so the object must stay where it was
    // built.
    app_.host_name = &host_name_;
    // Leaving here keeps dir_ empty, which the destructor takes as having nothing to remove.
    if (!with_database) return;
    std::random_device rd;
    // The random suffix keeps test processes running side by side out of each other's folder.
    dir_ = fs::temp_directory_path() / ("quorvane-table-test-" + std::to_string(rd()));
    // open_database does not make a missing folder, so it has to exist first.
    fs::create_directories(dir_);
    Result<std::unique_ptr<DbState>> opened = open_database(dir_);
    // If opening fails, nothing is managed and database commands answer with the missing state
    // text, so the failing row shows it.
    if (opened) registry_.manage(std::move(opened.value()));
  }
  // Runs before the members are destroyed, so the files go while the database is still open, which
  // Linux permits. The error_code form keeps a failed removal from throwing out of a destructor.
  ~TableHost() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  // The window is fixed to "main"; passing false for local plays a page from another origin.
  Answer call(std::string_view command, const Payload& payload, bool local = true) {
    return route_call(registry_, app_, CallOrigin{"main", local}, command, payload);
  }

 private:
  fs::path dir_;
  platform::linux_backend::SystemHostName host_name_;
  StateRegistry registry_;
  AppHandle app_;
};

// The field is the name of the command's state parameter, not the type of the state; the rows
// below use "state" for each command.
std::string state_text(const std::string& field, const std::string& command) {
  return "state not managed for field `" + field + "` on command `" + command +
         "`. You must call `.manage()` before using this command";
}

// The common frame around an argument error. missing() and bytes_text() put their detail into it,
// so a change of the frame is made once.
std::string args_text(const std::string& key, const std::string& command,
                      const std::string& detail) {
  return "invalid args `" + key + "` for command `" + command + "`: " + detail;
}

// For "params" and "sqlite_select" the result is: invalid args `params` for command
// `sqlite_select`: command sqlite_select missing required key params. Key and command both appear
// twice, in opposite order.
std::string missing(const std::string& key, const std::string& command) {
  return args_text(key, command, "command " + command + " missing required key " + key);
}

std::string bytes_text(const std::string& key, const std::string& command) {
  return args_text(key, command,
                   "command " + command + " expected a value for key " + key +
                       " but the IPC call used a bytes payload");
}

// A row also says whether the host has a database, because the state check comes before the
// argument checks and would hide their texts.
struct TableCase {
  const char* name;
  bool with_database;
  std::string command;
  Payload payload;
  bool ok;
  std::string body;  // the resolved JSON text, or the rejection text
};

// Several rows break more than one rule at once, and the expected text shows which check comes
// first. write_atomic without a database gets an array for its payload, yet the answer names the
// state; sqlite_execute with an empty object lacks both keys, yet only "sql" is named.
TEST(CommandTable, ChecksStateThenArgumentsInParameterOrderWithExactTexts) {
  // A valid payload for the misspelt names, so that nothing but the name can be the cause of the
  // refusal.
  const json select_ok = {{"sql", "SELECT 1 AS one"}, {"params", json::array()}};
  const std::vector<TableCase> cases = {
      {"a missing host state is reported before any argument", false, "sqlite_select",
       json::object(), false, state_text("state", "sqlite_select")},
      {"the missing state of write_atomic names its command", false, "write_atomic", json::array(),
       false, state_text("state", "write_atomic")},
      {"select without params names the missing key", true, "sqlite_select",
       json{{"sql", "SELECT 1"}}, false, missing("params", "sqlite_select")},
      {"the first JSON parameter is checked first", true, "sqlite_execute", json::object(), false,
       missing("sql", "sqlite_execute")},
      {"a payload that is not an object misses its first key", true, "sqlite_select",
       json::array({"SELECT 1", json::array()}), false, missing("sql", "sqlite_select")},
      {"a bytes payload is named as such", true, "sqlite_execute", RawBytes{1, 2, 3}, false,
       bytes_text("sql", "sqlite_execute")},
      {"a bytes payload for write_atomic names its key", true, "write_atomic", RawBytes{}, false,
       bytes_text("statements", "write_atomic")},
      {"a wrong type names the type found and the type expected", true, "sqlite_select",
       json{{"sql", "SELECT 1"}, {"params", json::object()}}, false,
       args_text("params", "sqlite_select", "invalid type: object, expected an array")},
      {"a null text is a type error", true, "sqlite_execute",
       json{{"sql", nullptr}, {"params", json::array()}}, false,
       args_text("sql", "sqlite_execute", "invalid type: null, expected a string")},
      {"statements that are not an array are a type error", true, "write_atomic",
       json{{"statements", "INSERT"}}, false,
       args_text("statements", "write_atomic", "invalid type: string, expected an array")},
      {"a statement of the wrong JSON type is named by its place", true, "write_atomic",
       json{{"statements", {true}}}, false,
       args_text("statements", "write_atomic",
                 "statement 0: invalid type: boolean, expected a statement {sql, params}")},
      {"payload members that no parameter reads are ignored", true, "sqlite_select",
       json{{"sql", "SELECT 1 AS one"}, {"params", json::array()}, {"extra", {1, 2}}}, true,
       R"([{"one":1}])"},
      {"a name differing only in letter case is not found", true, "SQLite_select", select_ok, false,
       "Command SQLite_select not found"},
      {"a name with a trailing blank is not found", true, "sqlite_select ", select_ok, false,
       "Command sqlite_select  not found"},
      {"an unknown name is not found", true, "drop_everything", json::object(), false,
       "Command drop_everything not found"},
      {"reminders_supported answers true with any payload", false, "reminders_supported",
       RawBytes{9}, true, "true"},
      {"reminders_supported ignores arguments", false, "reminders_supported", json{{"anything", 1}},
       true, "true"},
      {"database_path needs the database state", false, "database_path", json::object(), false,
       state_text("state", "database_path")},
  };
  for (const auto& c : cases) {
    // A new host for each row, so no row can see state or data left by another.
    TableHost host(c.with_database);
    const Answer answer = host.call(c.command, c.payload);
    EXPECT_EQ(answer.ok(), c.ok) << c.name << ": " << body_of(answer);
    // Compares the text itself, not parsed JSON, since the page receives these exact words.
    EXPECT_EQ(body_of(answer), c.body) << c.name;
  }
}

// Sends an empty object to each name. Commands that need arguments will refuse it, and that is
// fine: the test only asks that the name was found.
TEST(CommandTable, RoutesEveryNameAndRejectsAbsentBodiesClearly) {
  TableHost host(true);
  for (const auto& command : kHostCommands) {
    const Answer answer = host.call(command, json::object());
    EXPECT_NE(body_of(answer), "Command " + command + " not found") << command;
    const bool absent =
        std::find(kAbsentBodies.begin(), kAbsentBodies.end(), command) != kAbsentBodies.end();
    if (absent) {
      EXPECT_FALSE(answer.ok()) << command;
      EXPECT_EQ(body_of(answer), "Command " + command + std::string(kAbsentBodySuffix));
    }
  }
  StateRegistry registry;
  AppHandle app;
  // For a name outside its table the handler returns nothing instead of a rejection, which leaves
  // it to the caller to say "not found" or to try elsewhere.
  EXPECT_FALSE(invoke_handler(registry, app, "plugin:event|listen", json::object()).has_value());
}

// The expected value comes from the machine the test runs on, through the same trimming function,
// so it holds whatever the host is called and also where the lookup gives nothing.
TEST(CommandTable, DeviceLabelAnswersTheTrimmedHostNameOrNullAndNeverRejects) {
  const std::optional<std::string> label =
      device_label(platform::linux_backend::SystemHostName().host_name());
  const json expected = label ? json(*label) : json(nullptr);
  // Wrapped in Payload one by one to give the list a single type. The command takes no arguments,
  // so an object, a null and raw bytes must all get the same answer.
  for (const Payload& payload : {Payload(json::object()), Payload(json{{"x", 1}}),
                                 Payload(json(nullptr)), Payload(RawBytes{1})}) {
    TableHost host(false);
    const Answer answer = host.call("device_label", payload);
    ASSERT_TRUE(answer.ok()) << body_of(answer);
    EXPECT_EQ(json::parse(body_of(answer)), expected);
  }
}

TEST(CommandTable, DatabasePathAnswersTheFullPathOfTheOpenFileWhateverTheArguments) {
  // The quotes and the non-ASCII letter are there on purpose: a path pasted into the answer
  // without JSON escaping would not parse below.
  const fs::path dir = fs::temp_directory_path() / "quorvane-path-test \"ä\"";
  fs::create_directories(dir);
  StateRegistry registry;
  AppHandle app;
  Result<std::unique_ptr<DbState>> opened = open_database(dir);
  ASSERT_TRUE(opened) << opened.error();
  // The registry takes over the opened database, so it stays open for all the calls that follow.
  registry.manage(std::move(opened.value()));
  // One payload carries a "path" of its own, to show that the page cannot steer the answer.
  for (const Payload& payload :
       {Payload(json::object()), Payload(json{{"path", "/etc"}}), Payload(RawBytes{1})}) {
    const Answer answer =
        route_call(registry, app, CallOrigin{"main", true}, "database_path", payload);
    ASSERT_TRUE(answer.ok()) << body_of(answer);
    EXPECT_EQ(json::parse(body_of(answer)), (dir / "quorvane.sqlite").string());
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// Stands in for the system lookup so that odd names can be tried on any machine; nullopt plays a
// lookup that failed.
class FixedHostName : public platform::HostName {
 public:
  explicit FixedHostName(std::optional<std::string> name) : name_(std::move(name)) {}
  std::optional<std::string> host_name() const override { return name_; }

 private:
  std::optional<std::string> name_;
};

TEST(CommandTable, DeviceLabelTrimsTheNameTheSystemGives) {
  struct Case {
    const char* name;
    std::optional<std::string> host_name;
    const char* answer;
  };
  // The answer column is JSON text, so its quotes belong to the value. U+00A0 takes two bytes in
  // UTF-8 and has to be trimmed as one character. A lone FF byte is never valid UTF-8 and becomes
  // U+FFFD. A name with nothing left after trimming is null, not an empty string.
  const Case cases[] = {
      {"a plain name", "desk-42", R"("desk-42")"},
      {"a no-break space at the end goes", "desk\u00A0", R"("desk")"},
      {"invalid bytes are repaired", "desk\xFF", "\"desk\uFFFD\""},
      {"white space only is null", " \t ", "null"},
      {"an empty name is null", "", "null"},
      {"a failed lookup is null", std::nullopt, "null"},
  };
  for (const auto& c : cases) {
    FixedHostName host_name(c.host_name);
    StateRegistry registry;
    AppHandle app;
    app.host_name = &host_name;
    const Answer answer =
        route_call(registry, app, CallOrigin{"main", true}, "device_label", json::object());
    EXPECT_TRUE(answer.ok()) << c.name;
    EXPECT_EQ(body_of(answer), c.answer) << c.name;
  }
}

// The origin is judged before the name: even "no_such_command" gets the refusal and not "not
// found", so such a page cannot find out which commands exist.
TEST(CallRouting, PagesOfAnotherOriginCanCallNothing) {
  TableHost host(true);
  // Declared as std::string, not auto, so that the literals can be joined with + in the expected
  // text.
  for (const std::string command :
       {"sqlite_select", "device_label", "plugin:event|listen", "no_such_command"}) {
    // These arguments would satisfy sqlite_select on a host with a database, which leaves the
    // origin as the only reason to refuse.
    const Answer answer =
        host.call(command, json{{"sql", "SELECT 1"}, {"params", json::array()}}, false);
    EXPECT_FALSE(answer.ok()) << command;
    EXPECT_EQ(
        body_of(answer),
        "Command " + command + " refused: the calling page is not one of the program's own pages");
  }
}

// Keeps the last labels it was given; the rest of a window is not asked for here.
class LabelWindow final : public platform::MainWindow {
 public:
  const std::string& label() const override { return label_; }
  void show() override {}
  void unminimize() override {}
  void set_focus() override {}
  void hide() override {}
  bool is_visible() const override { return false; }
  // Appends instead of overwriting, so the test can tell how often the window was given labels and
  // not just which came last.
  void set_context_menu_labels(platform::ContextMenuLabels labels) override {
    given.push_back(std::move(labels));
  }
  std::vector<platform::ContextMenuLabels> given;

 private:
  std::string label_ = "main";
};

// The values all differ, so two labels swapped on the way to the window would be noticed. The
// first three are not ASCII, to show that such text arrives unchanged.
json menu_texts() {
  return {{"cut", "برش"},
          {"copy", "کپی"},
          {"paste", "جای‌گذاری"},
          {"pasteAsPlainText", "p"},
          {"delete", "d"},
          {"selectAll", "s"},
          {"copyLinkAddress", "l"},
          {"noGuessesFound", "n"},
          {"ignoreSpelling", "i"},
          {"learnSpelling", "r"},
          {"ignoreGrammar", "g"}};
}

// A set of labels is read completely before the window is touched. One label that is missing or of
// the wrong type refuses the set as a whole, so the menu never ends up with a mixture.
TEST(CommandTable, ContextMenuLabelsReachTheWindowWholeOrNotAtAll) {
  const std::string command = "context_menu_set_labels";
  json without_copy = menu_texts();
  without_copy.erase("copy");
  json numbered = menu_texts();
  // All other labels stay valid, so handing them over one at a time would already have reached the
  // window before this one failed.
  numbered["selectAll"] = 3;
  struct Refused {
    const char* name;
    Payload payload;
    std::string text;
  };
  const std::vector<Refused> refused = {
      {"no labels", json::object(), missing("labels", command)},
      {"labels not an object", json{{"labels", json::array({"Cut"})}},
       args_text("labels", command, "invalid type: array, expected struct ContextMenuLabels")},
      {"a text left out", json{{"labels", without_copy}},
       args_text("labels", command, "missing field `copy`")},
      {"a text that is a number", json{{"labels", numbered}},
       args_text("labels", command, "invalid type: integer, expected a string")},
  };
  StateRegistry registry;
  LabelWindow window;
  AppHandle app;
  app.main_window = &window;
  // All refusals share one window, which makes the single emptiness check after the loop cover
  // every row.
  for (const Refused& c : refused) {
    const Answer answer = route_call(registry, app, CallOrigin{"main", true}, command, c.payload);
    EXPECT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(body_of(answer), c.text) << c.name;
  }
  EXPECT_TRUE(window.given.empty());

  const Answer set =
      route_call(registry, app, CallOrigin{"main", true}, command, json{{"labels", menu_texts()}});
  ASSERT_TRUE(set.ok()) << body_of(set);
  EXPECT_EQ(body_of(set), "null");
  // Exactly one entry: the accepted call arrived once. Fatal on a mismatch because the entry is
  // read next.
  ASSERT_EQ(window.given.size(), 1u);
  EXPECT_EQ(window.given[0].cut, "برش");
  EXPECT_EQ(window.given[0].paste, "جای‌گذاری");
  // The page's key is "delete", a reserved word in C++, so the field carries another name.
  EXPECT_EQ(window.given[0].delete_text, "d");
  EXPECT_EQ(window.given[0].copy_link_address, "l");
  EXPECT_EQ(window.given[0].ignore_grammar, "g");

  // Without a window (the test bridge) the page hears why.
  AppHandle no_window;
  // Sends the labels that were just accepted, so the missing window is the only thing left to
  // complain about.
  const Answer alone = route_call(registry, no_window, CallOrigin{"main", true}, command,
                                  json{{"labels", menu_texts()}});
  EXPECT_FALSE(alone.ok());
  EXPECT_EQ(body_of(alone), "the main window is not available");
}

}  // namespace
}  // namespace quorvane
