#!/usr/bin/env bash
# clean-machine-check.sh [DIR]: proves the set-up on a clean Debian 12. Makes a minimal
# chroot with debootstrap in DIR (default: a scratch directory under /var/tmp), copies the
# checkout's tracked files in and runs the README's two commands there as a new user would.
# Then installs the Debian package those commands built into a second clean chroot, with
# nothing but its Depends (and a virtual X server), and runs the demonstration there.
# DIR must be absent or empty; it is removed afterwards unless KEEP=1. Needs root (or sudo)
# and a reachable Debian mirror (MIRROR, default: the one apt uses here); takes a while. JOBS bounds the parallelism.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The mirror this machine's apt already uses, so the chroot reaches the same one.
system_mirror() {
  { grep -h '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null || true
    grep -h '^deb ' /etc/apt/sources.list 2>/dev/null || true; } |
    awk '{print $2}' | { grep -v -- '-security' || true; } | head -n 1
}
mirror=${MIRROR:-$(system_mirror)}
if [ -z "$mirror" ]; then
  echo "clean-machine-check: no Debian mirror in apt's sources; set MIRROR" >&2
  exit 2
fi
jobs=${JOBS:-4}

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if ! command -v debootstrap >/dev/null && [ ! -x /usr/sbin/debootstrap ]; then
  echo "clean-machine-check: installing debootstrap"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
fi

# The whole run is one function, read before it starts, so editing this file meanwhile
# cannot change a run in progress.
main() {
  dir=${1:-$(mktemp -d /var/tmp/tavrin-clean-machine.XXXXXX)}
  mkdir -p "$dir"
  if [ -n "$(ls -A "$dir")" ]; then
    echo "clean-machine-check: $dir is not empty; a clean machine starts from nothing" >&2
    exit 2
  fi
  dir=$(cd "$dir" && pwd)
  log=$dir.log
  : >"$log"
  mounts=(proc dev/shm dev/pts)

  mount_in() {
    local chroot=$1
    # The chroot's own mount, so that its / is a mount point and mount namespaces work
    # inside it (the install test hides the source tree in one); private, so nothing
    # mounted below it reaches the host's mounts.
    "${sudo_cmd[@]}" mount --bind "$chroot" "$chroot"
    "${sudo_cmd[@]}" mount --make-private "$chroot"
    "${sudo_cmd[@]}" mount -t proc proc "$chroot/proc"
    "${sudo_cmd[@]}" mkdir -p "$chroot/dev/shm" "$chroot/dev/pts"
    "${sudo_cmd[@]}" mount -t tmpfs -o mode=1777 shm "$chroot/dev/shm"
    "${sudo_cmd[@]}" mount -t devpts -o newinstance,ptmxmode=0666 devpts "$chroot/dev/pts"
  }
  unmount_in() {
    local chroot=$1 i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
      if mountpoint -q "$chroot/${mounts[$i]}"; then "${sudo_cmd[@]}" umount -l "$chroot/${mounts[$i]}"; fi
    done
    if mountpoint -q "$chroot"; then "${sudo_cmd[@]}" umount -l "$chroot"; fi
  }
  clean_up() {
    unmount_in "$dir/build"
    unmount_in "$dir/run"
    # Only ever remove the chroots once nothing is mounted inside them.
    if [ -z "${KEEP:-}" ] && ! grep -q " $dir/" /proc/mounts; then
      "${sudo_cmd[@]}" rm -rf --one-file-system "$dir"
    fi
  }
  trap clean_up EXIT

  # in_chroot CHROOT COMMAND: runs COMMAND with bash in CHROOT, with a clean environment.
  in_chroot() {
    "${sudo_cmd[@]}" chroot "$1" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 JOBS="$jobs" \
      DEBIAN_FRONTEND=noninteractive PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      bash -c "$2" >>"$log" 2>&1
  }

  echo "clean-machine-check: debootstrap into $dir (log: $log)"
  "${sudo_cmd[@]}" mkdir -p "$dir/build"
  "${sudo_cmd[@]}" debootstrap --variant=minbase bookworm "$dir/build" "$mirror" >>"$log" 2>&1 || {
    tail -n 30 "$log"; echo "clean-machine-check: debootstrap failed" >&2; exit 1; }
  # The second machine starts from the same untouched system.
  "${sudo_cmd[@]}" cp -a "$dir/build" "$dir/run"
  for chroot in "$dir/build" "$dir/run"; do
    "${sudo_cmd[@]}" cp /etc/resolv.conf "$chroot/etc/resolv.conf"
    mount_in "$chroot"
  done

  # Tracked files only, as they are in the working tree: no build trees, no local leftovers.
  "${sudo_cmd[@]}" mkdir -p "$dir/build/src/tavrin"
  git -C "$root" ls-files -z | "${sudo_cmd[@]}" rsync -a --from0 --files-from=- "$root/" "$dir/build/src/tavrin/"

  echo "clean-machine-check: running the README's commands in the chroot"
  status=0
  in_chroot "$dir/build" 'cd /src/tavrin && bash scripts/demo.sh && bash scripts/test.sh' || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "clean-machine-check: FAILED: the README's commands ended with status $status (full log: $log)" >&2
    exit "$status"
  fi
  echo "clean-machine-check: the README's commands passed"

  echo "clean-machine-check: installing the Debian package on a second clean system"
  debs=("$dir"/build/src/tavrin/build/release/tavrin_*.deb)
  deb=${debs[0]##*/}
  "${sudo_cmd[@]}" cp "${debs[0]}" "$dir/run/tmp/$deb"
  # A screenshot, no definition errors, and video available: the base plugins came with Depends.
  in_chroot "$dir/run" "apt-get update -qq && apt-get install -y -qq --no-install-recommends /tmp/$deb xvfb xauth \
    && XDG_CONFIG_HOME=/tmp/config TAVRIN_UPDATE_URL= TAVRIN_SHOT=/tmp/shot.png \
       xvfb-run -a -s '-screen 0 1600x1000x24' tavrindemo >/tmp/demo.log 2>&1; code=\$?; cat /tmp/demo.log; \
    [ \$code -eq 0 ] && test -s /tmp/shot.png && ! grep -q -e 'wendra.engine:' -e 'video unavailable' /tmp/demo.log" \
    || status=$?
  tail -n 20 "$log"
  if [ "$status" -ne 0 ]; then
    echo "clean-machine-check: FAILED: the installed package did not run (status $status, full log: $log)" >&2
    exit "$status"
  fi
  echo "clean-machine-check: PASSED: the README's commands on a clean Debian 12, and the package's Depends alone run the demonstration"
}

main "$@"
