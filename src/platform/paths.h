#pragma once

#include <filesystem>

namespace quorvane::platform {

// Where the program keeps its files.
class Paths {
 public:
  virtual ~Paths() = default;
  // The identifier's application-data folder, created private to the user when missing. A folder
  // that cannot be created is still answered; opening files in it then reports the failure.
  virtual std::filesystem::path app_data_dir() = 0;
};

}  // namespace quorvane::platform
