#!/usr/bin/env bash
# demo_open_url.sh DEMO MANIFEST_SERVER: the demonstration under Xvfb offers an update
# from a local manifest whose download page is a local file; the automation clicks
# Notes (an https address) and Download. A stub xdg-open first on the search path
# records what the desktop was asked to open: the notes address, never the file.
set -euo pipefail
demo=$1 server=$2
work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
unset TAVRIN_THEME TAVRIN_THEME_DIR TAVRIN_WIDTH TAVRIN_HEIGHT QT_QPA_PLATFORM BROWSER DEFAULT_BROWSER
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$@" >>"$work/opened.log"
STUB
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH

cat >"$work/latest.json" <<'JSON'
{"version": "9.0.0", "notes_url": "https://example.invalid/notes", "download_page": "file:///etc/passwd"}
JSON
"$server" "$work/latest.json" 150 >"$work/server.out" &
server_pid=$!
for _ in $(seq 100); do
  [ -s "$work/server.out" ] && break
  sleep 0.05
done
TAVRIN_UPDATE_URL=$(head -n1 "$work/server.out")
export TAVRIN_UPDATE_URL
[ -n "$TAVRIN_UPDATE_URL" ] || { echo "demo_open_url: the manifest server did not start" >&2; exit 1; }

# The automatic check runs 3000 ms after start; the clicks come once its dialog is up.
export TAVRIN_SHOT=$work/first.png TAVRIN_SHOT_DELAY=5000 TAVRIN_SHOT2=$work/second.png
export TAVRIN_CLICK="Notes Button,Download Button" TAVRIN_CLICK_DELAY=300 TAVRIN_SHOT2_DELAY=300

status=0
timeout 120 xvfb-run -a -s "-screen 0 1600x1000x24" "$demo" >"$work/out.log" 2>&1 || status=$?
fail() {
  echo "--- demonstration output"; cat "$work/out.log"
  echo "--- opened"; cat "$work/opened.log" 2>/dev/null || true
  echo "demo_open_url: $1" >&2
  exit 1
}
[ "$status" -eq 0 ] || fail "the demonstration ended with status $status"
# The stub runs detached; give it a moment to write.
for _ in $(seq 100); do
  [ -s "$work/opened.log" ] && break
  sleep 0.05
done
grep -qx 'https://example.invalid/notes' "$work/opened.log" 2>/dev/null || fail "the notes address never reached the opener"
if grep -q 'file:' "$work/opened.log"; then fail "the opener got the local file"; fi
grep -qF 'Tavrin: not opening a URL of scheme "file": only http and https URLs are opened.' "$work/out.log" ||
  fail "no line on standard error named the refused scheme"
