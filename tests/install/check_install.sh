#!/usr/bin/env bash
# Installs the built tree into a fresh prefix and checks what a desktop needs of it: the program,
# a desktop entry that passes desktop-file-validate and names that program, and the icons it names.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "install check: $*" >&2
  exit 1
}

# A test build (the test servers' origins on loopback, as scripts/test.sh builds) is refused with
# a word on how to build the product, before anything is copied; the rest of the check then
# installs it as the product would be.
origin() { sed -n "s/^QUORVANE_$1_ORIGIN:STRING=//p" "$build/CMakeCache.txt"; }
if [[ "$(origin IDENTITY) $(origin SYNC)" =~ ://(127\.|localhost|\[::1\]) ]]; then
  if refusal=$(cmake --install "$build" --prefix "$prefix" 2>&1); then
    fail "a test build was installed"
  fi
  [[ "$refusal" == *"This build is a test build"*"scripts/build.sh quorvane"* ]] ||
    fail "the refusal does not say how to build the product: $refusal"
  [ -z "$(ls -A "$prefix")" ] || fail "a refused install left files: $(find "$prefix" -mindepth 1)"
  export QUORVANE_INSTALL_TEST_BUILD=1
fi
# The arguments a launcher reads from an Exec value, unescaped as desktop entries are read:
# first the string escapes, then the quoting, then the doubled "%".
exec_arguments() {
  python3 - "$1" <<'PY'
import sys
value, text, i = sys.argv[1], "", 0
while i < len(value):
    if value[i] == "\\" and i + 1 < len(value):
        text += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], "\\" + value[i + 1])
        i += 2
    else:
        text += value[i]
        i += 1
args, arg, quoted, i = [], None, False, 0
while i < len(text):
    c = text[i]
    if quoted and c == "\\" and i + 1 < len(text) and text[i + 1] in '"`$\\':
        arg, i = arg + text[i + 1], i + 2
        continue
    if c == '"':
        quoted, arg = not quoted, arg or ""
    elif c == " " and not quoted:
        if arg is not None:
            args.append(arg)
        arg = None
    elif c == "%":
        if text[i + 1 : i + 2] != "%":
            sys.exit("a field code in " + value)
        arg, i = (arg or "") + "%", i + 1
    else:
        arg = (arg or "") + c
    i += 1
if quoted:
    sys.exit("an open quote in " + value)
if arg is not None:
    args.append(arg)
print("\n".join(args))
PY
}

# Installs into a prefix and checks what a desktop reads of it.
check_prefix() { # prefix
  local prefix=$1
  cmake --install "$build" --prefix "$prefix" >/dev/null
  local program="$prefix/bin/quorvane"
  local entry="$prefix/share/applications/com.quorvane.desktop.desktop"
  [ -x "$program" ] || fail "no program at $program"
  [ -f "$entry" ] || fail "no desktop entry at $entry"
  desktop-file-validate "$entry" || fail "the desktop entry under '$prefix' does not validate"
  value() { sed -n "s/^$1=//p" "$entry"; }
  local try_exec
  try_exec=$(value TryExec | sed 's/\\\\/\\/g')
  [ "$try_exec" = "$program" ] || fail "TryExec is '$(value TryExec)', not the installed program"
  local arguments
  arguments=$(exec_arguments "$(value Exec)") || fail "Exec '$(value Exec)' does not read"
  [ "$arguments" = "$program" ] || fail "Exec is '$(value Exec)', not the installed program"
  # An uninstall from the manifest removes every installed file, the entry too.
  grep -qxF "$entry" "$build/install_manifest.txt" || fail "the entry is not in install_manifest.txt"
  local icon
  icon=$(value Icon)
  for size in 16 24 32 48 64 128 256; do
    local file="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    [ -f "$file" ] || fail "no icon $file"
  done
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon"
}

check_prefix "$prefix"
# A folder name a launcher would otherwise expand, split or cut short.
check_prefix "$prefix/my \$HOME \"apps\" 100%f \`x\`"
echo "install check: the program, its desktop entry and its icons are in place under fresh prefixes"
