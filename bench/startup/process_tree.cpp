// Peak resident memory of a process and its descendants from /proc, for the start-up benchmark.
#include "process_tree.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

// Takes one snapshot of /proc as a map from parent to children, then walks down from the current
// process adding up each one's peak. Pages shared between processes count once in each, and the
// peaks need not coincide, so the tree figure can exceed what was ever in use at once.
long vm_hwm_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

int parent_of(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // A process name may itself hold spaces or brackets, so the fields are counted from the last
  // one: "42 (a) b) S 7" gives parent 7.
  auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  char state = 0;
  int ppid = -1;
  rest >> state >> ppid;
  return ppid;
}

}  // namespace

PeakMemory peak_memory() {
  std::multimap<int, int> children;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      int pid = std::atoi(entry->d_name);
      // Names such as "self" turn into 0 and are skipped.
      if (pid > 0) children.emplace(parent_of(pid), pid);
    }
    closedir(proc);
  }
  PeakMemory memory;
  memory.self_kib = vm_hwm_kib(getpid());
  std::vector<int> pending{getpid()};
  while (!pending.empty()) {
    int pid = pending.back();
    pending.pop_back();
    memory.tree_kib += vm_hwm_kib(pid);
    auto [begin, end] = children.equal_range(pid);
    for (auto it = begin; it != end; ++it) pending.push_back(it->second);
  }
  return memory;
}

std::string ready_line(const PeakMemory& memory) {
  // driver.cpp scans for this exact shape, and the newline stops its clock.
  return "ready " + std::to_string(memory.self_kib) + " " + std::to_string(memory.tree_kib) + "\n";
}
