#!/usr/bin/env bash
# The benchmarks in one run: sets up, configures and builds the later tree (build/later, the
# later preset's RelWithDebInfo: -O2 with NDEBUG) and runs kestrin_bench over the shared corpus.
# The benchmark's own lines and its summary table go to build/later/bench-output.txt, every figure
# to build/later/bench-results.json; what is shown is the table of goals, each beside its figure
# as met or missed, then the goals of the parsing cost (kestrin_bench's) and of the instruction
# counts (scripts/instructions.sh, whose output goes to build/later/instructions-output.txt), and
# where one of those is missed, the instruction profile of the parse path. The exit status is 1
# when a goal is missed.
#
#   scripts/bench.sh [Google Benchmark options, e.g. --benchmark_filter=FullPath]
#
# The corpus is the one that scripts/corpus.sh finds. Each benchmark runs five times in a row; the table shows the best run of
# each, the one least disturbed by the rest of the machine. The memory benchmarks run once each;
# the programs they generate (one of 1 GiB) stay in build/later/bench/memory-inputs/ for the next
# run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh build bench

corpus=$(scripts/corpus.sh)
if [ -z "$corpus" ]; then
  echo "bench: no corpus folder found; set KESTRIN_CORPUS" >&2
  exit 2
fi

# The goals: one a line, "TITLE|BENCHMARK|COUNTER|<= or >=|LIMIT". The figure is the median of the
# benchmark's repetitions (its only run when there is one). The peaks of memory (memory_bench.cpp,
# one run each): program's does not grow with its file, preview's follows the picture, which is the
# same on Skull repeated (its M2 ends what is drawn), not the program. The page's simulated stock
# (stock_bench.cpp) cuts the two largest programs well within a second, with the slower end (a ball).
one_run=iterations:1/repeats:1/real_time
goals=(
  "program loop / full path per byte, Skull|ProgramLoop/skull|program_over_full_path|<=|1.3"
  "program loop / full path per byte, pocket|ProgramLoop/pocket|program_over_full_path|<=|1.3"
  "program peak MB, synthetic 1 GiB|ProgramMemory/synthetic_1g/$one_run|peak_mb|<=|32"
  "program peak, Skull x16 / Skull once|ProgramMemory/skull_x16/$one_run|peak_over_x1|<=|1.25"
  "preview -o svg peak, Skull x16 / Skull once|PreviewSvgMemory/skull_x16/$one_run|peak_over_x1|<=|1.25"
  "--json preview peak, Skull x16 / Skull once|PreviewJsonMemory/skull_x16/$one_run|peak_over_x1|<=|1.25"
  "simulated stock, Skull, ms per cut|CutStock/skull_ball|ms_per_cut|<=|500"
  "simulated stock, tiger, ms per cut|CutStock/tiger_ball|ms_per_cut|<=|500"
)

mkdir -p build
log=build/bench-build.log
if ! { cmake --preset later -DKESTRIN_TESTS=OFF -DKESTRIN_BENCHMARKS=ON &&
  cmake --build --preset later --target kestrin_bench; } >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "bench: the build failed; the whole log is $log" >&2
  exit 1
fi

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

status=0
printf '\n%-46s %10s %8s  %s\n' "goal" "figure" "limit" "result"
for goal in "${goals[@]}"; do
  IFS='|' read -r title name counter op limit <<<"$goal"
  figure=$(jq -r --arg name "$name" --arg counter "$counter" '
    [.benchmarks[] | select(.run_name == $name)] as $runs
    | ([$runs[] | select(.aggregate_name == "median")] + [$runs[] | select(.run_type == "iteration")])
    | map(.[$counter] | select(. != null)) | if length == 0 then "-" else .[0] end' "$results")
  if [ "$figure" = "-" ]; then
    verdict="not run"
  elif awk -v f="$figure" -v l="$limit" -v op="$op" \
    'BEGIN { exit !((op == "<=" && f <= l) || (op == ">=" && f >= l)) }'; then
    verdict=met
  else
    verdict=missed
    status=1
  fi
  [ "$figure" != "-" ] && figure=$(printf '%.3f' "$figure")
  printf '%-46s %10s %8s  %s\n' "$title" "$figure" "$op $limit" "$verdict"
done

# The goals of the parsing cost, as kestrin_bench's summary gives them, and those of the
# instruction counts, as scripts/instructions.sh gives them (their limits are written there).
# Where one is missed, the instruction profile of the parse path shows where its cost goes.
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
missed=0
for table in "$goals_of_parsing" "$goals_of_instructions"; do
  [ -n "$table" ] || continue
  echo
  echo "$table"
  if grep -q 'MISSED' <<<"$table"; then missed=1; fi
done
if [ $missed = 1 ]; then
  status=1
  echo
  echo "bench: a goal of the parsing cost is missed; where the instructions go:"
  sed '/^Goals of the instruction counts/,$d' "$instructions"
fi
exit $status
