// Binding, running and reading statements, and the three statement commands.
#include "db/statements.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "base/json_text.h"
#include "db/sqlite/connection.h"

namespace quorvane {
namespace {

constexpr std::string_view kMultipleStatements = "Multiple statements provided";
constexpr std::string_view kExecuteReturnedRows =
    "Execute returned results - did you mean to call query?";
constexpr std::string_view kNoStatement = "No SQL statement provided";
constexpr std::string_view kTransactionControl =
    "Transaction statements are not allowed: each command runs in a transaction of its own";
constexpr std::string_view kOtherDatabase =
    "Statements that reach another database file are not allowed (ATTACH, DETACH, VACUUM INTO)";

// The kind of a SQLite failure, by its primary result code.
ErrorCode sqlite_code(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ErrorCode::busy;
    case SQLITE_CONSTRAINT:
      return ErrorCode::constraint;
    case SQLITE_MISMATCH:
      return ErrorCode::mismatch;
    case SQLITE_CORRUPT:
      return ErrorCode::corrupt;
    case SQLITE_NOTADB:
      return ErrorCode::not_a_database;
    case SQLITE_CANTOPEN:
      return ErrorCode::cannot_open;
    case SQLITE_IOERR:
      return ErrorCode::io;
    case SQLITE_FULL:
      return ErrorCode::full;
    case SQLITE_READONLY:
      return ErrorCode::read_only;
    case SQLITE_AUTH:
      return ErrorCode::refused;
    case SQLITE_RANGE:
    case SQLITE_TOOBIG:
      return ErrorCode::argument;
    default:
      return ErrorCode::failed;
  }
}

// The connection's last failure: SQLite's message unchanged, with its kind.
Failure connection_error(sqlite3* db) {
  return fail(sqlite_code(sqlite3_extended_errcode(db)), sqlite3_errmsg(db));
}

// SQLite's message; for a generic error with a known position, the statement and the offset too.
Failure prepare_error(sqlite3* db, std::string_view whole_sql, int offset_base) {
  std::string text = sqlite3_errmsg(db);
  const int offset = sqlite3_error_offset(db);
  if ((sqlite3_extended_errcode(db) & 0xFF) == SQLITE_ERROR && offset >= 0) {
    text += " in ";
    text += whole_sql;
    text += " at offset ";
    text += std::to_string(offset + offset_base);
  }
  return fail(sqlite_code(sqlite3_extended_errcode(db)), std::move(text));
}

// True when `rest` holds only white space, semicolons and comments, as SQLite reads them.
bool only_trivia(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size()) {
    const char c = rest[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ';') {
      ++i;
    } else if (c == '-' && i + 1 < rest.size() && rest[i + 1] == '-') {
      const std::size_t end = rest.find('\n', i);
      i = end == std::string_view::npos ? rest.size() : end + 1;
    } else if (c == '/' && i + 1 < rest.size() && rest[i + 1] == '*') {
      const std::size_t end = rest.find("*/", i + 2);
      i = end == std::string_view::npos ? rest.size() : end + 2;  // unterminated: to the end
    } else {
      return false;
    }
  }
  return true;
}

// Pragmas that only read: the schema of one table or index, a check, or a setting's value.
// Those of the first kind take what they read as their argument.
constexpr std::array<std::string_view, 9> kReadingPragmasWithArgument = {
    "table_info",       "table_xinfo",       "index_info",      "index_xinfo", "index_list",
    "foreign_key_list", "foreign_key_check", "integrity_check", "quick_check"};
constexpr std::array<std::string_view, 19> kReadingPragmas = {
    "page_count",     "page_size",    "freelist_count",  "user_version",  "application_id",
    "schema_version", "data_version", "max_page_count",  "journal_mode",  "foreign_keys",
    "encoding",       "auto_vacuum",  "compile_options", "database_list", "table_list",
    "function_list",  "pragma_list",  "collation_list",  "module_list"};

bool is_one_of(std::string_view name, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The refusal of one pragma, or nothing when it only reads the data file. A pragma that sets
// something (writable_schema, query_only, max_page_count = n, journal_mode = off, ...) would
// change how the file is kept or break every later write of the process.
std::optional<Failure> pragma_refusal(const char* name, const char* argument, const char* schema) {
  const std::string_view pragma = name != nullptr ? name : "";
  const bool in_main = schema == nullptr || std::string_view(schema) == "main";
  if (in_main && is_one_of(pragma, kReadingPragmasWithArgument)) return std::nullopt;
  if (in_main && argument == nullptr && is_one_of(pragma, kReadingPragmas)) return std::nullopt;
  if (argument != nullptr && is_one_of(pragma, kReadingPragmas)) {
    return fail(ErrorCode::refused,
                "PRAGMA " + std::string(pragma) + " may only be read: setting it is not allowed");
  }
  return fail(ErrorCode::refused, "PRAGMA " + std::string(pragma) +
                                      " is not allowed: only pragmas that read the database run");
}

// What the authorizer refused while one statement was prepared; the first refusal counts.
struct Refusal {
  std::optional<Failure> failure;
};

// A page's BEGIN would stay open across commands, and a COMMIT inside a batch would end the
// batch's own transaction early; ATTACH and DETACH reach files other than the data file; a
// writing pragma changes how the file is kept. SQLite asks while preparing, before anything runs.
int authorize(void* context, int action, const char* first, const char* second, const char* schema,
              const char*) {
  std::optional<Failure> failure;
  switch (action) {
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
      failure = fail(ErrorCode::refused, std::string(kTransactionControl));
      break;
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      failure = fail(ErrorCode::refused, std::string(kOtherDatabase));
      break;
    case SQLITE_PRAGMA:
      failure = pragma_refusal(first, second, schema);
      break;
    default:
      return SQLITE_OK;
  }
  if (!failure) return SQLITE_OK;
  auto& refusal = *static_cast<Refusal*>(context);
  if (!refusal.failure) refusal.failure = std::move(failure);
  return SQLITE_DENY;
}

// The next word of `sql` from `at` (letters, digits and underscores), skipping white space,
// comments and quoted names or texts; empty at the end.
std::string_view next_word(std::string_view sql, std::size_t& at) {
  while (at < sql.size()) {
    const char c = sql[at];
    if (c == '-' && at + 1 < sql.size() && sql[at + 1] == '-') {
      const std::size_t end = sql.find('\n', at);
      at = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (c == '/' && at + 1 < sql.size() && sql[at + 1] == '*') {
      const std::size_t end = sql.find("*/", at + 2);
      at = end == std::string_view::npos ? sql.size() : end + 2;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const std::size_t end = sql.find(c == '[' ? ']' : c, at + 1);
      at = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_') {
      const std::size_t start = at;
      while (at < sql.size() &&
             (std::isalnum(static_cast<unsigned char>(sql[at])) != 0 || sql[at] == '_')) {
        ++at;
      }
      return sql.substr(start, at - start);
    } else {
      ++at;
    }
  }
  return {};
}

bool same_word(std::string_view word, std::string_view upper) {
  return word.size() == upper.size() &&
         std::equal(word.begin(), word.end(), upper.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == b;
         });
}

// VACUUM INTO writes a copy of the database to another file; SQLite asks no authorizer for it.
bool is_vacuum_into(std::string_view statement) {
  std::size_t at = 0;
  if (!same_word(next_word(statement, at), "VACUUM")) return false;
  for (std::string_view word = next_word(statement, at); !word.empty();
       word = next_word(statement, at)) {
    if (same_word(word, "INTO")) return true;
  }
  return false;
}

// The authorizer installed on the connection for as long as it lives, so that every statement
// prepared meanwhile (and any SQLite prepares again after a schema change) is checked. Installing
// one marks every live statement for preparing again, so a batch installs it once, not per
// statement.
class AuthorizerScope {
 public:
  AuthorizerScope(sqlite3* db, Refusal& refusal) : db_(db) {
    sqlite3_set_authorizer(db_, authorize, &refusal);
  }
  ~AuthorizerScope() { sqlite3_set_authorizer(db_, nullptr, nullptr); }
  AuthorizerScope(const AuthorizerScope&) = delete;
  AuthorizerScope& operator=(const AuthorizerScope&) = delete;

 private:
  sqlite3* db_;
};

// Prepares exactly one statement while an AuthorizerScope over `refusal` is installed; a second
// statement in the text, and a statement that leaves the data file or changes how it is kept,
// are refused before anything runs.
Result<SqliteStatement> prepare_checked(sqlite3* db, std::string_view sql, Refusal& refusal) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  refusal.failure.reset();
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  SqliteStatement stmt(raw);
  if (refusal.failure) return std::move(*refusal.failure);
  if (rc != SQLITE_OK) return prepare_error(db, sql, 0);
  if (stmt && is_vacuum_into(sqlite3_sql(stmt.get()))) {
    return fail(ErrorCode::refused, std::string(kOtherDatabase));
  }
  if (!stmt) return fail(ErrorCode::argument, std::string(kNoStatement));
  const auto used = static_cast<std::size_t>(tail - sql.data());
  if (used < sql.size() && !only_trivia(sql.substr(used))) {
    return fail(ErrorCode::argument, std::string(kMultipleStatements));
  }
  return stmt;
}

Result<SqliteStatement> prepare_single(sqlite3* db, std::string_view sql) {
  Refusal refusal;
  const AuthorizerScope scope(db, refusal);
  return prepare_checked(db, sql, refusal);
}

// Converts one JSON value to its SQL value and binds it at `index`.
int json_to_sql_value(sqlite3_stmt* stmt, int index, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
      return sqlite3_bind_null(stmt, index);
    case Type::boolean:
      return sqlite3_bind_int64(stmt, index, value.get<bool>() ? 1 : 0);
    case Type::number_integer:
      return sqlite3_bind_int64(stmt, index, value.get<std::int64_t>());
    case Type::number_unsigned: {
      const auto u = value.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return sqlite3_bind_int64(stmt, index, static_cast<std::int64_t>(u));
      }
      return sqlite3_bind_double(stmt, index, static_cast<double>(u));
    }
    case Type::number_float:
      return sqlite3_bind_double(stmt, index, value.get<double>());
    case Type::string: {
      const auto& text = value.get_ref<const std::string&>();
      return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    default: {
      // Arrays and objects: compact JSON, members in byte order (the json map keeps them so).
      const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
  }
}

Status bind_params(sqlite3* db, sqlite3_stmt* stmt, const nlohmann::json& params) {
  const int needed = sqlite3_bind_parameter_count(stmt);
  const std::size_t given = params.size();
  if (given != static_cast<std::size_t>(needed)) {
    return fail(ErrorCode::argument, "Wrong number of parameters passed to query. Got " +
                                         std::to_string(given) + ", needed " +
                                         std::to_string(needed));
  }
  int index = 1;
  for (const auto& value : params) {
    if (json_to_sql_value(stmt, index++, value) != SQLITE_OK) return connection_error(db);
  }
  return done();
}

// One member of a row: its name as JSON text with the colon, and the column it reads.
struct Member {
  std::string name;
  std::string key_text;
  int column;
};

// Members in byte order of their names; of columns that share a name the rightmost wins.
std::vector<Member> row_members(sqlite3_stmt* stmt) {
  const int count = sqlite3_column_count(stmt);
  std::vector<Member> members;
  members.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    members.push_back({name ? name : "", {}, i});
  }
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.name < b.name; });
  std::vector<Member> unique;
  unique.reserve(members.size());
  for (auto& member : members) {
    if (!unique.empty() && unique.back().name == member.name) {
      unique.back().column = member.column;  // stable sort: later columns come later
    } else {
      unique.push_back(std::move(member));
    }
  }
  for (auto& member : unique) {
    member.key_text = json_string(member.name);
    member.key_text += ':';
  }
  return unique;
}

// Appends the JSON text of one column of the current row, by its storage class in that row.
void sql_value_to_json(std::string& out, sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      append_json_integer(out, sqlite3_column_int64(stmt, column));
      return;
    case SQLITE_FLOAT:
      append_json_double(out, sqlite3_column_double(stmt, column));
      return;
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
      append_json_string(out, std::string_view(text ? text : "", text ? size : 0));
      return;
    }
    default:  // NULL and BLOB
      out += "null";
      return;
  }
}

// Binds, steps once and resets a statement that must not return rows.
Status run_prepared(sqlite3* db, sqlite3_stmt* stmt, const nlohmann::json& params) {
  if (Status bound = bind_params(db, stmt, params); !bound) return bound;
  // A write that returns rows (RETURNING) is refused before it runs, so a change is never made
  // and then reported as failed.
  if (sqlite3_column_count(stmt) > 0 && sqlite3_stmt_readonly(stmt) == 0) {
    return fail(ErrorCode::argument, std::string(kExecuteReturnedRows));
  }
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    sqlite3_reset(stmt);
    return fail(ErrorCode::argument, std::string(kExecuteReturnedRows));
  }
  if (rc != SQLITE_DONE) {
    Failure error = connection_error(db);
    sqlite3_reset(stmt);
    return error;
  }
  if (sqlite3_reset(stmt) != SQLITE_OK) return connection_error(db);
  return done();
}

// How many distinct statement texts one batch keeps prepared; texts past these are prepared
// for each run, as a batch of many different texts gains nothing from keeping them.
constexpr std::size_t kMostKeptTexts = 64;

// A batch sends the same few texts over and over (a change's row statement, its stamps and its
// outbox entry, for every change of a pull): each text is prepared once and run again for its
// later statements, as preparing a statement costs several times running it.
Status run_batch(sqlite3* db, const std::vector<SqlStatement>& statements) {
  Refusal refusal;
  const AuthorizerScope scope(db, refusal);
  // The keys view the texts of `statements`, which outlive the map.
  std::unordered_map<std::string_view, SqliteStatement> kept;
  for (const auto& statement : statements) {
    const std::string_view sql = statement.sql;
    if (const auto found = kept.find(sql); found != kept.end()) {
      if (Status ran = run_prepared(db, found->second.get(), statement.params); !ran) return ran;
      continue;
    }
    Result<SqliteStatement> prepared = prepare_checked(db, sql, refusal);
    if (!prepared) return prepared.failure();
    if (Status ran = run_prepared(db, prepared.value().get(), statement.params); !ran) return ran;
    if (kept.size() < kMostKeptTexts) kept.emplace(sql, std::move(prepared.value()));
  }
  return done();
}

void rollback_if_open(sqlite3* db) {
  if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace

Status execute_statement(sqlite3* db, std::string_view sql, const nlohmann::json& params) {
  Result<SqliteStatement> prepared = prepare_single(db, sql);
  if (!prepared) return prepared.failure();
  return run_prepared(db, prepared.value().get(), params);
}

Answer sqlite_execute(DbState& state, std::string_view sql, const nlohmann::json& params) {
  return state.with_connection([&](sqlite3* db) -> Answer {
    if (Status ran = execute_statement(db, sql, params); !ran) return ran.failure();
    return resolve_null();
  });
}

Answer sqlite_select(DbState& state, std::string_view sql, const nlohmann::json& params) {
  return state.with_connection([&](sqlite3* db) -> Answer {
    Result<SqliteStatement> prepared = prepare_single(db, sql);
    if (!prepared) return prepared.failure();
    sqlite3_stmt* stmt = prepared.value().get();
    const std::vector<Member> members = row_members(stmt);
    if (Status bound = bind_params(db, stmt, params); !bound) return bound.failure();

    // Rows are written into one buffer kept between calls, so a large answer grows no string
    // step by step; the answer then takes one copy of exactly its size.
    thread_local std::string buffer;
    constexpr std::size_t kKeptCapacity = 8u << 20;
    std::string& out = buffer;
    out.clear();
    out += '[';
    bool first_row = true;
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        Failure error = connection_error(db);
        sqlite3_reset(stmt);
        return error;
      }
      out += first_row ? "{" : ",{";
      first_row = false;
      bool first_member = true;
      for (const auto& member : members) {
        if (!first_member) out += ',';
        first_member = false;
        out += member.key_text;
        sql_value_to_json(out, stmt, member.column);
      }
      out += '}';
    }
    sqlite3_reset(stmt);
    out += ']';
    Answer answer = resolve(out);
    if (out.capacity() > kKeptCapacity) std::string().swap(out);
    return answer;
  });
}

Answer write_atomic(DbState& state, const std::vector<SqlStatement>& statements) {
  return state.with_connection([&](sqlite3* db) -> Answer {
    if (sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return connection_error(db);
    }
    if (Status ran = run_batch(db, statements); !ran) {
      rollback_if_open(db);
      return ran.failure();
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      Failure error = connection_error(db);
      rollback_if_open(db);
      return error;
    }
    return resolve_null();
  });
}

}  // namespace quorvane
