#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# Checks the C++ sources as the tests clang-format and clang-tidy do.
# Usage: lint.sh [format|tidy|all] [--fix] [BUILD_DIR]
#   format  the sources of the repository (git ls-files '*.cpp' '*.h') keep
#           the style of .clang-format; with --fix they are formatted in place
#   tidy    the project's translation units of BUILD_DIR's
#           compile_commands.json (build/release unless told; built first,
#           so that moc's and the protocols' headers exist) and the project's
#           headers they include pass .clang-tidy's checks
#   all     both (the default)
# The programs are clang-format, clang-tidy and run-clang-tidy on the PATH,
# or CLANG_FORMAT, CLANG_TIDY and RUN_CLANG_TIDY; LINT_JOBS clang-tidy's run
# at a time (the CPUs this process may use unless told).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

what=all
fix=false
build=build/release
for argument in "$@"; do
  case $argument in
    format | tidy | all) what=$argument ;;
    --fix) fix=true ;;
    -*) echo "lint.sh: unknown option $argument" >&2; exit 2 ;;
    *) build=$argument ;;
  esac
done

status=0

if [[ $what != tidy ]]; then
  clang_format=${CLANG_FORMAT:-clang-format}
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t sources < <(git ls-files '*.cpp' '*.h')
  else
    mapfile -t sources < <(find app bench cli platform search tests window -name '*.cpp' -o -name '*.h' | sort)
  fi
  if $fix; then
    "$clang_format" -i "${sources[@]}"
  elif ! "$clang_format" --dry-run --Werror "${sources[@]}"; then
    echo "lint.sh: not in the style of .clang-format; scripts/lint.sh format --fix formats the tree" >&2
    status=1
  fi
fi

if [[ $what != format ]]; then
  [[ -f $build/compile_commands.json ]] || {
    echo "lint.sh: no $build/compile_commands.json: configure and build $build first" >&2
    exit 1
  }
  # The project's own translation units: not moc's, rcc's or the build's.
  folders='(app|bench|cli|platform|search|tests|window)'
  output=$(mktemp)
  trap 'rm -f "$output"' EXIT
  start=$SECONDS
  if ! "${RUN_CLANG_TIDY:-run-clang-tidy}" -clang-tidy-binary "${CLANG_TIDY:-clang-tidy}" -p "$build" \
      -j "${LINT_JOBS:-$(nproc)}" -quiet "^$root/$folders/" >"$output" 2>&1; then
    status=1
  fi
  # run-clang-tidy prints each command it runs, in colour: the findings are
  # what matters.
  sed -i 's/\x1b\[[0-9;]*m//g' "$output"
  grep -v -e ' --use-color ' -e '^[0-9]* warnings\? generated' -e '^[0-9]* warnings\? and [0-9]* errors\? generated' \
    -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter=' -e 'Use -system-headers' "$output" || true
  echo "lint.sh: clang-tidy took $((SECONDS - start)) s with ${LINT_JOBS:-$(nproc)} jobs"
  if grep -q -e 'error: ' -e 'warning: ' "$output"; then
    status=1
  fi
fi

exit $status
