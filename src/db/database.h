// Opening the one SQLite database of the program.
#pragma once

#include <filesystem>
#include <memory>

#include "base/result.h"
#include "db/db_state.h"  // the one SQLite connection behind its mutex

namespace quorvane {

// Opens quorvane.sqlite in `app_data_dir` (the identifier's folder, made by the platform's
// paths) with the connection settings of the host. Main thread, once, during setup.
Result<std::unique_ptr<DbState>> open_database(const std::filesystem::path& app_data_dir);

}  // namespace quorvane
