#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds every fuzz target and runs each, side by side, for SECONDS from its seeds.
# A failing target's crashing inputs are kept under build/fuzz/artifacts/NAME/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-30}
CC=clang CXX=clang++ bash scripts/build.sh build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_FUZZ=ON

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=() names=()
for bin in build/fuzz/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=${bin##*/fuzz_}
  mkdir -p "$work/$name" "$work/artifacts/$name"
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$work/$name/"; fi
  # A sub-kilobyte file may legitimately inherit ~65k objects (the load's copy allowance):
  # ~40 ms in a release build, seconds under the sanitizers on a loaded machine.
  "$bin" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="$work/artifacts/$name/" "$work/$name" >"$work/$name.log" 2>&1 &
  pids+=($!) names+=("$name")
done
# The scratch directory goes at exit: copy what reproduces the failure out of it.
keep_artifacts() {
  local name=$1 kept=build/fuzz/artifacts/$1 file
  mkdir -p "$kept"
  for file in "$work/artifacts/$name"/*; do
    [ -f "$file" ] || continue
    cp "$file" "$kept/"
    echo "fuzz $name: input kept at $root/$kept/${file##*/}; reproduce with build/fuzz/fuzz/fuzz_$name $root/$kept/${file##*/}"
  done
}

passed=0 failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    passed=$((passed + 1)); echo "fuzz ${names[$i]}: ok"
  else
    failed=$((failed + 1)); echo "fuzz ${names[$i]}: FAILED"; tail -n 60 "$work/${names[$i]}.log"
    keep_artifacts "${names[$i]}"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
