#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# Installs the Debian 12 packages that building, testing and benchmarking need.
# Quick when everything is already there: apt-get runs only for missing packages.
# Usage: install-deps.sh [--run]
#   --run  only what building and running the programs needs (scripts/run.sh)
set -euo pipefail

# Building the programs (release) and running the window on X11 or Wayland.
run_packages=(
  cmake ninja-build g++ pkg-config file dpkg-dev
  qt6-base-dev libxcb1-dev libx11-dev libdbus-1-dev fonts-dejavu-core librsvg2-bin qt6-wayland
  qt6-base-private-dev libwayland-dev wayland-protocols qt6-translations-l10n
)
# Testing, the sanitizer build, the package and the benchmarks.
test_packages=(
  clang libclang-rt-14-dev clang-format clang-tidy
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils x11-apps imagemagick
  python3 desktop-file-utils appstream libxml2-utils groff-base man-db lintian reuse shellcheck
  dbus-daemon dbus-x11 at-spi2-core python3-pyatspi orca
  xdotool openbox xclip xsel xfce4-settings python3-gi gir1.2-gtk-3.0 weston sway wl-clipboard procps
  mutter kwin-wayland kwin-style-breeze
)

packages=("${run_packages[@]}")
[[ ${1:-} == --run ]] || packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
