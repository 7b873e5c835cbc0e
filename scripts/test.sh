#!/usr/bin/env bash
# Sets up, builds both host generations and runs both test suites.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

status=0
for generation in later earlier; do
  echo "== $generation generation =="
  cmake --preset "$generation" >/dev/null
  cmake --build --preset "$generation"
  ctest --preset "$generation" -j"$(nproc)" || status=1
done
exit $status
