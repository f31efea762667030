// The database layer's side of the connection: SQLite's own handles. Reached only by the database
// layer and by the tools and tests that drive SQLite (their targets link quorvane_db_sqlite).
#pragma once

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string_view>
#include <utility>

#include "base/answer.h"
#include "base/result.h"
#include "db/db_state.h"

namespace quorvane {

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteConnection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

struct DbConnection {
  SqliteConnection sqlite;
};

template <typename Body>
Answer DbState::with_connection(Body&& body) {
  return conn_.locked([&](DbConnectionHandle& conn) -> Answer {
    return std::forward<Body>(body)(conn->sqlite.get());
  });
}

// Runs one statement that must not return rows on `db` (the caller holds the DbState mutex).
// The failure's text reaches the page unchanged.
Status execute_statement(sqlite3* db, std::string_view sql, const nlohmann::json& params);

}  // namespace quorvane
