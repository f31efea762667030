#!/usr/bin/env bash
# Sets up, builds and starts the program on the current desktop session.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/bin/quorvane "$@"
