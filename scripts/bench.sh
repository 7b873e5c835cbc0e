#!/usr/bin/env bash
# The benchmarks in one run: sets up, configures and builds the later tree (build/later, the
# later preset's RelWithDebInfo: -O2 with NDEBUG) and runs kestrin_bench over the shared corpus.
# The benchmark's own lines and its summary tables go to build/later/bench-output.txt, every figure
# to build/later/bench-results.json; what is shown is kestrin_bench's goals (the table of them is
# in bench/figures.cpp: kestrin-host's loop, memory and simulated stock, then the parsing cost),
# each beside its figure as met or MISSED, then the goals of the instruction counts
# (scripts/instructions.sh, whose output goes to build/later/instructions-output.txt), and where a
# goal of the parsing cost or of the instruction counts is missed, the instruction profile of the
# parse path. The exit status is 1 when a goal is missed.
#
#   scripts/bench.sh [Google Benchmark options, e.g. --benchmark_filter=FullPath]
#
# The corpus is the one that scripts/corpus.sh finds. Each benchmark runs five times in a row; the
# summary tables show the best run of each, the one least disturbed by the rest of the machine, and
# each goal says which figure it takes. The memory benchmarks run once each; the programs they
# generate (one of 1 GiB) stay in build/later/bench/memory-inputs/ for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

scripts/setup.sh build bench

corpus=$(scripts/corpus.sh)
if [ -z "$corpus" ]; then
  echo "bench: no corpus folder found; set KESTRIN_CORPUS" >&2
  exit 2
fi

build_logged bench "the build" build/bench-build.log later -DKESTRIN_TESTS=OFF \
  -DKESTRIN_BENCHMARKS=ON --target kestrin_bench || exit 1

output=build/later/bench-output.txt
results=build/later/bench-results.json
echo "bench: running kestrin_bench (its lines go to $output)"
KESTRIN_CORPUS=$corpus build/later/bench/kestrin_bench \
  --benchmark_repetitions=5 \
  --benchmark_out="$results" --benchmark_out_format=json "$@" >"$output" 2>&1 || {
  tail -n 40 "$output"
  echo "bench: kestrin_bench failed; its output is $output" >&2
  exit 1
}

# The goals, as kestrin_bench's summary gives them (bench/figures.cpp holds them), and those of the
# instruction counts, as scripts/instructions.sh gives them (their limits are written there).
# Where a goal of the parsing cost or of the instructions is missed, the instruction profile of
# the parse path shows where its cost goes.
goals_of_bench=$(sed -n "/^Goals of kestrin-host's loop/,\$p" "$output")
goals_of_parsing=$(sed -n '/^Goals of the parsing cost/,$p' "$output")
instructions=build/later/instructions-output.txt
echo
echo "bench: counting the instructions of the parse path (its lines go to $instructions)"
if ! scripts/instructions.sh skull pocket long tool >"$instructions" 2>&1; then
  tail -n 20 "$instructions"
  echo "bench: scripts/instructions.sh failed; its output is $instructions" >&2
  exit 1
fi
goals_of_instructions=$(sed -n '/^Goals of the instruction counts/,$p' "$instructions")
status=0
for table in "$goals_of_bench" "$goals_of_instructions"; do
  [ -n "$table" ] || continue
  echo
  echo "$table"
  if grep -q ' MISSED$' <<<"$table"; then status=1; fi
done
if grep -q ' MISSED$' <<<"$goals_of_parsing"$'\n'"$goals_of_instructions"; then
  echo
  echo "bench: a goal of the parsing cost is missed; where the instructions go:"
  sed '/^Goals of the instruction counts/,$d' "$instructions"
fi
exit $status
