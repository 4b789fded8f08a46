#!/usr/bin/env bash
# Builds the Debian package from a build tree, checks what it depends on and
# what it holds, unpacks it into a scratch root, and starts the unpacked
# `multiples` under Xvfb to see its window come up.
# Usage: package-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
            ./usr/share/icons/hicolor/32x32/apps/org.multiplesofthree.multiples.png \
            ./usr/share/icons/hicolor/scalable/apps/org.multiplesofthree.multiples.svg \
            ./usr/share/man/man1/multiples-cli.1; do
  grep -q " $path\$" <<<"$contents" || { echo "FAIL: the package lacks $path"; exit 1; }
done
if grep -E 'libQt6|/plugins/' <<<"$contents"; then
  echo "FAIL: the package bundles Qt"; exit 1
fi

# Every dependency must be satisfiable on this system.
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }

root="$work/root"
dpkg-deb -x "$deb" "$root"
[[ $("$root/usr/bin/multiples-cli" 1 10) == "3; 6; 9; " ]] || { echo "FAIL: unpacked multiples-cli"; exit 1; }

# Desktop entry and window must agree on the class, or the desktop's task list
# cannot tie the running window to its menu entry and icon.
wmclass=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/org.multiplesofthree.multiples.desktop")
[[ -n $wmclass ]] || { echo "FAIL: the desktop entry names no StartupWMClass"; exit 1; }

# Start the unpacked window program and wait for its window.
cat >"$work/session.sh" <<SESSION
#!/usr/bin/env bash
"$root/usr/bin/multiples" & pid=\$!
for _ in \$(seq 100); do
  id=\$(xwininfo -root -tree 2>/dev/null | awk '/"Form1"/ {print \$1; exit}')
  if [[ -n \$id ]]; then
    echo "window Form1 is up"
    class=\$(xprop -id \$id WM_CLASS)
    echo "\$class"
    kill \$pid; wait \$pid 2>/dev/null
    [[ \$class == *'"$wmclass"'* ]] || { echo "FAIL: WM_CLASS does not name $wmclass"; exit 1; }
    exit 0
  fi
  sleep 0.1
done
echo "FAIL: no window Form1 within 10 s"; kill \$pid; exit 1
SESSION
chmod +x "$work/session.sh"
env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1024x768x24" "$work/session.sh"
