#!/usr/bin/env bash
# Builds the user interface, then the host that embeds it. Incremental.
# `scripts/build.sh quorvane` builds only the program a user runs (no test suites, tools or benchmarks).
# BUILD_JOBS caps the compile jobs (all cores unless set).
set -euo pipefail
cd "$(dirname "$0")/.."
# The product's service origins unless a test build sets QUORVANE_IDENTITY_ORIGIN and
# QUORVANE_SYNC_ORIGIN (scripts/test.sh does, from tests/e2e/test-origins.env).
export QUORVANE_IDENTITY_ORIGIN="${QUORVANE_IDENTITY_ORIGIN:-https://id.quorvane.app}"
export QUORVANE_SYNC_ORIGIN="${QUORVANE_SYNC_ORIGIN:-https://sync.quorvane.app}"

# The page is built again only when a source of it, or the origins it was built with, changed.
stamp=build/page-origins
origins="$QUORVANE_IDENTITY_ORIGIN $QUORVANE_SYNC_ORIGIN"
page_current() {
  [ -f client/dist/index.html ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$origins" ] || return 1
  [ -z "$(find client vite.config.ts tsconfig.json package-lock.json -newer "$stamp" \
    -not -path 'client/dist/*' -print -quit)" ]
}
if ! page_current; then
  npx vite build --logLevel warn
  mkdir -p build
  printf '%s' "$origins" >"$stamp"
fi

# Configured again only when the build type or an origin changed: Ninja itself re-runs CMake when a
# CMakeLists.txt changes, and a needless configure costs seconds on every start.
build_type="${BUILD_TYPE:-RelWithDebInfo}"
configured() {
  [ -f build/build.ninja ] && [ -f build/CMakeCache.txt ] || return 1
  local line
  for line in "CMAKE_BUILD_TYPE:STRING=$build_type" "QUORVANE_IDENTITY_ORIGIN:STRING=$QUORVANE_IDENTITY_ORIGIN" \
    "QUORVANE_SYNC_ORIGIN:STRING=$QUORVANE_SYNC_ORIGIN"; do
    grep -qxF "$line" build/CMakeCache.txt || return 1
  done
}
if ! configured; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type" \
    -DQUORVANE_IDENTITY_ORIGIN="$QUORVANE_IDENTITY_ORIGIN" -DQUORVANE_SYNC_ORIGIN="$QUORVANE_SYNC_ORIGIN" >/dev/null
fi
cmake --build build --parallel "${BUILD_JOBS:-$(nproc)}" ${1:+--target "$1"}
