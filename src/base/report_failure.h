// Reporting a failure that nothing above can take: a catch at a thread's top or a C callback.
#pragma once

#include <string_view>

namespace quorvane {

// Inside a catch block: writes "warning: <context>: <what the exception says>" to stderr, so no
// caught error is dropped without a word.
void report_failure(std::string_view context) noexcept;

}  // namespace quorvane
