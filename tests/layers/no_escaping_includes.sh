#!/usr/bin/env bash
# no_escaping_includes.sh DIR: fails, naming each line, when a file under DIR includes a path with
# a ".." step or an absolute path. Such an include is found next to the including file or at its
# own place, around the layers' include folders, so the build would not catch a reach into
# another layer (or past the stand-in of a fenced system header).
set -uo pipefail
dir=${1:?usage: no_escaping_includes.sh DIR}
found=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.in' \
  '^[[:space:]]*#[[:space:]]*include(_next)?[[:space:]]*["<](/|([^">]*/)?\.\.([/\\]|[">]))' "$dir")
if [ -n "$found" ]; then
  echo "includes with a \"..\" step or an absolute path (include through the layer's target instead):"
  echo "$found"
  exit 1
fi
echo "no include under $dir has a \"..\" step or an absolute path"
