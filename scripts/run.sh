#!/usr/bin/env bash
# Sets up, builds the program a user runs (not the test suites) and starts it on the current desktop session.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The user's build always has the product's service origins.
unset QUORVANE_IDENTITY_ORIGIN QUORVANE_SYNC_ORIGIN
scripts/build.sh quorvane
exec build/bin/quorvane "$@"
