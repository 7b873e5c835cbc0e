#!/usr/bin/env bash
# The benchmarks in one run: sets up, configures and builds the later tree (build/later, the
# later preset's RelWithDebInfo: -O2 with NDEBUG) and runs kestrin_bench over the shared corpus.
# The run ends with the summary table; every figure is also in build/later/bench-results.json.
#
#   scripts/bench.sh [Google Benchmark options, e.g. --benchmark_filter=FullPath]
#
# The corpus is the one that scripts/corpus.sh finds. Each benchmark runs five times in a row; the table shows the best run of
# each, the one least disturbed by the rest of the machine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

corpus=$(scripts/corpus.sh)
if [ -z "$corpus" ]; then
  echo "bench: no corpus folder found; set KESTRIN_CORPUS" >&2
  exit 2
fi

cmake --preset later >/dev/null
cmake --build --preset later --target kestrin_bench

KESTRIN_CORPUS=$corpus build/later/bench/kestrin_bench \
  --benchmark_repetitions=5 \
  --benchmark_out=build/later/bench-results.json --benchmark_out_format=json "$@"
