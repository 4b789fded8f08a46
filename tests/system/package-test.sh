#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# Builds the Debian package from a build tree, checks what it depends on and
# what it holds, has lintian check it, unpacks it into a scratch root, and
# starts the unpacked `multiples` on an X server of its own (Xvfb with
# openbox) to see its window come up.
# Usage: package-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
# shellcheck source=../../scripts/lib/x11-session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/x11-session.sh"
x11_session_start --screen 1024x768x24
work=$(mktemp -d)
x11_session_at_exit 'rm -rf "$work"'

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)
echo "package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q 'libqt6widgets6' <<<"$depends" || { echo "FAIL: Qt Widgets is not a dependency"; exit 1; }

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/multiples ./usr/bin/multiples-cli \
            ./usr/share/applications/org.multiplesofthree.multiples.desktop \
            ./usr/share/metainfo/org.multiplesofthree.multiples.metainfo.xml \
            ./usr/share/icons/hicolor/scalable/apps/org.multiplesofthree.multiples.svg \
            ./usr/share/man/man1/multiples.1.gz ./usr/share/man/man1/multiples-cli.1.gz \
            ./usr/share/doc/multiples/copyright ./usr/share/doc/multiples/changelog.gz; do
  grep -q " $path\$" <<<"$contents" || { echo "FAIL: the package lacks $path"; exit 1; }
done
if grep -E 'libQt6|/plugins/' <<<"$contents"; then
  echo "FAIL: the package bundles Qt"; exit 1
fi

# What a distribution asks of a package: no error and no warning from
# lintian (informational tags are allowed).
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; exit 1; }
if grep -E '^[EW]: ' "$work/lintian.log"; then
  echo "FAIL: lintian has errors or warnings"; exit 1
fi
echo "lintian: no errors, no warnings"

# Every dependency must be satisfiable on this system.
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }

root="$work/root"
dpkg-deb -x "$deb" "$root"
[[ $("$root/usr/bin/multiples-cli" 1 10) == "3; 6; 9; " ]] || { echo "FAIL: unpacked multiples-cli"; exit 1; }

# The icon at every size of the theme, each picture as large as its folder.
for size in 16 22 24 32 48 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/org.multiplesofthree.multiples.png"
  [[ -f $icon ]] || { echo "FAIL: no ${size}x${size} icon"; exit 1; }
  [[ $(identify -format '%wx%h' "$icon") == "${size}x${size}" ]] || { echo "FAIL: the ${size}x${size} icon is $(identify -format '%wx%h' "$icon")"; exit 1; }
done
echo "icons: 16 to 256 and scalable"

# Desktop entry and window must agree on the class, or the desktop's task list
# cannot tie the running window to its menu entry and icon.
wmclass=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/org.multiplesofthree.multiples.desktop")
[[ -n $wmclass ]] || { echo "FAIL: the desktop entry names no StartupWMClass"; exit 1; }

# Start the unpacked window program and wait for its window.
env -u QT_QPA_PLATFORM "$root/usr/bin/multiples" & app=$!
x11_session_track "$app"
id=
for _ in $(seq 100); do
  # awk reads to the end: xwininfo cut off by an early exit would fail the
  # pipeline (pipefail).
  id=$(xwininfo -root -tree 2>/dev/null | awk '/"Form1"/ && !id {id = $1} END {print id}')
  [[ -z $id ]] || break
  sleep 0.1
done
[[ -n $id ]] || { echo "FAIL: no window Form1 within 10 s"; exit 1; }
echo "window Form1 is up"
class=$(xprop -id "$id" WM_CLASS)
echo "$class"
[[ $class == *"\"$wmclass\""* ]] || { echo "FAIL: WM_CLASS does not name $wmclass"; exit 1; }
