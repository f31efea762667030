#include "db/database.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "db/db_state.h"

namespace quorvane {
namespace {

constexpr std::string_view DATABASE_FILE_NAME = "quorvane.sqlite";

// Creates the folder private to the user (the tasks are nobody else's business); missing
// parents are made with the usual mode. Returns an error text, empty on success.
std::string ensure_private_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return {};
  if (std::filesystem::exists(dir, ec)) {
    return "the application data folder " + dir.string() + " exists but is not a folder";
  }
  if (dir.has_parent_path()) {
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) {
      return "unable to create the application data folder " + dir.string() + ": " + ec.message();
    }
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return "unable to create the application data folder " + dir.string() + ": " +
           std::strerror(errno);
  }
  if (!std::filesystem::is_directory(dir, ec)) {
    return "the application data folder " + dir.string() + " exists but is not a folder";
  }
  return {};
}

}  // namespace

OpenDatabaseResult open_database(const std::filesystem::path& app_data_dir) {
  std::error_code ec;
  // An absolute path keeps a folder named like "file:..." from being read as a URI.
  const std::filesystem::path dir = std::filesystem::absolute(app_data_dir, ec);
  if (ec) return {nullptr, "unable to resolve the application data folder: " + ec.message()};
  if (std::string error = ensure_private_folder(dir); !error.empty()) return {nullptr, error};

  const std::filesystem::path file = dir / DATABASE_FILE_NAME;
  sqlite3* raw = nullptr;
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  SqliteConnection conn(raw);
  if (rc != SQLITE_OK) {
    std::string text = conn ? sqlite3_errmsg(conn.get()) : sqlite3_errstr(rc);
    if ((rc & 0xFF) == SQLITE_CANTOPEN) text += ": " + file.string();
    return {nullptr, text};
  }
  sqlite3_extended_result_codes(conn.get(), 1);
  sqlite3_busy_timeout(conn.get(), 5000);
  return {std::make_unique<DbState>(std::move(conn)), {}};
}

}  // namespace quorvane
