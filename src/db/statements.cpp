// Binding, running and reading statements, and the three statement commands.
#include "db/statements.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/json_text.h"

namespace quorvane {
namespace {

constexpr std::string_view kMultipleStatements = "Multiple statements provided";
constexpr std::string_view kExecuteReturnedRows =
    "Execute returned results - did you mean to call query?";
constexpr std::string_view kNoStatement = "No SQL statement provided";
constexpr std::string_view kTransactionControl =
    "Transaction statements are not allowed: each command runs in a transaction of its own";

std::string connection_error(sqlite3* db) { return sqlite3_errmsg(db); }

// SQLite's message; for a generic error with a known position, the statement and the offset too.
std::string prepare_error(sqlite3* db, std::string_view whole_sql, int offset_base) {
  std::string text = sqlite3_errmsg(db);
  const int offset = sqlite3_error_offset(db);
  if ((sqlite3_extended_errcode(db) & 0xFF) == SQLITE_ERROR && offset >= 0) {
    text += " in ";
    text += whole_sql;
    text += " at offset ";
    text += std::to_string(offset + offset_base);
  }
  return text;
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

struct Prepared {
  SqliteStatement stmt;
  std::string error;  // set when stmt is null
};

// Prepares exactly one statement; a second statement in the text is refused before anything
// runs.
Prepared prepare_single(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  // A page's BEGIN would stay open across commands, and a COMMIT inside a batch would end the
  // batch's own transaction early: SQLite reports both kinds while preparing, before anything runs.
  bool transaction_control = false;
  sqlite3_set_authorizer(
      db,
      [](void* seen, int action, const char*, const char*, const char*, const char*) {
        if (action != SQLITE_TRANSACTION && action != SQLITE_SAVEPOINT) return SQLITE_OK;
        *static_cast<bool*>(seen) = true;
        return SQLITE_DENY;
      },
      &transaction_control);
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  sqlite3_set_authorizer(db, nullptr, nullptr);
  SqliteStatement stmt(raw);
  if (transaction_control) return {nullptr, std::string(kTransactionControl)};
  if (rc != SQLITE_OK) return {nullptr, prepare_error(db, sql, 0)};
  if (!stmt) return {nullptr, std::string(kNoStatement)};
  const auto used = static_cast<std::size_t>(tail - sql.data());
  if (used < sql.size() && !only_trivia(sql.substr(used))) {
    return {nullptr, std::string(kMultipleStatements)};
  }
  return {std::move(stmt), {}};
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

std::optional<std::string> bind_params(sqlite3* db, sqlite3_stmt* stmt,
                                       const nlohmann::json& params) {
  const int needed = sqlite3_bind_parameter_count(stmt);
  const std::size_t given = params.size();
  if (given != static_cast<std::size_t>(needed)) {
    return "Wrong number of parameters passed to query. Got " + std::to_string(given) +
           ", needed " + std::to_string(needed);
  }
  int index = 1;
  for (const auto& value : params) {
    if (json_to_sql_value(stmt, index++, value) != SQLITE_OK) return connection_error(db);
  }
  return std::nullopt;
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

std::optional<std::string> run_batch(sqlite3* db, const std::vector<SqlStatement>& statements) {
  for (const auto& statement : statements) {
    if (auto error = execute_statement(db, statement.sql, statement.params)) return error;
  }
  return std::nullopt;
}

void rollback_if_open(sqlite3* db) {
  if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace

std::optional<std::string> execute_statement(sqlite3* db, std::string_view sql,
                                             const nlohmann::json& params) {
  Prepared prepared = prepare_single(db, sql);
  if (!prepared.stmt) return std::move(prepared.error);
  sqlite3_stmt* stmt = prepared.stmt.get();
  if (auto error = bind_params(db, stmt, params)) return error;
  // A write that returns rows (RETURNING) is refused before it runs, so a change is never made
  // and then reported as failed.
  if (sqlite3_column_count(stmt) > 0 && sqlite3_stmt_readonly(stmt) == 0) {
    return std::string(kExecuteReturnedRows);
  }
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    sqlite3_reset(stmt);
    return std::string(kExecuteReturnedRows);
  }
  if (rc != SQLITE_DONE) {
    std::string error = connection_error(db);
    sqlite3_reset(stmt);
    return error;
  }
  if (sqlite3_reset(stmt) != SQLITE_OK) return connection_error(db);
  return std::nullopt;
}

Answer sqlite_execute(DbState& state, std::string_view sql, const nlohmann::json& params) {
  return state.with_connection([&](sqlite3* db) {
    if (auto error = execute_statement(db, sql, params)) return fail(std::move(*error));
    return resolve_null();
  });
}

Answer sqlite_select(DbState& state, std::string_view sql, const nlohmann::json& params) {
  return state.with_connection([&](sqlite3* db) {
    Prepared prepared = prepare_single(db, sql);
    if (!prepared.stmt) return fail(std::move(prepared.error));
    sqlite3_stmt* stmt = prepared.stmt.get();
    const std::vector<Member> members = row_members(stmt);
    if (auto error = bind_params(db, stmt, params)) return fail(std::move(*error));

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
        std::string error = connection_error(db);
        sqlite3_reset(stmt);
        return fail(std::move(error));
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
    Answer answer = resolve(std::string(out));
    if (out.capacity() > kKeptCapacity) std::string().swap(out);
    return answer;
  });
}

Answer write_atomic(DbState& state, const std::vector<SqlStatement>& statements) {
  return state.with_connection([&](sqlite3* db) {
    if (sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return fail(connection_error(db));
    }
    if (auto error = run_batch(db, statements)) {
      rollback_if_open(db);
      return fail(std::move(*error));
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::string error = connection_error(db);
      rollback_if_open(db);
      return fail(std::move(error));
    }
    return resolve_null();
  });
}

}  // namespace quorvane
