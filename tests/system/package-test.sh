#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# Builds the Debian package from a build tree, checks what it depends on and
# what it holds, has lintian check it, checks the programs' hardening, the
# separate debug symbols, the manual pages and the translated texts, unpacks
# it into a scratch root, and starts the unpacked `multiples` on an X server
# of its own (Xvfb with openbox) to see its window come up with its icon.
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
ddeb=$(ls "$work"/out/*-dbgsym*.ddeb)
echo "debug symbols: $(basename "$ddeb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q 'libqt6widgets6' <<<"$depends" || { echo "FAIL: Qt Widgets is not a dependency"; exit 1; }
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in qt6-wayland qt6-translations-l10n; do
  [[ $recommends == *"$package"* ]] || { echo "FAIL: $package is not recommended"; exit 1; }
done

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

# What a distribution asks of a package, of both: no error and no warning
# from lintian, and not even an informational or pedantic tag about
# hardening.
for package in "$deb" "$ddeb"; do
  log=$work/lintian-$(basename "$package").log
  lintian --pedantic --info --tag-display-limit 0 "$package" >"$log" 2>&1 || { cat "$log"; exit 1; }
  if grep -E '^[EW]: |^[IP]: .*hardening' "$log"; then
    echo "FAIL: lintian has errors, warnings or hardening tags for $(basename "$package")"; exit 1
  fi
done
echo "lintian: no errors, no warnings, no hardening tags in $(basename "$deb") and $(basename "$ddeb")"

# md5sums lists each file by its path in the package, every regular file once.
for package in "$deb" "$ddeb"; do
  listed=$(dpkg-deb --ctrl-tarfile "$package" | tar -xO ./md5sums | sed 's/^[0-9a-f]\{32\}  //' | sort)
  held=$(dpkg-deb --fsys-tarfile "$package" | tar -t --verbose | awk '$1 ~ /^-/ {sub(/^\.\//, "", $6); print $6}' | sort)
  [[ -n $listed && $listed == "$held" ]] || {
    echo "FAIL: md5sums of $(basename "$package") is not its files by their paths:"; diff <(echo "$listed") <(echo "$held"); exit 1
  }
done
echo "md5sums: every file of both packages, by its path in the package"

# Installed together into a dpkg database of the test's own (the system's
# stays as it is, and the dependencies on system packages are not asked
# for), dpkg finds every file as its md5sums lists it.
db=$work/dpkg
mkdir -p "$db/admin/updates" "$db/admin/info" "$db/admin/triggers" "$db/root"
touch "$db/admin/status" "$db/admin/available"
dpkg_private=(dpkg --admindir="$db/admin" --instdir="$db/root" --force-not-root --force-depends
              --force-script-chrootless --log=/dev/null)
"${dpkg_private[@]}" -i "$deb" "$ddeb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
if ! verified=$("${dpkg_private[@]}" --verify multiples multiples-dbgsym 2>&1) || [[ -n $verified ]]; then
  echo "FAIL: dpkg --verify after installing both:"; echo "$verified"; exit 1
fi
[[ -f $db/root/usr/share/doc/multiples-dbgsym/copyright ]] || { echo "FAIL: multiples-dbgsym has no copyright"; exit 1; }
echo "dpkg --verify: both packages installed, every file as listed"

# Every dependency must be satisfiable on this system.
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }

root="$work/root"
dpkg-deb -x "$deb" "$root"
[[ $("$root/usr/bin/multiples-cli" 1 10) == "3; 6; 9; " ]] || { echo "FAIL: unpacked multiples-cli"; exit 1; }

# Hardening: immediate binding with full RELRO, position-independent, the
# stack protector, and fortified C library calls (multiples-cli makes no call
# the compiler turns into a checked one: see packaging/lintian-overrides).
# Stripped, with the debug symbols under their build ids in the -dbgsym
# package.
debug=$(dpkg-deb -c "$ddeb")
for program in multiples multiples-cli; do
  binary=$root/usr/bin/$program
  readelf -dW "$binary" | grep -Eq 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' || { echo "FAIL: $program is not linked with -z now"; exit 1; }
  readelf -lW "$binary" | grep -q GNU_RELRO || { echo "FAIL: $program has no RELRO segment"; exit 1; }
  readelf -hW "$binary" | grep -q 'DYN (Position-Independent Executable' || { echo "FAIL: $program is no PIE"; exit 1; }
  imports=$(readelf --dyn-syms -W "$binary" | awk '$7 == "UND" {print $8}')
  grep -q '^__stack_chk_fail' <<<"$imports" || { echo "FAIL: $program has no stack protector"; exit 1; }
  if [[ $program == multiples ]]; then
    grep -q '^__[a-z]*_chk@' <<<"$imports" || { echo "FAIL: $program calls no fortified function"; exit 1; }
  fi
  ! readelf -SW "$binary" | grep -q '\.debug_info' || { echo "FAIL: $program is not stripped"; exit 1; }
  id=$(readelf -nW "$binary" | sed -n 's/.*Build ID: //p')
  grep -q " ./usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug\$" <<<"$debug" || { echo "FAIL: no debug symbols for $program ($id)"; exit 1; }
done
echo "hardening: BIND_NOW, RELRO, PIE, stack protector, fortified calls; debug symbols in $(basename "$ddeb")"

# The manual pages as man renders them: groff finds nothing to warn of.
for page in multiples multiples-cli; do
  zcat "$root/usr/share/man/man1/$page.1.gz" >"$work/$page.1"
  warnings=$(groff -ww -z -man -K utf8 -T utf8 "$work/$page.1" 2>&1)
  [[ -z $warnings ]] || { echo "FAIL: groff warns of $page(1):"; echo "$warnings"; exit 1; }
  # No bold or quoted text runs into the punctuation after it.
  rendered=$(MANWIDTH=80 man -l "$work/$page.1" 2>/dev/null)
  ! grep -nE '[a-z]\.[,.]([^.]|$)|\.  or|"[;.]"' <<<"$rendered" || { echo "FAIL: $page(1) runs punctuation together"; exit 1; }
done
grep -q '"; "' <<<"$(MANWIDTH=80 man -l "$work/multiples.1" 2>/dev/null)" || { echo 'FAIL: multiples(1) does not show "; "'; exit 1; }
echo "manual pages: groff -ww clean"

# In Russian: the metainfo's name, summary, every paragraph of the
# description and the screenshot's caption; the desktop entry's generic name
# (not the product's name) and keywords.
metainfo=$root/usr/share/metainfo/org.multiplesofthree.multiples.metainfo.xml
count() { xmllint --xpath "count($1)" "$metainfo"; }
for element in name summary description/p screenshots/screenshot/caption; do
  english=$(count "/component/${element}[not(@xml:lang)]")
  russian=$(count "/component/${element}[@xml:lang='ru']")
  [[ $english -gt 0 && $english == "$russian" ]] || { echo "FAIL: $element: $english in English, $russian in Russian"; exit 1; }
done
appstreamcli validate --pedantic --no-net "$metainfo" >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log"; exit 1; }
entry=$root/usr/share/applications/org.multiplesofthree.multiples.desktop
desktop-file-validate "$entry" || { echo "FAIL: desktop-file-validate"; exit 1; }
for key in Name GenericName Comment Keywords; do
  if ! grep -q "^$key=" "$entry" || ! grep -q "^$key\[ru\]=" "$entry"; then echo "FAIL: $key without [ru]"; exit 1; fi
done
[[ $(sed -n 's/^GenericName=//p' "$entry") != "$(sed -n 's/^Name=//p' "$entry")" ]] || { echo "FAIL: GenericName is the Name"; exit 1; }
! sed -n 's/^Keywords=//p' "$entry" | grep -qP '[^\x00-\x7f]' || { echo "FAIL: Keywords are not English"; exit 1; }
echo "translations: metainfo and desktop entry in English and Russian"

# The icon at every size of the theme, each picture as large as its folder.
icon_sizes=(16 22 24 32 36 48 64 72 96 128 192 256 512)
for size in "${icon_sizes[@]}"; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/org.multiplesofthree.multiples.png"
  [[ -f $icon ]] || { echo "FAIL: no ${size}x${size} icon"; exit 1; }
  [[ $(identify -format '%wx%h' "$icon") == "${size}x${size}" ]] || { echo "FAIL: the ${size}x${size} icon is $(identify -format '%wx%h' "$icon")"; exit 1; }
done
echo "icons: ${icon_sizes[*]} and scalable"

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

# The window offers its icon at every size, so that task bars and switchers
# pick the one they show instead of scaling one up.
# The property is width, height and the pixels for each size, in one list.
offered=$(xprop -id "$id" -len 100000000 -notype 32c _NET_WM_ICON | sed 's/^[^=]*= *//' | /usr/bin/python3 -c '
import sys
values = [int(v) for v in sys.stdin.read().split(",")]
sizes, at = [], 0
while at + 2 <= len(values):
    sizes.append(values[at]); at += 2 + values[at] * values[at + 1]
print(" ".join(str(s) for s in sorted(sizes)), end=" ")')
echo "_NET_WM_ICON sizes: $offered"
[[ $offered == "${icon_sizes[*]} " ]] || { echo "FAIL: the window offers its icon at $offered"; exit 1; }
