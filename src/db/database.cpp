// Opens the database file with the host's connection settings.
#include "db/database.h"

#include <string>
#include <system_error>

#include "db/db_state.h"

namespace quorvane {
namespace {

constexpr std::string_view DATABASE_FILE_NAME = "quorvane.sqlite";

}  // namespace

Result<std::unique_ptr<DbState>> open_database(const std::filesystem::path& app_data_dir) {
  std::error_code ec;
  // An absolute path keeps a folder named like "file:..." from being read as a URI.
  const std::filesystem::path dir = std::filesystem::absolute(app_data_dir, ec);
  if (ec) return fail("unable to resolve the application data folder: " + ec.message());

  const std::filesystem::path file = dir / DATABASE_FILE_NAME;
  sqlite3* raw = nullptr;
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  SqliteConnection conn(raw);
  if (rc != SQLITE_OK) {
    std::string text = conn ? sqlite3_errmsg(conn.get()) : sqlite3_errstr(rc);
    const bool cannot_open = (rc & 0xFF) == SQLITE_CANTOPEN;
    if (cannot_open) text += ": " + file.string();
    return fail(cannot_open ? ErrorCode::cannot_open : ErrorCode::failed, std::move(text));
  }
  sqlite3_extended_result_codes(conn.get(), 1);
  sqlite3_busy_timeout(conn.get(), 5000);
  // No statement may damage the file on purpose (writing sqlite_master, shadow tables, ...).
  sqlite3_db_config(conn.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  return std::make_unique<DbState>(std::move(conn), file);
}

}  // namespace quorvane
