#!/usr/bin/env bash
# clean-machine-check.sh [DIR]: proves the set-up on a clean Debian 12. Makes a minimal
# chroot with debootstrap in DIR (default: a scratch directory under /var/tmp), copies the
# checkout's tracked files in and runs the README's two commands there as a new user would.
# DIR must be absent or empty; it is removed afterwards unless KEEP=1. Needs root (or sudo)
# and a reachable Debian mirror (MIRROR); takes a while. JOBS bounds the parallelism.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mirror=${MIRROR:-http://deb.debian.org/debian}
jobs=${JOBS:-4}

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if ! command -v debootstrap >/dev/null && [ ! -x /usr/sbin/debootstrap ]; then
  echo "clean-machine-check: installing debootstrap"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
fi

dir=${1:-$(mktemp -d /var/tmp/tavrin-clean-machine.XXXXXX)}
mkdir -p "$dir"
if [ -n "$(ls -A "$dir")" ]; then
  echo "clean-machine-check: $dir is not empty; a clean machine starts from nothing" >&2
  exit 2
fi
dir=$(cd "$dir" && pwd)
log=$dir.log
mounts=(proc dev/shm dev/pts)

unmount_all() {
  local m
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    m=$dir/${mounts[$i]}
    if mountpoint -q "$m"; then "${sudo_cmd[@]}" umount -l "$m"; fi
  done
}
clean_up() {
  unmount_all
  # Only ever remove the chroot once nothing is mounted inside it.
  if [ -z "${KEEP:-}" ] && ! grep -q " $dir/" /proc/mounts; then
    "${sudo_cmd[@]}" rm -rf --one-file-system "$dir"
  fi
}
trap clean_up EXIT

echo "clean-machine-check: debootstrap into $dir (log: $log)"
"${sudo_cmd[@]}" debootstrap --variant=minbase bookworm "$dir" "$mirror" >"$log" 2>&1 || {
  tail -n 30 "$log"; echo "clean-machine-check: debootstrap failed" >&2; exit 1; }
"${sudo_cmd[@]}" cp /etc/resolv.conf "$dir/etc/resolv.conf"

# Tracked files only, as they are in the working tree: no build trees, no local leftovers.
"${sudo_cmd[@]}" mkdir -p "$dir/src/tavrin"
git -C "$root" ls-files -z | "${sudo_cmd[@]}" rsync -a --from0 --files-from=- "$root/" "$dir/src/tavrin/"

"${sudo_cmd[@]}" mount -t proc proc "$dir/proc"
"${sudo_cmd[@]}" mkdir -p "$dir/dev/shm" "$dir/dev/pts"
"${sudo_cmd[@]}" mount -t tmpfs -o mode=1777 shm "$dir/dev/shm"
"${sudo_cmd[@]}" mount -t devpts -o newinstance,ptmxmode=0666 devpts "$dir/dev/pts"

echo "clean-machine-check: running the README's commands in the chroot"
status=0
"${sudo_cmd[@]}" chroot "$dir" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 JOBS="$jobs" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c 'cd /src/tavrin && bash scripts/demo.sh && bash scripts/test.sh' >>"$log" 2>&1 || status=$?
tail -n 40 "$log"
if [ "$status" -eq 0 ]; then
  echo "clean-machine-check: PASSED (bash scripts/demo.sh and bash scripts/test.sh on a clean Debian 12)"
else
  echo "clean-machine-check: FAILED with status $status (full log: $log)" >&2
fi
exit "$status"
