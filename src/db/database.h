#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "db/db_state.h"  // the one SQLite connection behind its mutex

namespace quorvane {

struct OpenDatabaseResult {
  std::unique_ptr<DbState> state;  // set on success
  std::string error;               // display text of the failure otherwise
};

// Creates `app_data_dir` (the identifier's folder) when missing and opens quorvane.sqlite in it
// with the connection settings of the host. Main thread, once, during setup.
OpenDatabaseResult open_database(const std::filesystem::path& app_data_dir);

}  // namespace quorvane
