#!/usr/bin/env bash
# Installs the built tree into a fresh prefix and checks what a desktop needs of it: the program,
# a desktop entry that passes desktop-file-validate and names that program, and the icons it names.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
  echo "install check: $*" >&2
  exit 1
}
program="$prefix/bin/quorvane"
entry="$prefix/share/applications/com.quorvane.desktop.desktop"
[ -x "$program" ] || fail "no program at $program"
[ -f "$entry" ] || fail "no desktop entry at $entry"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"

value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value TryExec)" = "$program" ] || fail "TryExec is '$(value TryExec)', not the installed program"
[ "$(value Exec)" = "\"$program\"" ] || fail "Exec is '$(value Exec)', not the installed program"
icon=$(value Icon)
for size in 16 24 32 48 64 128 256; do
  file="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png"
  [ -f "$file" ] || fail "no icon $file"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon"
echo "install check: the program, its desktop entry and its icons are in place under a fresh prefix"
