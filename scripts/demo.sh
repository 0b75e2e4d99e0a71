#!/usr/bin/env bash
# Installs, builds and starts the demonstration. Without a display it runs under Xvfb
# and writes a screenshot (TAVRIN_SHOT, default build/demo-screenshot.png).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
CC=gcc CXX=g++ bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
app=build/release/demo/tavrindemo
if [ ! -x "$app" ]; then
  echo "The demonstration application is not part of this build yet; the libraries built."
  exit 0
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "$@"
fi
export TAVRIN_SHOT=${TAVRIN_SHOT:-$root/build/demo-screenshot.png}
xvfb-run -a -s "-screen 0 1600x1000x24" "$app" "$@"
echo "No display: ran under Xvfb, screenshot at $TAVRIN_SHOT"
