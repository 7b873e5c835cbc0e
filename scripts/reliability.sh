#!/usr/bin/env bash
# Reliability checks: the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# the suite under valgrind memcheck, and each libFuzzer target in both generations for a bounded
# time (FUZZ_SECONDS, default 120). Any finding fails the run; a fuzzer's crashing input is left in
# build/fuzz-<generation>/artifacts/ and belongs in fuzz/regressions/<target>/ once fixed.
#   scripts/reliability.sh [sanitize] [memcheck] [fuzz]     (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(sanitize memcheck fuzz)

run_suite() {
  local preset=$1
  echo "== tests: $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j"$jobs"
}

# Seeds for the parse fuzzers: the committed cases, and lines of the corpus programs.
make_seeds() {
  local out=$1
  rm -rf "$out"
  mkdir -p "$out/block" "$out/expression" "$out/commands"
  cp fuzz/seeds/block/* "$out/block/" 2>/dev/null || true
  cp fuzz/seeds/expression/* "$out/expression/" 2>/dev/null || true
  cp fuzz/seeds/commands/* "$out/commands/" 2>/dev/null || true
  local n=0 f
  for f in ../shared/corpus/iso/* ../shared/corpus/rparam/*; do
    [ -f "$f" ] || continue
    n=$((n + 1))
    # The first distinct lines of each program, one seed file a line.
    awk -v dir="$out/block" -v tag="$n" 'NR <= 4000 && !seen[$0]++ && kept < 40 {
        kept++; printf "%s", $0 > (dir "/c" tag "_" kept); close(dir "/c" tag "_" kept) }' "$f"
  done
  # Expressions: the right-hand sides of the R-parameter assignments.
  awk -F'=' -v dir="$out/expression" 'NF > 1 && kept < 200 { kept++;
      printf "%s", $2 > (dir "/e" kept); close(dir "/e" kept) }' ../shared/corpus/rparam/synth__expressions.mpf 2>/dev/null || true
}

fuzz_all() {
  local seconds=${FUZZ_SECONDS:-120}
  local pids=() names=() generation target tree
  for generation in later earlier; do
    tree=build/fuzz-$generation
    echo "== fuzz build: $generation =="
    cmake --preset "fuzz-$generation" >/dev/null
    cmake --build --preset "fuzz-$generation"
    make_seeds "$tree/seeds"
    mkdir -p "$tree/artifacts"
    for target in fuzz_block fuzz_expression fuzz_commands; do
      # Regression inputs first: each must run clean.
      if ls fuzz/regressions/"$target"/* >/dev/null 2>&1; then
        "$tree/$target" fuzz/regressions/"$target"/* >"$tree/$target.regressions.log" 2>&1 || {
          echo "regression input fails: $target ($generation)"; tail -30 "$tree/$target.regressions.log"; return 1; }
      fi
      mkdir -p "$tree/corpus/$target"
      "$tree/$target" -max_total_time="$seconds" -dict=fuzz/nc.dict -print_final_stats=1 \
        -artifact_prefix="$tree/artifacts/$target-" -rss_limit_mb=4096 \
        "$tree/corpus/$target" "$tree/seeds/${target#fuzz_}" >"$tree/$target.log" 2>&1 &
      pids+=($!)
      names+=("$target ($generation)")
    done
  done
  local failed=0 i
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "fuzzer found a fault: ${names[$i]}"
      failed=1
    fi
  done
  for generation in later earlier; do
    for target in fuzz_block fuzz_expression fuzz_commands; do
      local log=build/fuzz-$generation/$target.log
      local execs cov
      execs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
      cov=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+' | awk '{print $2}')
      echo "fuzz $target ($generation): ${execs:-?} executions, ${cov:-?} edges covered"
      [ "$failed" -eq 0 ] || tail -40 "$log"
    done
  done
  return $failed
}

for step in "${steps[@]}"; do
  case "$step" in
    sanitize) run_suite sanitize ;;
    memcheck) run_suite memcheck ;;
    fuzz) fuzz_all ;;
    *) echo "unknown step: $step (sanitize, memcheck, fuzz)" >&2; exit 2 ;;
  esac
done
