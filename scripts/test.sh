#!/usr/bin/env bash
# Sets up, builds and runs every check and test suite; ends with one summary line.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || { echo "setup failed"; exit 1; }

out=test-output
rm -rf "$out" && mkdir -p "$out"
failed_checks=0
check() {
  local name=$1; shift
  if "$@" >"$out/$name.log" 2>&1; then
    echo "check $name: ok"
  else
    echo "check $name: FAILED"; sed 's/^/  /' "$out/$name.log" | tail -n 60
    failed_checks=$((failed_checks + 1))
    return 1
  fi
}

check typescript npx tsc --noEmit -p tsconfig.json
# The cache skips files unchanged since the last run (by content, so a checkout does not void it); it
# lives in the build folder, which a clean machine does not have yet: ESLint makes it.
check eslint npx eslint . --cache --cache-strategy content --cache-location build/eslint-cache
check prettier npx prettier --check .
mapfile -t cxx_files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
check clang-format clang-format --dry-run --Werror "${cxx_files[@]}"
# A test build: the page and the opener's scope point at the test servers on loopback.
set -a && . tests/e2e/test-origins.env && set +a
# A failed build leaves the last good binaries behind: then no suite runs on them.
built=0
check build scripts/build.sh && built=1
# After the build: it reads the build's compile database and the headers the build lays out.
if [ "$built" = 1 ]; then
  check clang-tidy run-clang-tidy -p build -j "$(nproc)" -quiet "$PWD/src/"
fi

reports=()
if [ "$built" = 1 ]; then
  # The platform suites need a display and a session bus of their own.
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
    ctest --test-dir build --output-on-failure --timeout 120 -j "$(nproc)" --output-junit "$PWD/$out/ctest.xml" \
    >"$out/ctest.log" 2>&1
  tail -n 40 "$out/ctest.log"
  reports+=("$out/ctest.xml")
fi

npx vitest run --reporter=default --reporter=junit --outputFile.junit="$out/vitest.xml" 2>&1 | tee "$out/vitest.log" | tail -n 40
reports+=("$out/vitest.xml")

if [ -f tests/e2e/vitest.config.ts ] && [ "$built" = 1 ]; then
  scripts/e2e.sh "$out"
  for file in tests/e2e/*.e2e.test.ts; do reports+=("$out/e2e-reports/$(basename "$file" .e2e.test.ts).xml"); done
fi

node tools/test-report/summary.mjs "$failed_checks" "${reports[@]}"
