#!/usr/bin/env bash
# Runs the end-to-end suite, one JUnit report per file under <folder>/e2e-reports (default folder
# test-output), and prints the end of the log of every file that failed. Each file starts real
# programs on the fixed sign-in port, so two files share the machine only in separate network
# namespaces: where those can be made, two files run at a time, each behind its own loopback;
# elsewhere one file at a time.
# Usage: scripts/e2e.sh [FOLDER] [FILE.e2e.test.ts...] (no file: every one of tests/e2e).
set -uo pipefail
# The arguments name places from where the script was started.
out=
chosen=()
for arg in "$@"; do
  if [[ "$arg" == *.e2e.test.ts ]]; then
    [ -f "$arg" ] || { echo "e2e.sh: no end-to-end file $arg" >&2; exit 2; }
    chosen+=("$(realpath "$arg")")
  elif [[ "$arg" != *.test.* ]] && { [ ! -e "$arg" ] || [ -d "$arg" ]; }; then
    [ -z "$out" ] && [ ${#chosen[@]} = 0 ] ||
      { echo "e2e.sh: one output folder, before the files: $arg" >&2; exit 2; }
    out=$(realpath -m "$arg")
  else
    echo "e2e.sh: $arg is neither a folder nor an end-to-end file (*.e2e.test.ts)" >&2
    exit 2
  fi
done
cd "$(dirname "$0")/.."
out=${out:-test-output}
reports=$out/e2e-reports
rm -rf "$reports" && mkdir -p "$reports"

run_file() { # file
  local name
  name=$(basename "$1" .e2e.test.ts)
  if npx vitest run --config tests/e2e/vitest.config.ts --reporter=default --reporter=junit \
    --outputFile.junit="$reports/$name.xml" "$1" >"$reports/$name.log" 2>&1; then
    echo "end-to-end $name: ok"
  else
    echo "end-to-end $name: FAILED"
  fi
}
export -f run_file
export reports

# The biggest files first, so the last ones to start are short.
if [ ${#chosen[@]} -gt 0 ]; then
  mapfile -t files < <(find "${chosen[@]}" -printf '%s %p\n' | sort -rn | cut -d' ' -f2)
else
  mapfile -t files < <(find tests/e2e -maxdepth 1 -name '*.e2e.test.ts' -printf '%s %p\n' | sort -rn | cut -d' ' -f2)
fi
if unshare -n -- ip link set lo up 2>/dev/null; then
  printf '%s\n' "${files[@]}" |
    xargs -P 2 -I{} unshare -n -- bash -c 'ip link set lo up && run_file "$1"' _ {}
else
  for file in "${files[@]}"; do run_file "$file"; done
fi | tee "$out/e2e.log"

for file in "${files[@]}"; do
  name=$(basename "$file" .e2e.test.ts)
  grep -q "^end-to-end $name: ok$" "$out/e2e.log" && continue
  echo "--- $name"
  tail -n 60 "$reports/$name.log"
done
! grep -q ': FAILED$' "$out/e2e.log"
