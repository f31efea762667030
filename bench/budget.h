// A benchmark's figure beside its budget, printed as one machine-readable line that
// scripts/bench.sh gathers into its closing table. Benchmarks print; they never fail.
#pragma once

#include <cstdio>
#include <string>

namespace bench {

// `max` is the highest figure within budget.
inline void report_budget(const std::string& what, double value, double low, double high,
                          const char* unit, double max) {
  std::printf(
      "@budget {\"what\":\"%s\",\"value\":%.4f,\"low\":%.4f,\"high\":%.4f,\"unit\":\"%s\","
      "\"max\":%.4f}\n",
      what.c_str(), value, low, high, unit, max);
  std::fflush(stdout);
}

}  // namespace bench
