#!/usr/bin/env bash
# demo_screenshot.sh SCENARIO DEMO PNG_CHECK: starts the demonstration under Xvfb
# with the screenshot automation and checks the pictures it leaves.
#   first  one screenshot, then the program quits by itself
#   click  a click on the title bar's settings tab between two screenshots
#   toggle the default script between two screenshots: it clicks the switch named "Toggle"
#   nomedia  one screenshot where GStreamer has no plugins at all: video is reported
#          unavailable, once, and everything else still runs
#   wide   a width beyond what X11 takes: the window and its picture are cut to 32767
set -euo pipefail
scenario=$1 demo=$2 check=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Settings, caches and the theme choice of this run stay in the scratch directory.
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
unset TAVRIN_THEME TAVRIN_THEME_DIR TAVRIN_WIDTH TAVRIN_HEIGHT TAVRIN_SHOT2 TAVRIN_CLICK \
      TAVRIN_SHOT_DELAY TAVRIN_CLICK_DELAY TAVRIN_SHOT2_DELAY QT_QPA_PLATFORM
# A sanitizer build reports leaks of the system libraries below the toolkit; ours still count.
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# No manifest address: no update check reaches the network.
export TAVRIN_UPDATE_URL=
export TAVRIN_SHOT=$work/first.png
if [ "$scenario" = click ]; then
  export TAVRIN_SHOT2=$work/second.png TAVRIN_CLICK="Settings Tab"
fi
width=1000 height=700
if [ "$scenario" = toggle ]; then
  export TAVRIN_SHOT2=$work/second.png
fi
if [ "$scenario" = nomedia ]; then
  mkdir "$work/no-plugins"
  export GST_PLUGIN_SYSTEM_PATH=$work/no-plugins GST_PLUGIN_PATH=$work/no-plugins GST_REGISTRY=$work/registry.bin
fi
if [ "$scenario" = wide ]; then
  export TAVRIN_WIDTH=99999999 TAVRIN_HEIGHT=300
  width=32767 height=300
fi

status=0
timeout 120 xvfb-run -a -s "-screen 0 1600x1000x24" "$demo" >"$work/out.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/out.log"
  echo "demo_screenshot: the demonstration ended with status $status" >&2
  exit 1
fi
if grep -q 'wendra.engine:' "$work/out.log"; then
  cat "$work/out.log"
  echo "demo_screenshot: the definitions reported errors" >&2
  exit 1
fi

"$check" "$work/first.png" "$width" "$height"
if [ "$scenario" = nomedia ]; then
  lines=$(grep -c '^Tavrin: video unavailable: ' "$work/out.log" || true)
  if [ "$lines" -ne 1 ]; then
    cat "$work/out.log"
    echo "demo_screenshot: expected one line saying video is unavailable, got $lines" >&2
    exit 1
  fi
fi
if [ "$scenario" = click ] || [ "$scenario" = toggle ]; then
  "$check" "$work/second.png" 1000 700
  "$check" --differ "$work/first.png" "$work/second.png"
fi
