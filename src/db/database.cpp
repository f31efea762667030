// Opens the database file with the host's connection settings.
#include "db/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "db/sqlite/connection.h"

namespace quorvane {
namespace {

constexpr std::string_view DATABASE_FILE_NAME = "quorvane.sqlite";

// Makes the file, when missing, readable by this user alone (SQLite would make it 0644, and its
// journals take the file's mode), and closes an existing one to other users. A file that cannot
// be opened here is left to SQLite, which says why.
void keep_private(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat info {};
  if (fstat(fd, &info) == 0 && (info.st_mode & 077) != 0) fchmod(fd, info.st_mode & 0700);
  ::close(fd);
}

}  // namespace

void DbConnectionCloser::operator()(DbConnection* connection) const { delete connection; }

Result<std::unique_ptr<DbState>> open_database(const std::filesystem::path& app_data_dir) {
  std::error_code ec;
  // An absolute path keeps a folder named like "file:..." from being read as a URI.
  const std::filesystem::path dir = std::filesystem::absolute(app_data_dir, ec);
  if (ec) return fail("unable to resolve the application data folder: " + ec.message());

  const std::filesystem::path file = dir / DATABASE_FILE_NAME;
  keep_private(file);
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
  return std::make_unique<DbState>(DbConnectionHandle(new DbConnection{std::move(conn)}), file);
}

}  // namespace quorvane
