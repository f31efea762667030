#!/usr/bin/env bash
# Builds the user interface, then the host that embeds it. Incremental.
set -euo pipefail
cd "$(dirname "$0")/.."
# The product's service origins unless a test build sets QUORVANE_IDENTITY_ORIGIN and
# QUORVANE_SYNC_ORIGIN (scripts/test.sh does, from tests/e2e/test-origins.env).
export QUORVANE_IDENTITY_ORIGIN="${QUORVANE_IDENTITY_ORIGIN:-https://id.quorvane.app}"
export QUORVANE_SYNC_ORIGIN="${QUORVANE_SYNC_ORIGIN:-https://sync.quorvane.app}"
npx vite build --logLevel warn
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DQUORVANE_IDENTITY_ORIGIN="$QUORVANE_IDENTITY_ORIGIN" -DQUORVANE_SYNC_ORIGIN="$QUORVANE_SYNC_ORIGIN" >/dev/null
cmake --build build --parallel "$(nproc)"
