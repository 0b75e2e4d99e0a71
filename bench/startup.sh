#!/usr/bin/env bash
# startup.sh BUILD_DIR [ROUNDS [BEFORE_DIR]]: start-up of the demonstration to its
# first screenshot against a bare frameless toolkit window that shows, grabs and
# quits, both under one virtual X server, alternating; prints the medians and their
# ratio. With BEFORE_DIR, the demonstration built there runs in the same rounds too.
# The time runs from the start of the process to the moment its screenshot file is
# written whole, so tearing down after the picture does not count.
set -euo pipefail
build=$(cd "$1" && pwd)
rounds=${2:-21}
demo=$build/demo/tavrindemo
bare=$build/bench/bench_qt_bare_window
before=
if [ -n "${3:-}" ]; then before=$(cd "$3" && pwd)/demo/tavrindemo; fi
for program in "$demo" "$bare" $before; do
  [ -x "$program" ] || { echo "startup: $program is not built" >&2; exit 1; }
done

if [ -z "${STARTUP_INSIDE_X:-}" ]; then
  export STARTUP_INSIDE_X=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
unset TAVRIN_THEME TAVRIN_THEME_DIR TAVRIN_WIDTH TAVRIN_HEIGHT TAVRIN_SHOT2 TAVRIN_CLICK QT_QPA_PLATFORM
export TAVRIN_UPDATE_URL= TAVRIN_SHOT_DELAY=1

# Milliseconds from the start of the program to its screenshot.
time_to_shot() {
  local shot=$work/shot.png
  rm -f "$shot"
  local start
  start=$(date +%s%N)
  TAVRIN_SHOT=$shot "$1" >/dev/null 2>&1
  [ -f "$shot" ] || { echo "startup: $1 left no screenshot" >&2; exit 1; }
  local written
  written=$(stat -c %.9Y "$shot" | tr -d .)
  echo $(( (written - start) / 1000 ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One untimed run of each warms the file cache.
time_to_shot "$demo" >/dev/null
time_to_shot "$bare" >/dev/null
[ -z "$before" ] || time_to_shot "$before" >/dev/null
: >"$work/demo.txt"
: >"$work/bare.txt"
: >"$work/before.txt"
for _ in $(seq "$rounds"); do
  [ -z "$before" ] || time_to_shot "$before" >>"$work/before.txt"
  time_to_shot "$demo" >>"$work/demo.txt"
  time_to_shot "$bare" >>"$work/bare.txt"
done
demo_us=$(median <"$work/demo.txt")
bare_us=$(median <"$work/bare.txt")
before_us=$( [ -z "$before" ] || median <"$work/before.txt")
awk -v d="$demo_us" -v b="$bare_us" -v p="$before_us" -v n="$rounds" 'BEGIN {
  printf "start-up to the first screenshot, median of %d alternating runs\n", n
  printf "    tavrindemo   %8.1f ms\n", d / 1000
  printf "    bare window  %8.1f ms\n", b / 1000
  printf "    ratio        %8.2f x\n", d / b
  if (p != "") {
    printf "    before       %8.1f ms\n", p / 1000
    printf "    before ratio %8.2f x\n", p / b
  }
}'
