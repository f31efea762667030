// Prints how the statement commands, called through the command table with JSON text in and
// out, compare with the same work done directly on the SQLite C API. Asserts nothing.
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/call_text.h"
#include "base/state_registry.h"
#include "budget.h"
#include "db/database.h"
#include "lib/ipc_router.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double elapsed_ms(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

struct Paired {
  double host_ms;
  double raw_ms;
  double ratio;  // median of the per-pair ratios
  double ratio_low;
  double ratio_high;
};

// Runs the two sides in turn, swapping which goes first each time, so load on the machine
// falls on both alike; the ratio is taken pair by pair. `untimed` runs before each host run
// outside the clock: it makes the request text, which is the page's work, not the host's.
Paired paired(
    int runs, const std::function<void()>& host, const std::function<void()>& raw,
    const std::function<void()>& untimed = [] {}) {
  untimed();
  host();  // warm the page cache and the allocator
  raw();
  std::vector<double> host_times, raw_times, ratios;
  for (int i = 0; i < runs; ++i) {
    double h = 0, r = 0;
    if (i % 2 == 0) {
      untimed();
      h = elapsed_ms(host);
      r = elapsed_ms(raw);
    } else {
      r = elapsed_ms(raw);
      untimed();
      h = elapsed_ms(host);
    }
    host_times.push_back(h);
    raw_times.push_back(r);
    ratios.push_back(h / r);
  }
  return {quantile(host_times, 0.5), quantile(raw_times, 0.5), quantile(ratios, 0.5),
          quantile(ratios, 0.1), quantile(ratios, 0.9)};
}

// `budget` is the highest ratio within budget; 0 when the row has none.
// `budget_what` names the figure in the closing table; the host against raw SQLite unless told.
void print_row(const std::string& work, const Paired& p, double budget = 0,
               const std::string& budget_what = "") {
  std::printf("%-32s %10.4f %10.4f %7.2f  (%.2f-%.2f)\n", work.c_str(), p.host_ms, p.raw_ms,
              p.ratio, p.ratio_low, p.ratio_high);
  if (budget > 0) {
    bench::report_budget(budget_what.empty() ? "host " + work + " against raw SQLite" : budget_what,
                         p.ratio, p.ratio_low, p.ratio_high, "×", budget);
  }
}

// The page's road: a request text read as the web view's bridge reads it, routed, answered as
// JSON text.
std::size_t call_text(quorvane::StateRegistry& state, quorvane::AppHandle& app,
                      const std::string& request) {
  quorvane::CallOrigin origin{"main", true};
  if (std::optional<quorvane::BatchCall> batch = quorvane::read_batch_call(request)) {
    const quorvane::Answer answer = quorvane::route_call(
        state, app, origin, "write_atomic", quorvane::Payload(std::move(batch->batch)));
    if (!answer.ok()) {
      std::fprintf(stderr, "call failed: %s\n", answer.error().c_str());
      std::exit(1);
    }
    return answer.value().size();
  }
  std::optional<quorvane::ParsedCall> parsed = quorvane::parse_call_text(request);
  if (!parsed) {
    std::fprintf(stderr, "not a call\n");
    std::exit(1);
  }
  origin.repeated_keys = std::move(parsed->repeated_keys);
  const quorvane::Answer answer = quorvane::route_call(
      state, app, origin, parsed->value.at("cmd").get<std::string>(), parsed->value.at("args"));
  if (!answer.ok()) {
    std::fprintf(stderr, "call failed: %s\n", answer.error().c_str());
    std::exit(1);
  }
  return answer.value().size();
}

// Reads every column of every row by its storage class, as the host does.
std::size_t raw_select(sqlite3* db, int limit) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM task ORDER BY id LIMIT ?", -1, &stmt, nullptr);
  sqlite3_bind_int64(stmt, 1, limit);
  std::size_t seen = 0;
  const int columns = sqlite3_column_count(stmt);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
          seen += static_cast<std::size_t>(sqlite3_column_int64(stmt, c) & 1);
          break;
        case SQLITE_FLOAT:
          seen += sqlite3_column_double(stmt, c) > 0 ? 1 : 0;
          break;
        case SQLITE_TEXT:
          seen += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)) +
                  (sqlite3_column_text(stmt, c) != nullptr ? 1 : 0);
          break;
        default:
          break;
      }
    }
  }
  sqlite3_finalize(stmt);
  return seen;
}

void raw_batch(sqlite3* db, long long first_id, bool reuse, int count = 100) {
  sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
  const char* sql = "INSERT INTO written(id, title, score) VALUES (?, ?, ?)";
  sqlite3_stmt* stmt = nullptr;
  for (int i = 0; i < count; ++i) {
    if (!reuse || stmt == nullptr) sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    sqlite3_bind_int64(stmt, 1, first_id + i);
    sqlite3_bind_text(stmt, 2, "a written row of ordinary length", -1, SQLITE_STATIC);
    sqlite3_bind_double(stmt, 3, i * 0.5);
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (!reuse) {
      sqlite3_finalize(stmt);
      stmt = nullptr;
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// Statements as the page sends them, objects of "sql" and "params"; `as_arrays` sends the same
// values as two-element arrays instead, which is not a call the host takes, only the same text
// without the keys to read.
std::string batch_request(long long first_id, int count = 100, bool as_arrays = false) {
  nlohmann::json statements = nlohmann::json::array();
  const char* sql = "INSERT INTO written(id, title, score) VALUES (?, ?, ?)";
  for (int i = 0; i < count; ++i) {
    const nlohmann::json params = {first_id + i, "a written row of ordinary length", i * 0.5};
    if (as_arrays) {
      statements.push_back({sql, params});
    } else {
      statements.push_back({{"sql", sql}, {"params", params}});
    }
  }
  return nlohmann::json{{"id", 1}, {"cmd", "write_atomic"}, {"args", {{"statements", statements}}}}
      .dump();
}

// Reads a call's text as the web view's bridge does, and nothing more.
void read_call(const std::string& text) {
  if (!quorvane::parse_call_text(text)) {
    std::fprintf(stderr, "not a call\n");
    std::exit(1);
  }
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / "quorvane-bench-database";
  fs::remove_all(dir);
  fs::create_directories(dir);
  quorvane::Result<std::unique_ptr<quorvane::DbState>> opened = quorvane::open_database(dir);
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().c_str());
    return 1;
  }
  quorvane::StateRegistry state;
  state.manage(std::move(opened.value()));
  quorvane::AppHandle app;

  sqlite3* raw = nullptr;
  sqlite3_open_v2((dir / "quorvane.sqlite").c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(raw,
               "CREATE TABLE task(id INTEGER PRIMARY KEY, title TEXT, notes TEXT, status TEXT, "
               "estimate INTEGER, score REAL, due TEXT, done_at TEXT);"
               "CREATE TABLE written(id INTEGER PRIMARY KEY, title TEXT, score REAL);"
               "BEGIN;"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
               "INSERT INTO task SELECT i, 'Task number ' || i || ' with a title', "
               "CASE WHEN i % 3 = 0 THEN NULL ELSE 'Some notes that run on for a while, "
               "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 and more' END, "
               "'backlog', i % 90, i * 0.25, '2025-03-' || (10 + i % 18), NULL FROM n;"
               "COMMIT;",
               nullptr, nullptr, nullptr);

  std::printf("%-32s %10s %10s %7s  %s\n", "work", "host ms", "raw ms", "ratio",
              "(p10-p90 of the pairs)");
  for (const int rows : {1, 100, 10000}) {
    const std::string request = nlohmann::json{
        {"id", 1},
        {"cmd", "sqlite_select"},
        {"args",
         {{"sql", "SELECT * FROM task ORDER BY id LIMIT ?"},
          {"params", {rows}}}}}.dump();
    const int runs = rows >= 10000 ? 31 : 301;
    print_row("select " + std::to_string(rows),
              paired(
                  runs, [&] { call_text(state, app, request); }, [&] { raw_select(raw, rows); }),
              rows >= 10000 ? 1.3 : 0);
  }

  long long next_id = 1;
  std::string request;
  for (const bool reuse : {false, true}) {
    print_row(reuse ? "write_atomic 100 (reuse one)" : "write_atomic 100 (prepare each)",
              paired(
                  41,
                  [&] {
                    call_text(state, app, request);
                    next_id += 100;
                  },
                  [&] {
                    raw_batch(raw, next_id, reuse);
                    next_id += 100;
                  },
                  [&] { request = batch_request(next_id); }),
              1.3);
  }

  // Reading a call's text must stay linear in its objects: the same statements as objects
  // against as arrays, at two sizes, so a ratio that grows with the size shows at once.
  std::printf("%-32s %10s %10s %7s  %s\n", "read a call", "objects ms", "arrays ms", "ratio",
              "(p10-p90 of the pairs)");
  for (const int count : {10000, 160000}) {
    const std::string objects = batch_request(1, count);
    const std::string arrays = batch_request(1, count, true);
    print_row(
        "read " + std::to_string(count) + " statements",
        paired(
            count >= 160000 ? 11 : 41, [&] { read_call(objects); }, [&] { read_call(arrays); }),
        count >= 160000 ? 2.5 : 0, "a call of 160,000 objects read against the same as arrays");
  }
  // One write of 160,000 statements through the whole call against the raw loop.
  std::printf("%-32s %10s %10s %7s  %s\n", "work", "host ms", "raw ms", "ratio",
              "(p10-p90 of the pairs)");
  print_row("write_atomic 160000 (reuse one)",
            paired(
                5,
                [&] {
                  call_text(state, app, request);
                  next_id += 160000;
                },
                [&] {
                  raw_batch(raw, next_id, true, 160000);
                  next_id += 160000;
                },
                [&] { request = batch_request(next_id, 160000); }),
            2);

  sqlite3_close(raw);
  fs::remove_all(dir);
  return 0;
}
