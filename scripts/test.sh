#!/usr/bin/env bash
# Builds and runs every test: the release build (g++) and the debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer (clang++).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
cmake --workflow --preset release
cmake --workflow --preset debug-asan
