#!/usr/bin/env bash
# Builds the release configuration and starts the tool. Arguments, if any,
# go to the command-line companion instead: scripts/run.sh 1 10
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [[ $# -eq 0 ]]; then
  exec build/release/app/multiples
fi
exec build/release/cli/multiples-cli "$@"
