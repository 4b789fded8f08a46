# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# Shared by the system test scripts, sourced after x11_session_start: a
# scratch folder in $work, removed at exit, and checks that report each
# outcome and count the failures in $failures.

work=$(mktemp -d)
x11_session_at_exit 'rm -rf "$work"'
failures=0

# check WHAT COMMAND...: passes when the command succeeds.
check() {
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
