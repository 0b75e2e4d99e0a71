#!/usr/bin/env bash
# check-deb.sh BUILD: packages BUILD with cpack -G DEB and checks that the package's
# Depends names every runtime package the demonstration needs: the owners of the
# shared libraries it links directly, and what is loaded by name at run time.
set -euo pipefail
build=$(cd "$1" && pwd)
# A package left from an earlier version would be checked in place of this one.
rm -f "$build"/tavrin_*.deb
(cd "$build" && cpack -G DEB >cpack.log) || { cat "$build/cpack.log"; exit 1; }
debs=("$build"/tavrin_*.deb)
deb=${debs[0]}
depends=$(dpkg-deb -f "$deb" Depends)
echo "check-deb: $deb"
echo "check-deb: Depends: $depends"

# Loaded by name, so no link shows them: the toolkit's platform plugins, GStreamer's base plugins.
needed=(qt6-qpa-plugins gstreamer1.0-plugins-base)
# Every pipeline reads its input to the end: with pipefail, an early exit would fail it.
libraries=$(ldconfig -p)
for soname in $(readelf -d "$build/demo/tavrindemo" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  path=$(awk -v so="$soname" '$1 == so && /x86-64/ && !found { print $NF; found = 1 }' <<<"$libraries")
  [ -n "$path" ] || { echo "check-deb: $soname not found" >&2; exit 1; }
  owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | awk -F: 'NR == 1 { print $1 }') || true
  [ -n "$owner" ] || owner=$(dpkg -S "$path" | awk -F: 'NR == 1 { print $1 }')
  needed+=("$owner")
done

mapfile -t needed < <(printf '%s\n' "${needed[@]}" | sort -u)
# Package names alone, without version constraints; compared whole.
named=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
missing=()
for package in "${needed[@]}"; do
  grep -Fxq "$package" <<<"$named" || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "check-deb: Depends lacks ${missing[*]}" >&2
  exit 1
fi
echo "check-deb: Depends names all ${#needed[@]} runtime packages"
