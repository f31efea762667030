// The statement commands on real SQLite, with the table of cases shared with the page's suite.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "answer_body.h"
#include "base/call_text.h"
#include "base/state_registry.h"
#include "db/database.h"
#include "db/sqlite/connection.h"
#include "db/statements.h"
#include "lib/ipc_router.h"

namespace quorvane {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Owns a folder for the length of a test. Declare it before a Host: locals are destroyed in
// reverse order, so the database is then closed before its folder is removed.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() /
            ("quorvane-db-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  // The error_code form ignores a failed removal, as throwing from a destructor would end the
  // whole test run.
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A host over a fresh database, called the way the page calls it.
class Host {
 public:
  // Makes the folder itself because open_database refuses a missing one. A failed open throws,
  // since a constructor cannot use the fatal assertions; the test framework reports the exception
  // as a failure.
  explicit Host(const fs::path& dir) {
    fs::create_directories(dir);
    Result<std::unique_ptr<DbState>> opened = open_database(dir);
    if (!opened) throw std::runtime_error(opened.error());
    // Taken before the pointer is moved into the registry. The move changes the owner and not the
    // object's address, so db_ stays good for as long as registry_ holds the state.
    db_ = opened.value().get();
    registry_.manage(std::move(opened.value()));
  }

  Answer call(std::string_view command, const json& args) {
    return route_call(registry_, app_, CallOrigin{"main", true}, command, args);
  }

  // A write_atomic call as the bridges take it when its text is in the plain form: its
  // statements read straight from the text. nullopt when the text is not in that form.
  std::optional<Answer> call_as_batch(std::string_view command, const json& args) {
    // Rebuilds the message text a page would send, with id, command and arguments, because this
    // reader works on text and not on a parsed value.
    std::optional<BatchCall> batch =
        read_batch_call(json{{"id", 1}, {"cmd", command}, {"args", args}}.dump());
    if (!batch) return std::nullopt;
    // The payload now carries the batch that was read, in place of JSON, and takes the same route
    // through the router as any other call.
    return route_call(registry_, app_, CallOrigin{"main", true}, "write_atomic",
                      Payload(std::move(batch->batch)));
  }

  Answer exec(const std::string& sql) {
    return call("sqlite_execute", {{"sql", sql}, {"params", json::array()}});
  }

  // Throws on a refusal so it can return plain rows; a broken query then fails the test with the
  // database's own message.
  json select(const std::string& sql) {
    Answer answer = call("sqlite_select", {{"sql", sql}, {"params", json::array()}});
    if (!answer.ok()) throw std::runtime_error(body_of(answer));
    return json::parse(body_of(answer));
  }

  // SQLite turns autocommit off between BEGIN and its end, so a zero here means a transaction is
  // open. The callback has to return an Answer, hence the null that is thrown away. The result
  // stays false if the callback is not run.
  bool in_transaction() {
    bool open = false;
    static_cast<void>(db_->with_connection([&](sqlite3* conn) {
      open = sqlite3_get_autocommit(conn) == 0;
      return resolve_null();
    }));
    return open;
  }

  // For tests that need to act inside the lock itself, which no command lets them do.
  DbState& db() { return *db_; }

 private:
  StateRegistry registry_;
  AppHandle app_;
  DbState* db_ = nullptr;
};

// ---- The shared table of statement cases (also run by the page's suite through the bridge).

struct SqlCase {
  // The whole case object from the file. run_case reads "cmd" and "args" from it, then either
  // "err" or "ok"; "setup", "code", "okText", "absentFile" and "after" are optional.
  json data;
};

// Failure messages show the case as JSON, not its bytes.
void PrintTo(const SqlCase& c, std::ostream* out) { *out << c.data.dump(); }

// Called to build the parameter list, before the test bodies run. A missing or malformed file
// makes the parse throw, so the cases cannot silently shrink to none.
std::vector<SqlCase> load_sql_cases() {
  std::ifstream in(std::string(QUORVANE_TEST_FIXTURES) + "/sql_cases.json");
  const json file = json::parse(in);
  std::vector<SqlCase> cases;
  for (const auto& item : file.at("cases")) cases.push_back({item});
  return cases;
}

// Test names may hold only letters, digits and underscores and must be unique. Index 3 with the
// name "a b-c" becomes "3_a_b_c"; the index keeps apart two names that turn out alike after the
// replacement.
std::string case_test_name(const testing::TestParamInfo<SqlCase>& info) {
  std::string name = std::to_string(info.index) + "_";
  for (const char c : info.param.data.at("name").get<std::string>()) {
    // The cast matters for bytes above 127: isalnum is undefined for negative values, and char may
    // be signed.
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}

class SharedSqlCase : public testing::TestWithParam<SqlCase> {};

void run_case(const json& c, bool as_batch);

// Each case runs on the command's value; a batch the bridges read straight from its text runs
// that way too, on a database of its own, and must answer alike.
TEST_P(SharedSqlCase, AnswersAsTheTableSays) {
  for (const bool as_batch : {false, true}) {
    // Adds the way of reading to each failure message, since both passes run the same checks. A
    // fatal assertion inside run_case leaves only that function, so the second pass still runs.
    SCOPED_TRACE(as_batch ? "read straight from the text" : "read as a value");
    run_case(GetParam().data, as_batch);
  }
}

// A function returning void, as the fatal assertions require. Each run gets its own folder and
// database, so the two passes cannot influence one another.
void run_case(const json& c, bool as_batch) {
  TempDir dir;
  Host host(dir.path());
  for (const auto& sql : c.value("setup", json::array())) {
    const Answer setup = host.exec(sql.get<std::string>());
    ASSERT_TRUE(setup.ok()) << "setup " << sql << ": " << body_of(setup);
  }

  const std::string command = c.at("cmd").get<std::string>();
  std::optional<Answer> batch_answer;
  if (as_batch) {
    batch_answer = host.call_as_batch(command, c.at("args"));
    // A case whose text cannot be read as a batch ends here without a failure; the pass before
    // this one has already checked it as a value.
    if (!batch_answer) return;
  }
  const Answer answer = as_batch ? std::move(*batch_answer) : host.call(command, c.at("args"));
  // A case with "err" expects a refusal with exactly that text. Otherwise "ok" is required, and
  // at() throws if the case has neither.
  if (c.contains("err")) {
    EXPECT_FALSE(answer.ok()) << body_of(answer);
    EXPECT_EQ(body_of(answer), c.at("err").get<std::string>());
    // Asks again whether the call failed: after an unexpected success, already reported above,
    // there is no code to read.
    if (c.contains("code") && !answer.ok()) {
      EXPECT_EQ(code_name(answer.code()), c.at("code").get<std::string>());
    }
  } else {
    ASSERT_TRUE(answer.ok()) << body_of(answer);
    EXPECT_EQ(json::parse(body_of(answer)), c.at("ok"));
    // The comparison above works on parsed values and overlooks spelling; a case adds "okText"
    // when the exact characters count as well.
    if (c.contains("okText")) {
      EXPECT_EQ(body_of(answer), c.at("okText").get<std::string>());
    }
  }
  // Whatever happened, no transaction outlives a command.
  EXPECT_FALSE(host.in_transaction());
  // For statements that could create a file elsewhere on disk: the path must not exist afterwards.
  if (c.contains("absentFile")) {
    EXPECT_FALSE(std::filesystem::exists(c.at("absentFile").get<std::string>()));
  }
  // Reads the database after the command, which shows what a refused call left behind as well as
  // what an accepted one wrote.
  if (c.contains("after")) {
    EXPECT_EQ(host.select(c.at("after").at("sql").get<std::string>()), c.at("after").at("rows"));
  }
}

INSTANTIATE_TEST_SUITE_P(SqlCases, SharedSqlCase, testing::ValuesIn(load_sql_cases()),
                         case_test_name);

// ---- Values whose exact JSON spelling matters.

TEST(RowEncoding, KeepsTheFullSigned64BitRangeInTheText) {
  TempDir dir;
  Host host(dir.path());
  // The smallest value is written as a subtraction because 9223372036854775808 does not fit a
  // signed 64-bit number. The answer is compared as text: a detour through a double would turn the
  // final 7 of the largest value into an 8.
  const Answer answer =
      host.call("sqlite_select",
                {{"sql", "SELECT 9223372036854775807 AS max, -9223372036854775807 - 1 AS min"},
                 {"params", json::array()}});
  ASSERT_TRUE(answer.ok()) << body_of(answer);
  EXPECT_EQ(body_of(answer), R"([{"max":9223372036854775807,"min":-9223372036854775808}])");
}

TEST(RowEncoding, RealsReadBackAsTheSameDouble) {
  // Covers the ends of the range, 5e-324 being the smallest double above zero and
  // 1.7976931348623157e308 the largest finite one. 3.0 is there because it could easily be written
  // as the integer 3.
  const std::vector<double> values = {0.1, 1e300, -2.5, 5e-324, 1.7976931348623157e308, -0.0, 3.0};
  TempDir dir;
  Host host(dir.path());
  ASSERT_TRUE(host.exec("CREATE TABLE r(v REAL)").ok());
  for (const double v : values) {
    ASSERT_TRUE(
        host.call("sqlite_execute", {{"sql", "INSERT INTO r VALUES (?)"}, {"params", {v}}}).ok());
  }
  const Answer answer = host.call(
      "sqlite_select", {{"sql", "SELECT v FROM r ORDER BY rowid"}, {"params", json::array()}});
  ASSERT_TRUE(answer.ok()) << body_of(answer);
  const json rows = json::parse(body_of(answer));
  ASSERT_EQ(rows.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // 3.0 has to keep a mark of being a real in the JSON text; a bare 3 would parse as an integer
    // and fail here.
    EXPECT_TRUE(rows[i]["v"].is_number_float()) << rows[i];
    // Exact equality is intended, with no tolerance: the text must carry enough digits to give
    // back the same double.
    EXPECT_EQ(rows[i]["v"].get<double>(), values[i]) << rows[i];
  }
}

TEST(RowEncoding, EscapesQuotesBackslashesAndControlCharactersInNamesAndValues) {
  TempDir dir;
  Host host(dir.path());
  const Answer answer = host.call(
      "sqlite_select", {{"sql", "SELECT ? AS \"a\"\"b\\\""}, {"params", {"q\"\\\n\t\x01"}}});
  ASSERT_TRUE(answer.ok()) << body_of(answer);
  EXPECT_EQ(body_of(answer), "[{\"a\\\"b\\\\\":\"q\\\"\\\\\\n\\t\\u0001\"}]");
}

// ---- write_atomic: all or nothing.

TEST(WriteAtomic, ABatchBrokenInTheMiddleLeavesExactlyWhatWasThereBefore) {
  TempDir dir;
  Host host(dir.path());
  ASSERT_TRUE(host.exec("CREATE TABLE item(id INTEGER PRIMARY KEY, label TEXT NOT NULL)").ok());
  ASSERT_TRUE(host.exec("INSERT INTO item VALUES (1, 'kept'), (2, 'kept too')").ok());

  json statements = json::array();
  // Fifty inserts, at indices 0 to 49, with ids 10 to 59. The update follows at 50, the delete at
  // 51 and the failing insert at 52, which is the position erased further down.
  for (int i = 10; i < 60; ++i) {
    statements.push_back({{"sql", "INSERT INTO item VALUES (?, ?)"}, {"params", {i, "new"}}});
  }
  statements.push_back(
      {{"sql", "UPDATE item SET label = ? WHERE id = 1"}, {"params", {"changed"}}});
  statements.push_back({{"sql", "DELETE FROM item WHERE id = 2"}, {"params", json::array()}});
  // Id 11 was already inserted by the second statement of this same batch, so the clash only shows
  // once much of the batch has run, including changes to the old rows.
  statements.push_back({{"sql", "INSERT INTO item VALUES (?, ?)"}, {"params", {11, "dup"}}});
  for (int i = 60; i < 100; ++i) {
    statements.push_back({{"sql", "INSERT INTO item VALUES (?, ?)"}, {"params", {i, "late"}}});
  }

  const Answer answer = host.call("write_atomic", {{"statements", statements}});
  EXPECT_FALSE(answer.ok());
  EXPECT_EQ(body_of(answer), "UNIQUE constraint failed: item.id");
  EXPECT_FALSE(host.in_transaction());
  // Both old rows are back as they were, so the update and the delete were undone along with the
  // inserts.
  EXPECT_EQ(host.select("SELECT id, label FROM item ORDER BY id"),
            json::parse(R"([{"id":1,"label":"kept"},{"id":2,"label":"kept too"}])"));

  // The connection goes on working: the same batch without its bad statement lands whole.
  statements.erase(statements.begin() + 52);
  ASSERT_TRUE(host.call("write_atomic", {{"statements", statements}}).ok());
  // Two rows from before, plus 50 and 40 inserts, less the one deleted: 91.
  EXPECT_EQ(host.select("SELECT count(*) AS n FROM item"), json::parse(R"([{"n":91}])"));
}

// A batch prepares a text once and runs it again for its later statements: each run binds its
// own values, and a schema change between runs is seen by the texts run after it.
TEST(WriteAtomic, ARepeatedTextRunsWithEachStatementsValuesAndSeesSchemaChangesBetween) {
  TempDir dir;
  Host host(dir.path());
  // Each call gives the identical SQL text with other values, which is what lets a prepared
  // statement be used again within the batch.
  const auto insert = [](const json& params) {
    return json{{"sql", "INSERT INTO item VALUES (?)"}, {"params", params}};
  };
  // The inserts name a table that the first statement creates, so their text cannot be prepared
  // before the batch begins to run. A long text, a null and a short text follow each other so that
  // a value left over from an earlier run would be seen.
  json statements = json::array({
      {{"sql", "CREATE TABLE item(label TEXT)"}, {"params", json::array()}},
      insert({"first"}),
      insert({std::string(100, 'x')}),
      insert(json::array({nullptr})),
      insert({"last"}),
  });
  const Answer written = host.call("write_atomic", {{"statements", statements}});
  ASSERT_TRUE(written.ok()) << body_of(written);
  EXPECT_EQ(host.select("SELECT label FROM item ORDER BY rowid"),
            json::parse(R"([{"label":"first"},{"label":")" + std::string(100, 'x') +
                        R"("},{"label":null},{"label":"last"}])"));

  // After a new column the same text no longer fits the table; wrong counts of values fail too.
  const std::vector<std::pair<json, std::string>> cases = {
      {json::array({insert({"a"}),
                    {{"sql", "ALTER TABLE item ADD COLUMN n INTEGER"}, {"params", json::array()}},
                    insert({"b"})}),
       "table item has 2 columns but 1 values were supplied"},
      {json::array({insert({"a"}), insert({"b", "c"})}),
       "Wrong number of parameters passed to query. Got 2, needed 1"},
      {json::array({insert({"a"}),
                    {{"sql", "PRAGMA user_version = 7"}, {"params", json::array()}},
                    insert({"b"})}),
       "PRAGMA user_version may only be read: setting it is not allowed"},
  };
  // In each batch the first insert works and the failure comes later, so there is always something
  // to undo. The order matters too: had the added column survived the first batch, the second
  // would fail with the column message instead of its own.
  for (const auto& [batch, error] : cases) {
    const Answer answer = host.call("write_atomic", {{"statements", batch}});
    EXPECT_FALSE(answer.ok());
    EXPECT_EQ(body_of(answer), error);
    EXPECT_FALSE(host.in_transaction());
  }
  // The four rows of the first batch and nothing from the three failed ones.
  EXPECT_EQ(host.select("SELECT count(*) AS n FROM item"), json::parse(R"([{"n":4}])"));
}

TEST(WriteAtomic, ACommitBlockedByAnotherReaderRollsTheBatchBack) {
  TempDir dir;
  Host host(dir.path());
  ASSERT_TRUE(host.exec("CREATE TABLE item(id INTEGER PRIMARY KEY)").ok());
  ASSERT_TRUE(host.exec("INSERT INTO item VALUES (1), (2)").ok());

  // A second connection in the middle of reading holds a shared lock, so COMMIT cannot finish.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "quorvane.sqlite").c_str(), &raw), SQLITE_OK);
  // Takes ownership of the raw handle. The statement declared after it is destroyed first, as
  // SQLite wants statements finalized before their connection closes.
  SqliteConnection other(raw);
  sqlite3_stmt* reading = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(other.get(), "SELECT id FROM item", -1, &reading, nullptr),
            SQLITE_OK);
  SqliteStatement reader(reading);
  // The table has two rows, so one step leaves the read unfinished and the lock held. This depends
  // on the database not using WAL mode, where a reader does not hold up a commit.
  ASSERT_EQ(sqlite3_step(reader.get()), SQLITE_ROW);

  // The insert itself can run beside a reader; it is COMMIT that needs the file to itself. SQLite
  // leaves the transaction open when COMMIT reports busy, so it has to be rolled back explicitly,
  // which the transaction check below confirms.
  const Answer answer = host.call(
      "write_atomic",
      {{"statements", {{{"sql", "INSERT INTO item VALUES (3)"}, {"params", json::array()}}}}});
  EXPECT_FALSE(answer.ok());
  EXPECT_EQ(body_of(answer), "database is locked");
  EXPECT_FALSE(host.in_transaction());

  // Lets go of the read before looking at the table. Row 3 must be absent even now, so the batch
  // was undone and not merely delayed.
  reader.reset();
  EXPECT_EQ(host.select("SELECT id FROM item ORDER BY id"), json::parse(R"([{"id":1},{"id":2}])"));
}

// ---- The poisoned lock.

TEST(PoisonedLock, AFailureInsideTheLockRefusesEveryLaterDatabaseCommand) {
  TempDir dir;
  Host host(dir.path());
  ASSERT_TRUE(host.exec("CREATE TABLE t(x)").ok());
  // The exception passes through with_connection to the caller, and the lock stays marked as
  // failed afterwards. The lambda names its return type because a body that only throws would
  // otherwise be deduced as void.
  EXPECT_THROW(static_cast<void>(
                   host.db().with_connection([](sqlite3*) -> Answer { throw std::bad_alloc(); })),
               std::bad_alloc);

  // A statement that would succeed on this table, so the refusals below can only come from the
  // lock.
  const json statement = {{"sql", "INSERT INTO t VALUES (1)"}, {"params", json::array()}};
  const Answer execute = host.call("sqlite_execute", statement);
  const Answer select =
      host.call("sqlite_select", {{"sql", "SELECT x FROM t"}, {"params", json::array()}});
  const Answer batch = host.call("write_atomic", {{"statements", {statement}}});
  // Goes through pointers because an initializer list of the answers themselves would have to copy
  // them.
  for (const Answer* answer : {&execute, &select, &batch}) {
    EXPECT_FALSE(answer->ok());
    EXPECT_EQ(answer->error(), "poisoned lock: another task failed inside");
    EXPECT_EQ(answer->code(), ErrorCode::poisoned);
  }
  // Commands that do not use the database still answer.
  EXPECT_TRUE(host.call("reminders_supported", json::object()).ok());
}

// ---- Opening the database file.

TEST(OpenDatabase, KeepsDataAcrossOpens) {
  TempDir dir;
  const fs::path app_dir = dir.path() / "share" / "com.quorvane.desktop";
  {
    // Lives only in this block, so the first connection is closed before the file is opened again.
    Host host(app_dir);
    ASSERT_TRUE(host.exec("CREATE TABLE t(x)").ok());
    ASSERT_TRUE(host.exec("INSERT INTO t VALUES ('kept')").ok());
  }
  EXPECT_TRUE(fs::is_regular_file(app_dir / "quorvane.sqlite"));

  Host reopened(app_dir);
  EXPECT_EQ(reopened.select("SELECT x FROM t"), json::parse(R"([{"x":"kept"}])"));
}

TEST(OpenDatabase, TheFileIsTheUsersAlone) {
  TempDir dir;
  const fs::path app_dir = dir.path() / "com.quorvane.desktop";
  fs::create_directories(app_dir);
  // Every permission bit of the group and of others; the owner's bits are left out and not
  // checked.
  const auto others = fs::perms::group_all | fs::perms::others_all;
  {
    Host host(app_dir);
    ASSERT_TRUE(host.exec("CREATE TABLE t(x)").ok());
  }
  EXPECT_EQ(fs::status(app_dir / "quorvane.sqlite").permissions() & others, fs::perms::none);

  // A file left open to others (by an older version, say) is closed at the next open.
  fs::permissions(app_dir / "quorvane.sqlite", fs::perms::owner_read | fs::perms::owner_write |
                                                   fs::perms::group_read | fs::perms::others_read);
  Host reopened(app_dir);
  // Opening tightens an existing file as well, not just one it has created.
  EXPECT_EQ(fs::status(app_dir / "quorvane.sqlite").permissions() & others, fs::perms::none);
  // The table is still there, so the permissions were changed on the same file and no new one was
  // put in its place.
  EXPECT_EQ(reopened.select("SELECT count(*) AS n FROM t"), json::parse(R"([{"n":0}])"));
}

TEST(OpenDatabase, ReportsWhyTheFileCannotBeOpened) {
  TempDir dir;
  // The stream is a temporary, destroyed at the end of the statement, so the file is written and
  // closed before it is used.
  std::ofstream(dir.path() / "plain-file") << "not a folder";
  // A folder bearing the database's own file name: the path exists but cannot be opened as a file.
  fs::create_directories(dir.path() / "db-is-folder" / "quorvane.sqlite");
  const std::string root = fs::absolute(dir.path()).string();

  struct Case {
    fs::path app_dir;
    std::string error;
  };
  // The folder is the platform's paths' to make: a missing one is not made here.
  const std::vector<Case> cases = {
      {dir.path() / "missing",
       "unable to open database file: " + root + "/missing/quorvane.sqlite"},
      {dir.path() / "plain-file",
       "unable to open database file: " + root + "/plain-file/quorvane.sqlite"},
      {dir.path() / "db-is-folder",
       "unable to open database file: " + root + "/db-is-folder/quorvane.sqlite"},
  };
  // Three different causes give the same wording with the full path of the database file, so the
  // path is what tells them apart.
  for (const auto& c : cases) {
    Result<std::unique_ptr<DbState>> result = open_database(c.app_dir);
    ASSERT_FALSE(result.ok()) << c.app_dir;
    EXPECT_EQ(result.error(), c.error);
  }
  // Checked after the loop, once opening inside the missing folder has been tried.
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

}  // namespace
}  // namespace quorvane
