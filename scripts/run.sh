#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# Builds the release configuration of the program it starts, and starts it:
# the window program, or with arguments the command-line companion
# (scripts/run.sh 1 10). Only that program is built, not the tests, and only
# the packages building and running need are installed (the test tools come
# with scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --run
program=multiples
path=build/release/app/multiples
if [[ $# -gt 0 ]]; then
  program=multiples-cli
  path=build/release/cli/multiples-cli
elif [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "run.sh: the window needs a graphical display (DISPLAY or WAYLAND_DISPLAY is not set);" >&2
  echo "        scripts/run.sh LOWER UPPER runs the command-line program instead" >&2
  exit 1
fi
echo "Building $program (release) ..."
# Without the tests, whose tools are not installed here; scripts/test.sh
# configures the same tree with them again.
cmake --preset release -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset release --target "$program"
exec "$path" "$@"
