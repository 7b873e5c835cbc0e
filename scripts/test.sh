#!/usr/bin/env bash
# Sets up, builds both host generations and runs both test suites, quietly: the build's output
# goes to build/test-<generation>.log and ctest's to build/test-<generation>-ctest.log; what is
# shown is ctest's summary of each generation and, on a failure, the tail of the log that has it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

scripts/setup.sh build test
mkdir -p build

status=0
for generation in later earlier; do
  log=build/test-$generation.log
  ctest_log=build/test-$generation-ctest.log
  echo "== $generation generation =="
  if ! build_logged test "the $generation build" "$log" "$generation" -DKESTRIN_TESTS=ON \
    -DKESTRIN_BENCHMARKS=ON; then
    status=1
    continue
  fi
  if ctest --preset "$generation" -j"$(nproc)" --output-on-failure >"$ctest_log" 2>&1; then
    sed -n '/tests passed/,$p' "$ctest_log"
  else
    tail -n 60 "$ctest_log"
    echo "test: $generation tests failed; the whole log is $ctest_log" >&2
    status=1
  fi
done
exit $status
