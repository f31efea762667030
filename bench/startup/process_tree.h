// Peak resident memory of a process and its descendants, for the start-up benchmark.
#pragma once

#include <string>

// Peak resident memory in KiB: this process alone, and this process with every descendant
// (the web and network processes of the web view).
struct PeakMemory {
  long self_kib = 0;
  long tree_kib = 0;
};
PeakMemory peak_memory();

// The line each benchmark child prints once the page's script has run.
std::string ready_line(const PeakMemory& memory);
