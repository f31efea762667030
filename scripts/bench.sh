#!/usr/bin/env bash
# Sets up, builds and runs every benchmark, then prints one table of every figure beside its
# budget, marked within or over. Benchmarks print figures; they never fail.
# Usage: scripts/bench.sh [crash-kills]   (the long crash run, 200 kills unless told)
# BENCH_SIZES (default "10000,100000") lists the task counts the task views are timed at.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1
scripts/build.sh || exit 1
mkdir -p test-output
log=test-output/bench.log
: >"$log"
run() {
  echo "== $1" | tee -a "$log"
  shift
  "$@" 2>&1 | tee -a "$log" | grep -v "^@budget "
}
run "host statement commands against the raw SQLite loop" build/bin/quorvane-bench-database
run "reminder commands with many toasts" build/bin/quorvane-bench-reminders
# The start on an existing database begins from a folder of 10,000 tasks seeded once.
warm=$(mktemp -d /tmp/quorvane-bench-warm-XXXXXX)
npx tsx bench/seed.ts "$warm" 10000 | tee -a "$log"
run "start-up against a bare web view, also on an existing database of 10,000 tasks" \
  env QUORVANE_WARM_DATA="$warm" xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- build/bin/quorvane-startup-bench
rm -rf "$warm"
run "the task views, a move, frames after writes and a lane scroll at ${BENCH_SIZES:=10000,100000} tasks in the real program" \
  env BENCH_SIZES="$BENCH_SIZES" npx vitest run --config bench/tasks-views/vitest.config.ts
run "the calendar and the briefing over 10,000 tasks in the real program" \
  npx vitest run --config bench/planning/vitest.config.ts
run "push, pull and full resync of 10,000 field changes through the test sync server" \
  npx vitest run --config bench/sync/vitest.config.ts
run "the word comparison of two paragraph versions" npx tsx bench/notes/wordDiff.bench.ts
run "a note of 2,000 paragraphs opened over the bridge" npx tsx bench/notes/noteOpen.bench.ts
run "typing in, saving and opening notes of 200, 2,000 and 10,000 paragraphs in the real program" \
  npx vitest run --config bench/notes/vitest.config.ts
run "crash run: SIGKILL of the host during task edits" \
  node --import tsx tests/reliability/crashCli.ts "${1:-200}" 4
node bench/summary.mjs "$log"
