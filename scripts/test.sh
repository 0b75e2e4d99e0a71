#!/usr/bin/env bash
# Installs, builds and runs every test: a normal build, a sanitizer build, and a short fuzz run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}

echo "== normal build (g++)"
CC=gcc CXX=g++ bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build/release --output-on-failure -j "$jobs"

echo "== Debian package"
bash scripts/check-deb.sh build/release

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build (clang)"
CC=clang CXX=clang++ bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

echo "== fuzz smoke (libFuzzer)"
bash scripts/fuzz.sh "${TAVRIN_FUZZ_SECONDS:-30}"
