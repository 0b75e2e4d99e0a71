#!/usr/bin/env bash
# readme_example.sh SOURCE: the README's "Writing an application" shows examples/minimal
# exactly: each file's block, the fenced block after the line naming the file, is the file.
set -euo pipefail
source=$1
status=0
for file in styles/app.wdr main.cpp CMakeLists.txt; do
  shown=$(awk -v name="\`examples/minimal/$file\`:" '
    $0 == name { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$source/README.md")
  if [ "$shown" != "$(cat "$source/examples/minimal/$file")" ]; then
    echo "readme_example: the README's examples/minimal/$file differs from the file" >&2
    diff <(printf '%s\n' "$shown") "$source/examples/minimal/$file" >&2 || true
    status=1
  fi
done
exit "$status"
