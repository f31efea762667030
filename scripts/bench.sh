#!/usr/bin/env bash
# Sets up, builds and runs every benchmark; each prints its figures and asserts nothing.
# Usage: scripts/bench.sh [crash-kills]   (the long crash run, 200 kills unless told)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
echo "== host statement commands against the raw SQLite loop"
build/bin/quorvane-bench-database
echo "== reminder commands with many toasts"
build/bin/quorvane-bench-reminders
echo "== start-up against a bare web view"
xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- build/bin/quorvane-startup-bench 2>/dev/null
echo "== crash run: SIGKILL of the host during task edits"
node --import tsx tests/reliability/crashCli.ts "${1:-200}" 4
