#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# Runs COMMAND in a private X session of scripts/lib/x11-session.sh, with a
# home and a runtime folder of its own (HOME, XDG_RUNTIME_DIR), so that tests
# run at the same time share no display, no socket of the accessibility bus
# and no settings; its exit status is the command's. The server picks its
# display itself, so two sessions started at once never take the same one.
# Usage: x11-run.sh [--screen WxHxDEPTH] [--dpi N] [--wm] -- COMMAND...
#   --wm  with openbox managing the windows (none unless told)
set -euo pipefail
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)
# shellcheck source=../../scripts/lib/x11-session.sh
source "$lib/x11-session.sh"

options=()
bare=(--bare)
while [[ $# -gt 0 ]]; do
  case $1 in
    --screen | --dpi) options+=("$1" "$2"); shift 2 ;;
    --wm) bare=(); shift ;;
    --) shift; break ;;
    *) echo "x11-run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ $# -gt 0 ]] || { echo "usage: x11-run.sh [--screen WxHxDEPTH] [--dpi N] [--wm] -- COMMAND..." >&2; exit 2; }

x11_session_start "${options[@]}" "${bare[@]}"
private=$(mktemp -d)
x11_session_at_exit 'rm -rf "$private"'
mkdir -m 700 "$private/home" "$private/runtime"
export HOME=$private/home XDG_RUNTIME_DIR=$private/runtime

"$@" & command=$!
x11_session_track "$command"
status=0
wait "$command" || status=$?
exit "$status"
