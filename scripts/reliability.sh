#!/usr/bin/env bash
# Reliability checks, each a step of its own:
#   hostile   the hostile-input cases (tests/conformance/cases/hostile-*.json, however many there
#             are) under AddressSanitizer and UndefinedBehaviorSanitizer (preset sanitize), where
#             stacks are smaller and code is slower than in the other trees
#   sanitize  the whole test suite of the later generation under AddressSanitizer and
#             UndefinedBehaviorSanitizer (preset sanitize, build/sanitize)
#   memcheck  the whole test suite of the later generation (but the deep-tree hostile rows) under
#             valgrind memcheck, the host processes that the conformance cases start included
#             (preset memcheck, build/memcheck)
#   fuzz      the libFuzzer targets fuzz_block, fuzz_expression and fuzz_commands of both
#             generations, all six at once for FUZZ_SECONDS each (default 120), after their
#             regression inputs in fuzz/regressions/<target>/ have run clean
#
#   scripts/reliability.sh [hostile] [sanitize] [memcheck] [fuzz]     (default: all four)
#
# Every step runs; the script fails when any of them found something. A fuzzer's finding is left
# in build/fuzz-<generation>/artifacts/<target>-crash-…; once the fault is fixed, the input belongs
# in fuzz/regressions/<target>/. The seeds are the committed ones in fuzz/seeds/ and, when the
# NC program corpus is found (scripts/corpus.sh), lines of
# its programs.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build test reliability || exit 1

jobs=$(nproc)
steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(hostile sanitize memcheck fuzz)
targets=(fuzz_block fuzz_expression fuzz_commands)

# Under memcheck the deep-tree rows of the hostile table (lines of 600,000 terms) take minutes
# and show nothing that the sanitizer run of the same rows and the deep-tree unit tests, which
# memcheck runs, do not.
run_suite() {
  local preset=$1 skip=()
  [ "$preset" = memcheck ] && skip=(-E 'conformance\.hostile-trees')
  echo "== tests under $preset =="
  cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" &&
    ctest --preset "$preset" -j"$jobs" "${skip[@]}"
}

# The conformance cases of the hostile-input files only, one ctest each (conformance.hostile-…);
# finding none is a failure, not a pass.
run_hostile() {
  echo "== hostile-input cases under sanitize =="
  cmake --preset sanitize >/dev/null && cmake --build --preset sanitize &&
    ctest --preset sanitize -j"$jobs" -R 'conformance\.hostile' --no-tests=error
}

# Seeds: the committed ones, the first distinct lines of each corpus program as blocks, and the
# right-hand sides of the corpus's parameter assignments as expressions.
make_seeds() {
  local out=$1 corpus
  rm -rf "$out"
  mkdir -p "$out/block" "$out/expression" "$out/commands"
  cp fuzz/seeds/block/* "$out/block/"
  cp fuzz/seeds/expression/* "$out/expression/"
  cp fuzz/seeds/commands/* "$out/commands/"
  corpus=$(scripts/corpus.sh)
  if [ -z "$corpus" ]; then
    echo "no NC program corpus found: the committed seeds only"
    return
  fi
  local n=0 f
  for f in "$corpus"/iso/* "$corpus"/rparam/*; do
    [ -f "$f" ] || continue
    n=$((n + 1))
    awk -v dir="$out/block" -v tag="$n" 'NR <= 4000 && !seen[$0]++ && kept < 40 {
        kept++; name = dir "/c" tag "_" kept; printf "%s", $0 > name; close(name) }' "$f"
    # R1=expression, one seed a right-hand side, without a comment or a line end.
    awk -v dir="$out/expression" -v tag="$n" '{ sub(/\r$/, ""); sub(/;.*/, "") }
        match($0, /^R[0-9]+=[^=]+$/) && !seen[$0]++ && kept < 40 {
        kept++; name = dir "/e" tag "_" kept; printf "%s", substr($0, index($0, "=") + 1) > name
        close(name) }' "$f"
  done
}

fuzz_all() {
  local seconds=${FUZZ_SECONDS:-120}
  local pids=() names=() generation target tree failed=0
  for generation in later earlier; do
    tree=build/fuzz-$generation
    echo "== fuzz build: $generation =="
    cmake --preset "fuzz-$generation" >/dev/null && cmake --build --preset "fuzz-$generation" ||
      return 1
    make_seeds "$tree/seeds"
    rm -rf "$tree/artifacts"
    mkdir -p "$tree/artifacts"
    for target in "${targets[@]}"; do
      # The regression inputs first: each must run clean.
      if ls fuzz/regressions/"$target"/* >/dev/null 2>&1; then
        if ! "$tree/$target" fuzz/regressions/"$target"/* >"$tree/$target.regressions.log" 2>&1; then
          echo "a regression input fails again: $target ($generation)"
          tail -40 "$tree/$target.regressions.log"
          failed=1
          continue
        fi
      fi
      mkdir -p "$tree/corpus/$target"
      "$tree/$target" -max_total_time="$seconds" -timeout=10 -dict=fuzz/nc.dict -print_final_stats=1 \
        -artifact_prefix="$tree/artifacts/$target-" -rss_limit_mb=4096 \
        "$tree/corpus/$target" "$tree/seeds/${target#fuzz_}" >"$tree/$target.log" 2>&1 &
      pids+=($!)
      names+=("$generation $target")
    done
  done
  echo "== fuzzing: ${#pids[@]} targets for ${seconds}s =="
  local i
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "fuzzer found a fault: ${names[$i]}"
      failed=1
    fi
  done
  local name log execs cov
  for name in "${names[@]}"; do
    read -r generation target <<<"$name"
    log=build/fuzz-$generation/$target.log
    execs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
    cov=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+' | awk '{print $2}')
    echo "fuzz $target ($generation): ${execs:-?} executions, ${cov:-?} edges covered"
    if grep -q -E 'ERROR: libFuzzer|fuzz check failed|SUMMARY: ' "$log"; then
      grep -E -m5 'fuzz check failed|ERROR:|SUMMARY:|Test unit written' "$log"
    fi
  done
  return $failed
}

status=0
for step in "${steps[@]}"; do
  case "$step" in
    hostile) run_hostile || { echo "FAILED: hostile"; status=1; } ;;
    sanitize | memcheck) run_suite "$step" || { echo "FAILED: $step"; status=1; } ;;
    fuzz) fuzz_all || { echo "FAILED: fuzz"; status=1; } ;;
    *)
      echo "unknown step: $step (hostile, sanitize, memcheck, fuzz)" >&2
      exit 2
      ;;
  esac
done
exit $status
