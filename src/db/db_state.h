// The one SQLite connection behind its mutex, as host state; every statement runs inside it.
#pragma once

// The fence's stand-in lets the database layer's own headers through.
#define QUORVANE_DB_HEADER
#include <sqlite3.h>
#undef QUORVANE_DB_HEADER

#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "base/answer.h"
#include "base/poisonable.h"

namespace quorvane {

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteConnection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The host state that owns the one connection. Opened without SQLite's own mutex, so the
// connection is only ever touched inside `with_connection`. Any thread may call; calls are
// serialised by the connection's poisonable lock.
class DbState {
 public:
  DbState(SqliteConnection conn, std::filesystem::path file)
      : conn_(std::move(conn)), file_(std::move(file)) {}

  // The database file's full path, so that a damaged file can be named to the user. Any thread.
  const std::filesystem::path& file() const { return file_; }

  // Runs `body(sqlite3*)` under the lock and returns its Answer; see Poisonable::locked.
  template <typename Body>
  Answer with_connection(Body&& body) {
    return conn_.locked(
        [&](SqliteConnection& conn) -> Answer { return std::forward<Body>(body)(conn.get()); });
  }

 private:
  Poisonable<SqliteConnection> conn_;
  const std::filesystem::path file_;
};

}  // namespace quorvane
