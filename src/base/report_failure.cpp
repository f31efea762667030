// Reporting a failure that nothing above can take.
#include "base/report_failure.h"

#include <cstdio>
#include <exception>
#include <string>

namespace quorvane {

void report_failure(std::string_view context) noexcept {
  std::string what = "unknown error";
  try {
    if (const std::exception_ptr current = std::current_exception())
      std::rethrow_exception(current);
  } catch (const std::exception& error) {
    what = error.what();
  } catch (...) {
    // Not an exception type: the context alone says what failed.
  }
  std::fprintf(stderr, "warning: %.*s: %s\n", static_cast<int>(context.size()), context.data(),
               what.c_str());
}

}  // namespace quorvane
