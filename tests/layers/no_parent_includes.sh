#!/usr/bin/env bash
# no_parent_includes.sh DIR: fails, naming each line, when a file under DIR includes a path with a
# ".." step. Such an include is found next to the including file, around the layers' include
# folders, so the build would not catch a reach into another layer.
set -uo pipefail
dir=${1:?usage: no_parent_includes.sh DIR}
found=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.in' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]*/)?\.\.([/\\]|[">])' "$dir")
if [ -n "$found" ]; then
  echo "includes with a \"..\" step (include through the layer's target instead):"
  echo "$found"
  exit 1
fi
echo "no include under $dir has a \"..\" step"
