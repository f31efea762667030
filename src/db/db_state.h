// The one SQLite connection behind its mutex, as host state; every statement runs inside it.
// The connection is opaque here, where every layer above sees it: only the database layer's own
// header db/sqlite/connection.h, which those layers cannot reach, shows SQLite's handles.
#pragma once

#include <filesystem>
#include <memory>
#include <utility>

#include "base/answer.h"
#include "base/poisonable.h"

namespace quorvane {

// The open connection, defined in db/sqlite/connection.h.
struct DbConnection;

// Closes the connection; defined by the database layer.
struct DbConnectionCloser {
  void operator()(DbConnection* connection) const;
};
using DbConnectionHandle = std::unique_ptr<DbConnection, DbConnectionCloser>;

// The host state that owns the one connection. Opened without SQLite's own mutex, so the
// connection is only ever touched inside `with_connection`. Any thread may call; calls are
// serialised by the connection's poisonable lock.
class DbState {
 public:
  DbState(DbConnectionHandle conn, std::filesystem::path file)
      : conn_(std::move(conn)), file_(std::move(file)) {}

  // The database file's full path, so that a damaged file can be named to the user. Any thread.
  const std::filesystem::path& file() const { return file_; }

  // Runs `body(sqlite3*)` under the lock and returns its Answer; see Poisonable::locked. Defined
  // in db/sqlite/connection.h: only code that may see SQLite can call it.
  template <typename Body>
  Answer with_connection(Body&& body);

 private:
  Poisonable<DbConnectionHandle> conn_;
  const std::filesystem::path file_;
};

}  // namespace quorvane
