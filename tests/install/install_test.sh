#!/usr/bin/env bash
# install_test.sh BUILD SOURCE CXX CXXFLAGS PNG_CHECK: installs the build into a scratch
# prefix, builds examples/minimal against it with find_package(Tavrin), and runs that
# application and the installed demonstration (from a copy of the prefix, with the
# source tree hidden) under Xvfb with the screenshot automation.
set -euo pipefail
build=$1 source=$2 cxx=$3 cxxflags=$4 check=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
unset TAVRIN_THEME TAVRIN_THEME_DIR TAVRIN_WIDTH TAVRIN_HEIGHT TAVRIN_SHOT2 TAVRIN_CLICK \
      TAVRIN_SHOT_DELAY TAVRIN_CLICK_DELAY TAVRIN_SHOT2_DELAY QT_QPA_PLATFORM
export TAVRIN_UPDATE_URL=
# The suppressions must stay readable while the source tree is hidden.
cp "$source/tests/e2e/lsan.supp" "$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

fail() { echo "install_test: $*" >&2; exit 1; }

# run_shot NAME PROGRAM [WRAPPER...]: one screenshot, exit 0, no definition errors.
run_shot() {
  local name=$1; shift
  local status=0
  TAVRIN_SHOT=$work/$name.png TAVRIN_WIDTH=640 TAVRIN_HEIGHT=400 \
    timeout 120 "$@" >"$work/$name.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then cat "$work/$name.log"; fail "$name ended with status $status"; fi
  if grep -q 'wendra.engine:' "$work/$name.log"; then cat "$work/$name.log"; fail "$name reported definition errors"; fi
  "$check" "$work/$name.png" 640 400 || fail "$name left no screenshot of 640 x 400"
}
xvfb=(xvfb-run -a -s "-screen 0 1600x1000x24")

echo "== install into a scratch prefix"
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install failed"; }
for path in include/tavrin/host/run_desktop.h lib/cmake/Tavrin/TavrinConfig.cmake lib/libtavrin_host.a \
            share/tavrin/styles/widgets lib/tavrin/assets/tavrin/styles lib/tavrin/assets/app/styles bin/tavrindemo; do
  [ -e "$work/prefix/$path" ] || fail "the prefix lacks $path"
done
[ ! -e "$work/prefix/include/tavrin/desktop/reconciler_p.h" ] || fail "private headers were installed"

echo "== build examples/minimal against the installed package"
cp -r "$source/examples/minimal" "$work/minimal"
cmake -S "$work/minimal" -B "$work/minimal-build" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$cxxflags" \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configuring the application failed"; }
cmake --build "$work/minimal-build" -j 2 >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "building the application failed"; }

echo "== run the application"
run_shot hello "${xvfb[@]}" "$work/minimal-build/hello"

echo "== run the installed demonstration from a copy of the prefix, source tree hidden"
cp -a "$work/prefix" "$work/copy"
rm -rf "$work/prefix"
hide=(unshare -m)
[ "$(id -u)" -eq 0 ] || hide=(unshare -rm)
if ! "${hide[@]}" sh -c "mount -t tmpfs none '$source'" 2>"$work/hide.log"; then
  cat "$work/hide.log"
  echo "install_test: cannot hide the source tree here (no mount namespace); demonstration run skipped"
  exit 77
fi
# The tmpfs over the source tree exists only inside the new namespace.
run_shot demo "${hide[@]}" sh -c 'mount -t tmpfs none "$0" && exec "$@"' "$source" \
  "${xvfb[@]}" "$work/copy/bin/tavrindemo"
echo "install_test: ok"
