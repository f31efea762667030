// Starts the real program and the bare web view alternately, each on fresh data folders, and
// prints the time from process start to the page's first script and to an interactive Today, with
// peak memory. With QUORVANE_WARM_DATA (a folder whose data/ is the XDG data folder of a seeded
// database) it also starts on a copy of it, opened once by the program before, as a user starts
// every morning.
// Asserts nothing.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include "budget.h"

namespace fs = std::filesystem;

namespace {

// Times programs by forking each one with its stdout on a pipe and stopping the clock at its first
// newline, then reads two memory figures from that line. main rotates three kinds of start, or
// four with a seeded database, and divides each figure by the bare web view's from the same round,
// so a slow spell on the machine largely cancels out. Rounds in which one of the three basic
// programs fails to report are left out of the basic figures.
struct Sample {
  double ms = 0;
  long self_kib = 0;
  long tree_kib = 0;
  // True only when both memory figures were read; `ms` is filled in for a failed start too, so
  // check this first.
  bool ok = false;
};

// `from`: a folder whose data and config folders the run starts on (copied before the clock
// starts); `keep`: where those folders go after the run.
Sample run_once(const std::string& program, const std::vector<std::string>& args,
                const fs::path& from = {}, const fs::path& keep = {}) {
  // mkdtemp writes the chosen name into this array, so it can't be a string literal.
  char pattern[] = "/tmp/quorvane-startup-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  for (const char* sub : {"data", "runtime", "config"}) fs::create_directories(root / sub);
  if (!from.empty()) {
    for (const char* sub : {"data", "config"}) {
      if (fs::exists(from / sub)) {
        fs::copy(from / sub, root / sub,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      }
    }
  }
  // The XDG rules want the runtime folder open to its owner alone.
  fs::permissions(root / "runtime", fs::perms::owner_all);

  int out[2];
  if (pipe(out) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    // execv takes mutable pointers and a null at the end. The strings belong to `program` and
    // `args`, which outlive the call.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from the
    // parent; the parent then sees an empty line and a sample that is not ok.
    _exit(127);
  }
  // While the parent holds the write end, a child that dies silently would never bring end of
  // file, and the read below would hang.
  close(out[1]);
  std::string line;
  // One byte at a time, so the clock stops at the newline and not when the child exits.
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  const auto end = std::chrono::steady_clock::now();
  close(out[0]);
  int status = 0;
  // The child must have ended before its folders are copied to `keep` or removed.
  waitpid(child, &status, 0);
  if (!keep.empty()) {
    for (const char* sub : {"data", "config"}) {
      fs::create_directories(keep / sub);
      fs::copy(root / sub, keep / sub,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
  }
  fs::remove_all(root);

  Sample sample;
  sample.ms = std::chrono::duration<double, std::milli>(end - start).count();
  // "ready 183000 412000" fills both fields and gives 2; an empty or different line gives another
  // result and leaves `ok` false.
  sample.ok = std::sscanf(line.c_str(), "ready %ld %ld", &sample.self_kib, &sample.tree_kib) == 2;
  return sample;
}

// For an even count this is the upper of the middle two; no values give 0, so the report still
// prints when every round failed.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Adds up the client's scripts, pages and styles, to give the bare page a script of equal weight.
// A folder that can't be opened gives 0, which the bare program raises to its minimum.
long dist_bytes() {
  long total = 0;
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(QUORVANE_CLIENT_DIST, ignored)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() &&
        (name.ends_with(".js") || name.ends_with(".html") || name.ends_with(".css"))) {
      total += static_cast<long>(entry.file_size());
    }
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  // The programs are looked for beside this one, whatever the working directory.
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const std::string size = std::to_string(dist_bytes());
  std::vector<double> real_ms, bare_ms, ready_ms, real_self, bare_self, real_tree, bare_tree;
  std::vector<double> first_ratio, ready_ratio, warm_ms, warm_ratio;
  // The seeded folder opened once by the program, so that the timed starts meet a database it
  // has opened before (its migrations applied, its first-start writes done).
  const char* warm_data = std::getenv("QUORVANE_WARM_DATA");
  fs::path warm;
  if (warm_data != nullptr && *warm_data != '\0') {
    char pattern[] = "/tmp/quorvane-warm-XXXXXX";
    warm = mkdtemp(pattern);
    // Starts on a copy of the seeded folder and keeps the result in `warm`, so the folder the user
    // named is only read. If this start fails, `warm` is cleared and the fourth kind drops out.
    if (!run_once((bin / "quorvane-startup-real").string(), {"--interactive"}, warm_data, warm)
             .ok) {
      std::printf("the first start on %s did not report\n", warm_data);
      fs::remove_all(warm);
      warm.clear();
    }
  }
  const int kinds = warm.empty() ? 3 : 4;
  for (int i = 0; i < rounds; ++i) {
    // They take turns, each round in another order, so load falls on all alike.
    Sample real, bare, ready, warmed;
    for (int k = 0; k < kinds; ++k) {
      // With three kinds, round 0 runs real, bare, interactive and round 1 runs bare, interactive,
      // real.
      switch ((i + k) % kinds) {
        case 3:
          // No `keep` here, so every round starts from the same warm folder.
          warmed = run_once((bin / "quorvane-startup-real").string(), {"--interactive"}, warm);
          break;
        case 0:
          real = run_once((bin / "quorvane-startup-real").string(), {});
          break;
        case 1:
          bare = run_once((bin / "quorvane-startup-bare").string(), {size});
          break;
        default:
          ready = run_once((bin / "quorvane-startup-real").string(), {"--interactive"});
          break;
      }
    }
    // Needs only the warm and bare starts, so it counts even when the check below drops the round.
    if (!warm.empty() && warmed.ok && bare.ok) {
      warm_ms.push_back(warmed.ms), warm_ratio.push_back(warmed.ms / bare.ms);
    }
    if (!real.ok || !bare.ok || !ready.ok) {
      std::printf("round %d: a program did not report (real %d, bare %d, interactive %d)\n", i,
                  real.ok, bare.ok, ready.ok);
      // Skipping the whole round keeps the lists equally long, so an index means the same round in
      // each; the memory ratios below rely on it.
      continue;
    }
    real_ms.push_back(real.ms), bare_ms.push_back(bare.ms), ready_ms.push_back(ready.ms);
    first_ratio.push_back(real.ms / bare.ms), ready_ratio.push_back(ready.ms / bare.ms);
    real_self.push_back(static_cast<double>(real.self_kib)),
        bare_self.push_back(static_cast<double>(bare.self_kib));
    real_tree.push_back(static_cast<double>(real.tree_kib)),
        bare_tree.push_back(static_cast<double>(bare.tree_kib));
  }
  const double rm = median(real_ms), bm = median(bare_ms), im = median(ready_ms);
  const double rs = median(real_self) / 1024, bs = median(bare_self) / 1024;
  const double rt = median(real_tree) / 1024, bt = median(bare_tree) / 1024;
  // Lowest and highest value, or zeros for an empty list. The vector is a copy, so sorting it
  // doesn't disturb the round order.
  const auto spread = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? std::pair<double, double>{0, 0} : std::pair{v.front(), v.back()};
  };
  const auto [first_low, first_high] = spread(first_ratio);
  const auto [ready_low, ready_high] = spread(ready_ratio);
  std::printf("start-up (median of %zu rounds, page %s bytes)\n", real_ms.size(), size.c_str());
  std::printf(
      "  bare web view, first script      %8.1f ms   peak %6.1f MiB process, %6.1f MiB with web "
      "processes\n",
      bm, bs, bt);
  std::printf(
      "  real program, first script       %8.1f ms   peak %6.1f MiB process, %6.1f MiB with web "
      "processes\n",
      rm, rs, rt);
  std::printf("  real program, interactive Today  %8.1f ms\n", im);
  if (!warm_ms.empty()) {
    std::printf("  existing database, interactive Today %8.1f ms\n", median(warm_ms));
  }
  // The memory ratios here divide one median by another, while the budget lines below take the
  // median of per-round ratios, so the two can differ a little.
  std::printf(
      "  ratio to the bare first script   first script %.2fx (%.2f-%.2f), interactive Today %.2fx "
      "(%.2f-%.2f); memory %.2fx process, %.2fx with web processes\n",
      median(first_ratio), first_low, first_high, median(ready_ratio), ready_low, ready_high,
      bs > 0 ? rs / bs : 0, bt > 0 ? rt / bt : 0);
  // 1.1 allows a tenth more than the bare view: 440 ms where that takes 400.
  bench::report_budget("start to the first script, against a bare web view", median(first_ratio),
                       first_low, first_high, "×", 1.1);
  bench::report_budget("start to an interactive Today, against the bare first script",
                       median(ready_ratio), ready_low, ready_high, "×", 1.2);
  if (!warm_ratio.empty()) {
    const auto [warm_low, warm_high] = spread(warm_ratio);
    std::printf("  ratio on the existing database, interactive Today %.2fx (%.2f-%.2f)\n",
                median(warm_ratio), warm_low, warm_high);
    bench::report_budget(
        "start on an existing database to an interactive Today, against the bare first script",
        median(warm_ratio), warm_low, warm_high, "×", 1.3);
    fs::remove_all(warm);
  }
  // Memory ratios round by round, as the times are.
  const auto ratios = [](const std::vector<double>& real, const std::vector<double>& bare) {
    std::vector<double> out;
    for (std::size_t i = 0; i < real.size() && i < bare.size(); ++i) {
      // A peak of 0 means it couldn't be read; dividing by it would spoil the median.
      if (bare[i] > 0) out.push_back(real[i] / bare[i]);
    }
    return out;
  };
  const auto self_ratio = ratios(real_self, bare_self);
  const auto tree_ratio = ratios(real_tree, bare_tree);
  const auto [self_low, self_high] = spread(self_ratio);
  const auto [tree_low, tree_high] = spread(tree_ratio);
  bench::report_budget("peak memory of the process, against a bare web view", median(self_ratio),
                       self_low, self_high, "×", 1.1);
  bench::report_budget("peak memory with web processes, against a bare web view",
                       median(tree_ratio), tree_low, tree_high, "×", 1.1);
  return 0;
}
