// Where the program keeps its files; the one place that makes the data folder.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace quorvane::platform {

// Where the program keeps its files.
class Paths {
 public:
  virtual ~Paths() = default;
  // The identifier's application-data folder, created private to the user when missing, or why
  // it cannot be.
  virtual Result<std::filesystem::path> app_data_dir() = 0;
};

}  // namespace quorvane::platform
