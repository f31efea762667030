#!/usr/bin/env bash
# Sets up, builds and starts the program on the current desktop session.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The user's build always has the product's service origins.
unset QUORVANE_IDENTITY_ORIGIN QUORVANE_SYNC_ORIGIN
scripts/build.sh
exec build/bin/quorvane "$@"
